/*
 * Predicts from a file's bytes alone what scanning and cleaning it must give, then runs the engine
 * on in-memory folders and reports each difference as text. ModelHeaderScan walks the markers and
 * picks an outcome, and ModelCleanedFile builds the output bytes from that result. The Expected
 * functions turn the same result into console or desktop text, totals and folder contents.
 * CheckEveryEdition computes the model once and hands it to CheckScans and CheckCleaning, which
 * write their findings into one HarnessReport. The runs share no files, since folders are set up
 * afresh for each scan and each setting.
 */
#include "tests/reliability/clean_harness.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "engine/cleaning_plan.h"
#include "engine/colour_signs.h"
#include "engine/designed/clean_jpg.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "platform/memory/memory_file_services.h"
#include "tests/support/recording_reporter.h"

namespace kavrel::reliability {

namespace {

constexpr std::string_view kFolder = "/pics";
constexpr std::string_view kSource = "/pics/photo.jpg";
constexpr std::string_view kBackup = "/pics/photo.BAK";
constexpr std::string_view kOutput = "/out";
constexpr std::string_view kTarget = "/out/photo.jpg";
// An odd second with a fraction: the cleaned copy must come out at the even second below.
constexpr FileTime kSourceTime{1700000001, 5};
// Three bytes cannot equal a cleaned file, which has at least its 20 header bytes, so a target
// that was not replaced shows up in the content check.
const Bytes kOldTarget = {1, 2, 3};

// The model reads a byte pair big-endian, as the file format stores lengths.
std::int64_t BigEndian16(std::span<const std::uint8_t> file, std::int64_t at) {
  // The caller must have checked that both bytes lie inside the file. The bytes 00 10 give 16, and
  // a segment length counts its own two bytes, so that segment has 14 bytes of payload.
  return (static_cast<std::int64_t>(file[static_cast<std::size_t>(at)]) << 8) |
         file[static_cast<std::size_t>(at + 1)];
}

// The segments the kept data may start with: frame headers, Huffman and arithmetic-coding
// tables, the restart interval.
bool ModelKeeps(std::uint8_t code) {
  // The quantisation table marker DB is not in this set because the walk in ModelHeaderScan treats
  // it separately, as the place where it stops.
  return (code >= 0xC0 && code <= 0xCF && code != 0xC8) || code == 0xDD;
}

// Adobe's APP14, whose colour transform the image needs: carried over on its own.
bool ModelIsAdobe(std::span<const std::uint8_t> file, std::int64_t marker, std::uint8_t code,
                  std::int64_t length) {
  // The length counts its own two bytes, so 7 is the least that leaves room for the five letters
  // of the identifier. The check on the file size below covers the identifier alone. A segment
  // that runs past the end of the file may still pass here, but the walk in ModelHeaderScan then
  // ends without a cleaned file.
  if (code != 0xEE || length < 7) return false;
  const std::int64_t identifier = marker + 4;
  if (identifier + 5 > static_cast<std::int64_t>(file.size())) return false;
  return std::memcmp(file.data() + identifier, "Adobe", 5) == 0;
}

// The JFIF fields an APP0 payload of `payload` bytes holds whole; the others get what a
// header without them has: version 1.1, no units, a density of 1 x 1, no thumbnail.
void ModelFieldsInside(std::int64_t payload, HeaderRecord& header) {
  // The payload starts at header byte 6, so a field is whole when the payload reaches its last
  // byte: the version at 11 and 12 needs 7 bytes. An APP0 length of 10 leaves a payload of 8,
  // which keeps the version and units and replaces both densities and the thumbnail size. Lengths
  // 0 and 1 give a negative payload, and then every field gets its default.
  auto absent = [&](std::int64_t needs, std::size_t at, std::initializer_list<std::uint8_t> value) {
    if (payload < needs) std::copy(value.begin(), value.end(), header.begin() + at);
  };
  absent(7, 11, {1, 1});
  absent(8, 13, {0});
  absent(10, 14, {0, 1});
  absent(12, 16, {0, 1});
  absent(13, 18, {0});
  absent(14, 19, {0});
}

// The colours a decoder shows a file in, from what it reads before the first scan: it
// passes bytes that are no marker up to the next FF, reads the first frame, any whole JFIF
// header and the last whole Adobe segment. nullopt when it finds no frame and shows nothing.
std::optional<ColourSpace> ModelColours(std::span<const std::uint8_t> file) {
  const auto size = static_cast<std::int64_t>(file.size());
  auto at = [&](std::int64_t offset) { return file[static_cast<std::size_t>(offset)]; };
  auto starts = [&](std::int64_t offset, std::int64_t length, std::string_view text) {
    return length >= static_cast<std::int64_t>(text.size()) &&
           std::memcmp(file.data() + offset, text.data(), text.size()) == 0;
  };
  ColourSigns signs;
  bool frame = false;
  std::int64_t position = 2;
  for (;;) {
    while (position < size && at(position) != 0xFF) ++position;
    while (position < size && at(position) == 0xFF) ++position;
    if (position >= size) break;
    const std::uint8_t code = at(position++);
    // Stuffed zeros, restart markers and 01 have no length field, so the search goes on right
    // behind them instead of reading the next two bytes as a length.
    if (code == 0 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
    if (code == 0xDA || code == 0xD8 || code == 0xD9 || position + 2 > size) break;
    const std::int64_t length = BigEndian16(file, position);
    const std::int64_t payload = position + 2;
    const std::int64_t payloadLength = length - 2;
    // A length below 2 does not even cover its own two bytes and would make the payload length
    // negative.
    if (length < 2) break;
    position += length;
    const bool sof = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    // The decoder needs the first 15 bytes of these (fewer when the segment is shorter);
    // a file that ends before them ends what it reads.
    const bool read = (sof && !frame) || code == 0xE0 || code == 0xEE;
    // This check also covers the reads below: the component count is at 5, the component ids at 6,
    // 9 and 12, and the Adobe transform at 11, all within the first 15 bytes. Shorter segments are
    // held back by the tests on payloadLength.
    if (read && payload + std::min<std::int64_t>(payloadLength, 15) > size) break;
    if (sof && !frame) {
      frame = true;
      if (payloadLength > 5) signs.components = at(payload + 5);
      signs.lossless = code == 0xC3 || code == 0xC7 || code == 0xCB || code == 0xCF;
      for (std::int64_t i = 0; i < 3; ++i) {
        const std::int64_t id = 6 + 3 * i;
        // An id that lies beyond the segment's own length counts as 0, even when the file has
        // further bytes at that place.
        signs.ids[static_cast<std::size_t>(i)] = id < payloadLength ? at(payload + id) : 0;
      }
    } else if (code == 0xE0 && payloadLength >= 14 &&
               starts(payload, payloadLength, std::string_view("JFIF\0", 5))) {
      // Once set, this stays set for the rest of the walk, whereas the Adobe transform below is
      // overwritten by each later segment that qualifies.
      signs.jfif = true;
    } else if (code == 0xEE && payloadLength >= 12 && starts(payload, payloadLength, "Adobe")) {
      signs.adobeTransform = at(payload + 11);
    }
  }
  // Besides a file without a frame, this takes in a frame whose component count is 0 or whose
  // segment is too short to hold one.
  if (signs.components == 0) return std::nullopt;
  return DecodedColourSpace(signs);
}

}  // namespace

std::string_view OutcomeName(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::kCannotOpen:
      return "cannot open";
    case ScanOutcome::kNotJpeg:
      return "not a JPEG";
    case ScanOutcome::kHeaderNotFound:
      return "header not found";
    case ScanOutcome::kNotJfif:
      return "not JFIF";
    case ScanOutcome::kDataNotFound:
      return "data not found";
    case ScanOutcome::kErrorInFile:
      return "error in file";
    case ScanOutcome::kAlreadyClean:
      return "already clean";
    case ScanOutcome::kCleanable:
      return "cleanable";
  }
  // Reached only for a value outside the enumerators. With no default in the switch, a compiler
  // can warn when a new outcome has no name here.
  return "?";
}

// Works in two walks: the first looks for APP0, the second goes from the end of APP0 to the first
// quantisation table. Fields are filled as the walks advance, so an early ending returns those not
// yet reached at their initial values. The header is set once JFIF is recognised, and bytesRemoved
// just before the colours are compared.
ModelScan ModelHeaderScan(std::span<const std::uint8_t> file) {
  const auto size = static_cast<std::int64_t>(file.size());
  auto holds = [&](std::int64_t offset, std::int64_t count) { return offset + count <= size; };
  auto at = [&](std::int64_t offset) { return file[static_cast<std::size_t>(offset)]; };
  ModelScan scan;
  auto ending = [&](ScanOutcome outcome) {
    scan.outcome = outcome;
    return scan;
  };

  if (!holds(0, 2) || at(0) != 0xFF || at(1) != 0xD8) return ending(ScanOutcome::kNotJpeg);
  // Segments are passed over by their lengths until an APP0 marker.
  std::int64_t segment = 2;
  std::int64_t adobe = -1;  // the first Adobe segment's marker offset
  std::int64_t adobeLength = 0;
  auto noteAdobe = [&](std::int64_t marker, std::uint8_t code, std::int64_t length) {
    if (adobe < 0 && ModelIsAdobe(file, marker, code, length)) {
      adobe = marker;
      adobeLength = 2 + length;
    }
  };
  if (!holds(segment, 4)) return ending(ScanOutcome::kHeaderNotFound);
  // A segment that does not start with FF is still passed over by the length in its third and
  // fourth bytes; it just cannot count as an Adobe segment. Each step moves at least 2 bytes
  // forward, even for length 0, so the loop ends.
  while (!(at(segment) == 0xFF && at(segment + 1) == 0xE0)) {
    const std::int64_t length = BigEndian16(file, segment + 2);
    if (at(segment) == 0xFF) noteAdobe(segment, at(segment + 1), length);
    segment += 2 + length;
    if (segment >= size || !holds(segment, 4)) return ending(ScanOutcome::kHeaderNotFound);
  }
  // These 14 bytes must be in the file whatever length APP0 states. Together with the marker and
  // length they make the 18 bytes copied into the header record below.
  if (!holds(segment + 4, 14)) return ending(ScanOutcome::kNotJfif);
  // Comparing five bytes includes the terminating zero of the literal, so "JFIF" followed by
  // another byte is refused.
  if (std::memcmp(file.data() + segment + 4, "JFIF", 5) != 0) {
    return ending(ScanOutcome::kNotJfif);
  }
  scan.header[0] = 0xFF;
  scan.header[1] = 0xD8;
  std::memcpy(scan.header.data() + 2, file.data() + segment, 18);
  ModelFieldsInside(BigEndian16(file, segment + 2) - 2, scan.header);

  // From the end of APP0 by its own length to the first quantisation table.
  std::int64_t position = segment + 2 + BigEndian16(file, segment + 2);
  // Offset just behind the first marker that ModelKeeps accepts. Zero can stand for none, because
  // the walk starts well beyond the start of the file.
  std::int64_t kept = 0;
  for (;;) {
    if (position >= size || !holds(position, 2)) return ending(ScanOutcome::kErrorInFile);
    const std::int64_t marker = position;
    const std::uint8_t first = at(marker);
    const std::uint8_t code = at(marker + 1);
    position += 2;
    // Zero padding is passed in pairs, so an odd count of zeros before a marker does not work: 00
    // 00 00 FF is read as 00 00 and then 00 FF, which ends as data not found.
    if (first == 0 && code == 0) continue;
    if (first != 0xFF) return ending(ScanOutcome::kDataNotFound);
    if (code == 0xDB) {
      scan.dataPosition = position;
      break;
    }
    if (!holds(position, 2)) return ending(ScanOutcome::kErrorInFile);
    const std::int64_t length = BigEndian16(file, position);
    if (kept == 0 && ModelKeeps(code)) kept = position;
    // An Adobe segment behind the first kept marker is already part of the kept data. Noting it
    // too would put it into the cleaned file twice.
    if (kept == 0) noteAdobe(marker, code, length);
    // With length 0 the walk lands on the length bytes themselves, 00 00, which the zero pair rule
    // then passes. The position therefore grows on each round.
    position = marker + 2 + length;
  }
  // A frame header or other kept segment in front of the quantisation table moves the start of the
  // kept data back to itself, so that it is not dropped.
  if (kept != 0) scan.dataPosition = kept;
  // Kept data that would overlap the 20 header bytes of the cleaned file is not found.
  if (scan.dataPosition < kHeaderSize + 2) return ending(ScanOutcome::kDataNotFound);
  // The cleaned file: 20 header bytes, the Adobe segment, the kept data.
  const std::int64_t keptFrom = scan.dataPosition - 2;
  const std::int64_t removed = keptFrom - kHeaderSize - adobeLength;
  // A short APP0 can make the cleaned file longer than the source. With APP0 at 2 and length 8, a
  // 16-byte Adobe segment at 12 and the table at 28, this is 28 - 20 - 16 = -8.
  if (removed < 0) return ending(ScanOutcome::kDataNotFound);
  if (adobe >= 0) scan.adobe = {adobe, adobeLength};
  // Clean: nothing would be dropped, the Adobe segment (if any) standing right at 20.
  if (removed == 0 && (adobe < 0 || adobe == kHeaderSize)) {
    // Nothing removed is not enough on its own. With a 16-byte Adobe segment at 2, an 18-byte APP0
    // at 18 and the table at 36, removed is 36 - 20 - 16 = 0, yet the two segments must change
    // places, so the file is cleanable with 0 bytes removed.
    return ending(ScanOutcome::kAlreadyClean);
  }
  scan.bytesRemoved = removed;
  // The cleaned file must show the picture in the source's colours; where both show one.
  const std::optional<ColourSpace> before = ModelColours(file);
  // The model's own cleaned file is built here, so the data position and the Adobe segment must
  // already be set in scan.
  const std::optional<ColourSpace> after = ModelColours(ModelCleanedFile(file, scan));
  if (before && after && before != after) {
    scan.coloursWouldChange = true;
    return ending(ScanOutcome::kNotJfif);
  }
  return ending(ScanOutcome::kCleanable);
}

// Needs a scan that got as far as a data position of at least 22 and has its Adobe segment filled
// in, if there is one. The result is as long as the source less bytesRemoved.
Bytes ModelCleanedFile(std::span<const std::uint8_t> file, const ModelScan& scan) {
  // SOI, APP0 with length 16, the JFIF fields as read, a thumbnail of 0 x 0.
  constexpr std::uint8_t kStart[6] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  Bytes cleaned(kStart, kStart + sizeof kStart);
  // Header bytes 6 to 17 are the identifier, version, units and densities. With the 6 bytes before
  // and the 2 thumbnail bytes after them they make 20. The source's APP0 length and thumbnail size
  // are not carried over.
  cleaned.insert(cleaned.end(), scan.header.begin() + 6, scan.header.begin() + 18);
  cleaned.insert(cleaned.end(), {0, 0});
  const auto adobe = file.subspan(static_cast<std::size_t>(scan.adobe.offset),
                                  static_cast<std::size_t>(scan.adobe.length));
  cleaned.insert(cleaned.end(), adobe.begin(), adobe.end());
  // The data position lies just behind a marker, so going back 2 takes the marker along.
  const auto kept = file.subspan(static_cast<std::size_t>(scan.dataPosition - 2));
  cleaned.insert(cleaned.end(), kept.begin(), kept.end());
  return cleaned;
}

namespace {

// Texts in problem messages, with the bytes a terminal would not show escaped.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Where char is signed, bytes from 80 up are negative; without the cast they would give a
    // wrong index into the hex digits. The byte E9 comes out as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

// One way of cleaning the file: an edition with its settings.
struct Setting {
  std::string_view name;
  Edition edition;
  CleanOptions options{};
  bool blockCopy = false;       // in-system copies refused: the copy goes block by block
  bool existingTarget = false;  // the output folder already holds a file of the target's name
};

// Each entry changes only what it names and leaves the other options at their defaults. A block
// copy has no effect on the expected text, totals or files, so both ways of copying are held to
// the same result.
std::vector<Setting> Settings() {
  CleanOptions noBackup;
  noBackup.Backup = false;
  CleanOptions elsewhere;
  elsewhere.SameOutput = false;
  elsewhere.OutputPath = std::string(kOutput);
  CleanOptions deleteQuietly;
  deleteQuietly.MoreInfo = false;
  deleteQuietly.DeleteCorrupt = true;
  return {
      {.name = "kavrel32", .edition = Edition::kWin32Console},
      {.name = "KAVREL, block copy", .edition = Edition::kDosConsole, .blockCopy = true},
      {.name = "kavrel95 with backup", .edition = Edition::kGui},
      {.name = "kavrel95 without backup, block copy",
       .edition = Edition::kGui,
       .options = noBackup,
       .blockCopy = true},
      {.name = "kavrel95 over an existing file elsewhere",
       .edition = Edition::kGui,
       .options = elsewhere,
       .existingTarget = true},
      {.name = "kavrel95 deleting corrupt files quietly",
       .edition = Edition::kGui,
       .options = deleteQuietly},
  };
}

bool Console(Edition edition) { return edition != Edition::kGui; }

std::string VersionText(const HeaderRecord& header) {
  std::string text = "JFIF v";
  // 48 is the character 0, so the bytes 1 and 2 give "JFIF v1.2". Values above 9 are not written
  // as numbers: 10 gives a colon, the character after 9.
  text += static_cast<char>(48 + header[11]);
  text += '.';
  text += static_cast<char>(48 + header[12]);
  return text;
}

// The text grows in the order of the engine's steps, and each outcome returns at the step where it
// is decided. Not JFIF can end it in two places: at the header check, or after the data was found
// when the colours would change.
std::string ExpectedConsoleText(const ModelScan& scan) {
  std::string text = "\r\nOpening file " + std::string(kSource) + "...OK\r\nChecking header...";
  switch (scan.outcome) {
    case ScanOutcome::kNotJpeg:
      return text + "Unknown\r\n";
    case ScanOutcome::kNotJfif:
      if (!scan.coloursWouldChange) return text + "Unknown\r\n";
      break;
    case ScanOutcome::kHeaderNotFound:
      return text + "Not found\r\n";
    default:
      break;
  }
  text += VersionText(scan.header) + "\r\nSearching for JPEG data...";
  switch (scan.outcome) {
    case ScanOutcome::kDataNotFound:
      return text + "Not found\r\n";
    case ScanOutcome::kErrorInFile:
      return text + "Error in file\r\n";
    default:
      break;
  }
  text += "Found at " + std::to_string(scan.dataPosition - 2) + "\r\n";
  if (scan.outcome == ScanOutcome::kNotJfif) return text + "Unknown\r\n";
  if (scan.outcome == ScanOutcome::kAlreadyClean) {
    return text + "JPEG already clean, nothing to do\r\n";
  }
  return text + "Cleaning JPEG...Cleaned " + std::to_string(scan.bytesRemoved) + " bytes.\r\n";
}

// In quiet mode an error in the file is the one outcome that still writes something, if only a
// line break. A change of colours has no text of its own here and reads as an unknown header.
std::string ExpectedDesktopText(const ModelScan& scan, const CleanOptions& options) {
  if (!options.MoreInfo) {
    if (scan.outcome != ScanOutcome::kErrorInFile) return "";
    return options.DeleteCorrupt ? ": deleted\r\n" : "\r\n";
  }
  const std::string start = "Processing photo...";
  switch (scan.outcome) {
    case ScanOutcome::kCannotOpen:  // the model never gives it: nothing fails in memory
    case ScanOutcome::kNotJpeg:
    case ScanOutcome::kNotJfif:
      return start + "Unknown header\r\n";
    case ScanOutcome::kHeaderNotFound:
      return start + "Header not found\r\n";
    case ScanOutcome::kDataNotFound:
      return start + "Not found\r\n";
    case ScanOutcome::kErrorInFile:
      return start + "Error in file" + (options.DeleteCorrupt ? ": deleted" : "") + "\r\n";
    case ScanOutcome::kAlreadyClean:
      return start + "Already clean\r\n";
    case ScanOutcome::kCleanable:
      return start + "Cleaned " + std::to_string(scan.bytesRemoved) + " bytes\r\n";
  }
  return start;
}

CleanTotals ExpectedTotals(const ModelScan& scan) {
  switch (scan.outcome) {
    // Data not found counts neither as cleaned nor as an error, unlike the other outcomes that
    // leave a file uncleaned, apart from one that is already clean.
    case ScanOutcome::kDataNotFound:
    case ScanOutcome::kAlreadyClean:
      return {};
    case ScanOutcome::kCleanable:
      return {1, 0, scan.bytesRemoved};
    default:
      return {0, 1, 0};
  }
}

// What the folders must hold afterwards: every file by its path, with its bytes and time.
struct ExpectedFile {
  Bytes bytes;
  FileTime time;
};
using ExpectedFolders = std::map<std::string, ExpectedFile, std::less<>>;

// Starts from the folders as they were and applies what the outcome changes. CheckFiles compares
// the result with both folders, so a stray file counts as a problem just as an absent one does.
ExpectedFolders ExpectedFiles(std::span<const std::uint8_t> file, const ModelScan& scan,
                              const Setting& setting) {
  const Bytes original(file.begin(), file.end());
  const CleanOptions& options = setting.options;
  ExpectedFolders expected;
  // Bytes and time must match what MakeFolders puts there. The entry stays as it is unless the
  // file is cleanable, when the cleaned copy replaces it.
  if (setting.existingTarget) expected[std::string(kTarget)] = {kOldTarget, {1600000000, 0}};
  const bool corruptGoes = scan.outcome == ScanOutcome::kErrorInFile && !Console(setting.edition) &&
                           options.DeleteCorrupt;
  if (!corruptGoes) expected[std::string(kSource)] = {original, kSourceTime};
  if (scan.outcome != ScanOutcome::kCleanable) return expected;

  const ExpectedFile cleaned{ModelCleanedFile(file, scan), ToDosResolution(kSourceTime)};
  const bool console = Console(setting.edition);
  // With another output folder the source stays in place unchanged and no backup is expected,
  // whatever the Backup option says.
  if (!console && !options.SameOutput) {
    expected[std::string(kTarget)] = cleaned;
    return expected;
  }
  expected[std::string(kSource)] = cleaned;
  // The console editions are expected to make a backup regardless of the option. It keeps the
  // source's exact time, while the cleaned file gets the rounded one.
  if (console || options.Backup) expected[std::string(kBackup)] = {original, kSourceTime};
  return expected;
}

// Keeps a reference to the caller's vector, so that vector must outlive the list.
// CheckEveryEdition passes the one inside its report, and problems appear there as they are added.
class ProblemList {
 public:
  explicit ProblemList(std::vector<std::string>& problems) : problems_(problems) {}
  void Add(std::string_view where, const std::string& what) {
    problems_.push_back(std::string(where) + ": " + what);
  }

 private:
  std::vector<std::string>& problems_;
};

std::string TotalsText(const CleanTotals& totals) {
  return "{cleaned " + std::to_string(totals.FilesCleaned) + ", errors " +
         std::to_string(totals.FilesInError) + ", bytes " + std::to_string(totals.BytesRemoved) +
         "}";
}

void CheckFolder(const MemoryFileServices& files, std::string_view folder,
                 const ExpectedFolders& expected, std::string_view where, ProblemList& problems) {
  std::vector<std::string> wanted;
  for (const auto& [path, file] : expected) {
    // The slash keeps a folder whose name merely begins the same from matching. The map is ordered
    // by path, so the wanted names come out sorted, photo.BAK before photo.jpg, and Names must
    // give them in that same order to be equal.
    if (path.starts_with(std::string(folder) + "/"))
      wanted.push_back(path.substr(folder.size() + 1));
  }
  const std::vector<std::string> names = files.Names(folder);
  if (names != wanted) {
    std::string got;
    for (const std::string& name : names) got += " " + name;
    std::string want;
    for (const std::string& name : wanted) want += " " + name;
    problems.Add(where, std::string(folder) + " holds" + got + " instead of" + want);
  }
}

void CheckFiles(const MemoryFileServices& files, const ExpectedFolders& expected,
                std::string_view where, ProblemList& problems) {
  CheckFolder(files, kFolder, expected, where, problems);
  CheckFolder(files, kOutput, expected, where, problems);
  for (const auto& [path, file] : expected) {
    const std::optional<Bytes> content = files.Contents(path);
    if (!content) continue;  // reported with the folder's names
    if (*content != file.bytes) {
      problems.Add(where, path + " holds " + std::to_string(content->size()) +
                              " bytes that differ from the " + std::to_string(file.bytes.size()) +
                              " expected");
    }
    const std::optional<FileTime> time = files.ModificationTime(path);
    if (time && !(*time == file.time)) {
      problems.Add(where, path + " has the time " + std::to_string(time->seconds) + "." +
                              std::to_string(time->nanoseconds) + " instead of " +
                              std::to_string(file.time.seconds) + "." +
                              std::to_string(file.time.nanoseconds));
    }
  }
}

void MakeFolders(MemoryFileServices& files, std::span<const std::uint8_t> file,
                 bool existingTarget) {
  files.AddFolder(kFolder);
  files.AddFolder(kOutput);
  files.AddFile(kSource, file, kSourceTime);
  if (existingTarget) files.AddFile(kTarget, kOldTarget, {1600000000, 0});
}

void CheckScans(std::span<const std::uint8_t> file, const ModelScan& model, HarnessReport& report,
                ProblemList& problems) {
  for (Edition edition : {Edition::kGui, Edition::kWin32Console, Edition::kDosConsole}) {
    MemoryFileServices files;
    MakeFolders(files, file, false);
    testing::RecordingReporter reporter;
    const ScanSettings settings{RulesFor(edition), files, reporter, true};
    const ScannedFile scanned = OpenAndScan(settings, kSource);
    const ScanResult& scan = scanned.scan;
    ++report.runs;
    const std::string where = std::string(Console(edition) ? "console" : "desktop") + " scan";
    if (scan.outcome != model.outcome) {
      problems.Add(where, "outcome " + std::string(OutcomeName(scan.outcome)) + " instead of " +
                              std::string(OutcomeName(model.outcome)));
      // After a different outcome the remaining fields would differ as a consequence, so one
      // problem is reported instead of a string of them.
      continue;
    }
    if (scan.coloursWouldChange != model.coloursWouldChange) {
      problems.Add(
          where, scan.coloursWouldChange ? "colours said to change" : "colours not said to change");
    }
    if (scan.fileSize != static_cast<std::int64_t>(file.size())) {
      problems.Add(where, "file size " + std::to_string(scan.fileSize));
    }
    const bool walkedToTheData =
        model.outcome == ScanOutcome::kAlreadyClean || model.outcome == ScanOutcome::kCleanable;
    if (walkedToTheData && scan.dataPosition != model.dataPosition) {
      problems.Add(where, "data position " + std::to_string(scan.dataPosition) + " instead of " +
                              std::to_string(model.dataPosition));
    }
    if (model.outcome == ScanOutcome::kCleanable && scan.bytesRemoved != model.bytesRemoved) {
      problems.Add(where, "bytes removed " + std::to_string(scan.bytesRemoved) + " instead of " +
                              std::to_string(model.bytesRemoved));
    }
    if (model.outcome == ScanOutcome::kCleanable) {
      // The plan the engine carries out makes exactly the model's file, of the size it says.
      const CleaningPlan plan = DesignedPlan(scan);
      if (ApplyPlan(plan, file) != ModelCleanedFile(file, model)) {
        problems.Add(where, "the plan makes other bytes than the model");
      }
      // Size and content are checked apart: a 1000-byte source with its data position at 62 and no
      // Adobe segment loses 40 bytes, and 20 header bytes plus 940 kept bytes make the 960
      // expected.
      if (plan.OutputSize() != scan.fileSize - scan.bytesRemoved) {
        problems.Add(where, "the plan's size " + std::to_string(plan.OutputSize()));
      }
    }
    if (model.outcome == ScanOutcome::kCleanable && scan.adobeSegment != model.adobe) {
      problems.Add(where, "Adobe segment at " + std::to_string(scan.adobeSegment.offset) + " (" +
                              std::to_string(scan.adobeSegment.length) + " bytes)");
    }
    // The header is compared for the outcomes where both walks got beyond APP0. Not JFIF is left
    // out, as it mostly ends before a header is recorded.
    const bool headerRead = walkedToTheData || model.outcome == ScanOutcome::kDataNotFound ||
                            model.outcome == ScanOutcome::kErrorInFile;
    if (headerRead && scan.header != model.header) problems.Add(where, "header record differs");
    if ((scanned.file != nullptr) != (model.outcome == ScanOutcome::kCleanable)) {
      problems.Add(where, "the source is left open only for a cleanable file");
    }
  }
}

void CheckCleaning(std::span<const std::uint8_t> file, const ModelScan& model,
                   const Setting& setting, HarnessReport& report, ProblemList& problems) {
  MemoryFileServices memory;
  MakeFolders(memory, file, setting.existingTarget);
  // The engine works through this wrapper, while the checks at the end read the memory files
  // beneath it directly.
  FaultInjectingFileServices files(memory);
  if (setting.blockCopy) files.RefuseTransfers();
  testing::RecordingReporter reporter;
  CleanTotals totals;
  CleanEngine engine(setting.edition, files, reporter, totals, setting.options);
  engine.CleanJPG(kSource);
  ++report.runs;

  const std::string expectedText = Console(setting.edition)
                                       ? ExpectedConsoleText(model)
                                       : ExpectedDesktopText(model, setting.options);
  if (reporter.Text() != expectedText) {
    problems.Add(setting.name, "wrote \"" + Printable(reporter.Text()) + "\" instead of \"" +
                                   Printable(expectedText) + "\"");
  }
  if (totals != ExpectedTotals(model)) {
    problems.Add(setting.name, "counted " + TotalsText(totals) + " instead of " +
                                   TotalsText(ExpectedTotals(model)));
  }
  CheckFiles(memory, ExpectedFiles(file, model, setting), setting.name, problems);
}

}  // namespace

// Adds up to nine runs for each file: three scans and one cleaning for each of the six settings.
// The outcome in the report is the model's, so a caller that tallies outcomes counts what was
// expected, and differences are found in the problems.
HarnessReport CheckEveryEdition(std::span<const std::uint8_t> file) {
  HarnessReport report;
  ProblemList problems(report.problems);
  const ModelScan model = ModelHeaderScan(file);
  report.outcome = model.outcome;
  CheckScans(file, model, report, problems);
  for (const Setting& setting : Settings()) CheckCleaning(file, model, setting, report, problems);
  return report;
}

std::string Describe(const HarnessReport& report) {
  std::ostringstream text;
  text << "expected outcome: " << OutcomeName(report.outcome) << "\n";
  for (const std::string& problem : report.problems) text << "  " << problem << "\n";
  return text.str();
}

}  // namespace kavrel::reliability
