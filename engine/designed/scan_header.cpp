#include "engine/designed/scan_header.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/colour_signs.h"

namespace kavrel {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp14 = 0xEE;
constexpr std::uint8_t kDefineQuantisationTable = 0xDB;
constexpr std::uint8_t kDefineHuffmanTable = 0xC4;
constexpr std::uint8_t kDefineArithmeticTable = 0xCC;
constexpr std::uint8_t kDefineRestartInterval = 0xDD;
constexpr char kJfifIdentifier[5] = {'J', 'F', 'I', 'F', '\0'};
constexpr char kAdobeIdentifier[5] = {'A', 'd', 'o', 'b', 'e'};
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kRestart0 = 0xD0;
constexpr std::uint8_t kRestart7 = 0xD7;
constexpr std::uint8_t kTemporary = 0x01;
// The bytes a decoder reads of the segments that tell the colours: a JFIF header's fields,
// an Adobe segment's (a frame's are kFrameSignsSize).
constexpr std::size_t kJfifFieldsSize = 14;
constexpr std::size_t kAdobeFieldsSize = 12;

std::uint16_t BigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The JFIF fields after the identifier, by their offset in the header record and their
// size, with the value a header without them gets: version 1.1, no units, 1 x 1, no
// thumbnail.
struct JfifField {
  std::size_t at;
  std::size_t size;
  std::array<std::uint8_t, 2> absent;
};
constexpr JfifField kJfifFields[] = {
    {11, 2, {1, 1}}, {13, 1, {0, 0}}, {14, 2, {0, 1}},
    {16, 2, {0, 1}}, {18, 1, {0, 0}}, {19, 1, {0, 0}},
};
constexpr std::size_t kApp0PayloadAt = 6;  // the record's offset of the APP0 payload

// The record's 14 bytes after the APP0 length were read whatever the length says. A field
// the segment does not hold whole belongs to what follows it (another segment, a comment
// that goes): it gets its default instead.
void KeepFieldsInside(std::uint16_t app0Length, HeaderRecord& header) {
  const std::size_t payload = app0Length < 2 ? 0 : app0Length - 2u;
  for (const JfifField& field : kJfifFields) {
    if (field.at - kApp0PayloadAt + field.size <= payload) continue;
    std::copy_n(field.absent.begin(), field.size, header.begin() + field.at);
  }
}

// Walks one file, one stage at a time: the start-of-image marker, the segments up to APP0,
// the JFIF check, the kept data. Each stage either hands its position to the next or ends
// the scan with an outcome. Holds what the stages share: the reader, the file's size, the
// header record being filled and the Adobe segment met on the way.
class Scan {
 public:
  Scan(HeaderReader& reader, std::int64_t fileSize, ScanResult& result)
      : reader_(reader), fileSize_(fileSize), result_(result), header_(result.header.data()) {}

  ScanOutcome Run();

 private:
  // A stage's result: the outcome that ends the scan, or the position the next stage starts.
  struct Step {
    std::optional<ScanOutcome> ending;
    std::int64_t position = 0;
  };
  static Step End(ScanOutcome outcome) { return {outcome, 0}; }
  static Step At(std::int64_t position) { return {std::nullopt, position}; }

  // FF D8 at the start.
  Step StartOfImage();
  // Passes segments over by their length fields up to the first APP0 marker; gives its offset.
  Step FindApp0();
  // The first APP0 segment must be a JFIF header; gives the offset after it.
  Step CheckJfif(std::int64_t app0);
  // From the end of APP0 to the first quantisation table; sets where the kept data starts.
  ScanOutcome FindKeptData(std::int64_t position);

  // Reads exactly into.size() bytes at offset. A read the system refuses is the scan's
  // failure, when `counted`; either way a read that did not deliver every byte counts as
  // failed.
  bool ReadExactly(std::int64_t offset, std::span<std::uint8_t> into, bool counted) {
    const HeaderReader::Result read = reader_.ReadAt(offset, into);
    if (read.code != io::kOk && counted && result_.readFailure == io::kOk) {
      result_.readFailure = read.code;
    }
    return read.code == io::kOk && read.complete;
  }

  // Whether the segment at markerOffset is Adobe's APP14. Its identifier is read here and
  // not counted as the scan's failure: a file too short to hold it fails the walk anyway.
  bool IsAdobeAt(std::int64_t markerOffset, std::uint8_t marker, std::uint16_t length);
  // Remembers the segment as the one Adobe segment to carry, unless one was found before.
  void CarryIfAdobe(std::int64_t markerOffset, std::uint8_t marker, std::uint16_t length) {
    if (adobe_.length == 0 && IsAdobeAt(markerOffset, marker, length)) {
      adobe_ = {markerOffset, 2 + static_cast<std::int64_t>(length)};
    }
  }

  // Whether the cleaned file (the new header, the carried Adobe segment, the kept data)
  // decodes in the source's colours, as colour_signs.h tells them.
  bool CutKeepsTheColours();
  // Adds the colour signs of the segments from `position` up to the first scan.
  void ReadColourSigns(std::int64_t position, ColourSigns& signs);

  HeaderReader& reader_;
  std::int64_t fileSize_;
  ScanResult& result_;
  std::uint8_t* const header_;
  ByteRange adobe_;
};

ScanOutcome Scan::Run() {
  const Step start = StartOfImage();
  if (start.ending) return *start.ending;
  const Step app0 = FindApp0();
  if (app0.ending) return *app0.ending;
  const Step afterApp0 = CheckJfif(app0.position);
  if (afterApp0.ending) return *afterApp0.ending;
  return FindKeptData(afterApp0.position);
}

Scan::Step Scan::StartOfImage() {
  if (!ReadExactly(0, {header_, 2}, true)) return End(ScanOutcome::kNotJpeg);
  if (header_[0] != kMarkerPrefix || header_[1] != kStartOfImage) {
    return End(ScanOutcome::kNotJpeg);
  }
  return At(2);
}

Scan::Step Scan::FindApp0() {
  // Whatever the segments before APP0 hold, they are passed over by their lengths; only an
  // Adobe segment among them is noted, to be carried over.
  std::int64_t segment = 2;
  if (!ReadExactly(segment, {header_ + 2, 4}, true)) return End(ScanOutcome::kHeaderNotFound);
  while (!(header_[2] == kMarkerPrefix && header_[3] == kApp0)) {
    const std::uint16_t length = BigEndian16(header_ + 4);
    if (header_[2] == kMarkerPrefix) CarryIfAdobe(segment, header_[3], length);
    segment += 2 + length;
    if (segment >= fileSize_) return End(ScanOutcome::kHeaderNotFound);
    if (!ReadExactly(segment, {header_ + 2, 4}, true)) return End(ScanOutcome::kHeaderNotFound);
  }
  return At(segment);
}

Scan::Step Scan::CheckJfif(std::int64_t app0) {
  const std::uint16_t app0Length = BigEndian16(header_ + 4);
  if (!ReadExactly(app0 + 4, {header_ + 6, 14}, false)) return End(ScanOutcome::kNotJfif);
  if (std::memcmp(header_ + 6, kJfifIdentifier, sizeof kJfifIdentifier) != 0) {
    return End(ScanOutcome::kNotJfif);
  }
  KeepFieldsInside(app0Length, result_.header);
  result_.jfifRead = true;
  // By APP0's own length: thumbnail pixels inside it go with it.
  return At(app0 + 2 + app0Length);
}

ScanOutcome Scan::FindKeptData(std::int64_t position) {
  std::int64_t kept = 0;  // offset just after the first marker that starts the kept data
  std::int64_t dataPosition = 0;
  for (;;) {
    if (position >= fileSize_) return ScanOutcome::kErrorInFile;
    std::uint8_t word[2];
    if (!ReadExactly(position, word, true)) return ScanOutcome::kErrorInFile;
    position += 2;
    if (word[0] == 0 && word[1] == 0) continue;  // padding, passed two bytes at a time
    if (word[0] != kMarkerPrefix) return ScanOutcome::kDataNotFound;
    if (word[1] == kDefineQuantisationTable) {
      dataPosition = position;
      break;
    }
    std::uint8_t lengthField[2];
    if (!ReadExactly(position, lengthField, true)) return ScanOutcome::kErrorInFile;
    const std::uint16_t length = BigEndian16(lengthField);
    if (kept == 0) {
      if (StartsKeptData(word[1])) {
        kept = position;
      } else {
        CarryIfAdobe(position - 2, word[1], length);
      }
    }
    position = position + length;  // the marker's offset + 2 + length
  }
  if (kept != 0) dataPosition = kept;
  // An APP0 length below 16 can make the walk find a table inside the header's own fields.
  // Data starting there would overlap the header a cleaned file begins with: "cleaning"
  // would make the file longer and count negative bytes removed, so the data is not found.
  if (dataPosition < kHeaderSize + 2) return ScanOutcome::kDataNotFound;
  const std::int64_t removed = dataPosition - (kHeaderSize + 2) - adobe_.length;
  if (removed < 0) return ScanOutcome::kDataNotFound;  // the same overlap, through the APP14

  result_.dataPosition = dataPosition;
  result_.adobeSegment = adobe_;
  // Clean means that cleaning would drop nothing: the kept data (and the Adobe segment before
  // it) already follow the 20 header bytes directly.
  const bool adobeInPlace = adobe_.length == 0 || adobe_.offset == kHeaderSize;
  if (removed == 0 && adobeInPlace) return ScanOutcome::kAlreadyClean;
  // A JFIF header in front of an image that is not YCbCr or grey, or an Adobe segment other
  // than the one a decoder reads, would show the picture in other colours: such a file is
  // no JFIF file the cut can make, and it is left as it is.
  if (!CutKeepsTheColours()) {
    result_.coloursWouldChange = true;
    return ScanOutcome::kNotJfif;
  }
  // Removing nothing and still cleanable: an Adobe segment before the APP0 moves behind it.
  result_.bytesRemoved = removed;
  return ScanOutcome::kCleanable;
}

bool Scan::CutKeepsTheColours() {
  ColourSigns source;
  ReadColourSigns(2, source);
  // Without a frame before its first scan no decoder shows the source at all.
  if (source.components == 0) return true;
  // The cleaned file: a whole JFIF header, the carried Adobe segment, the kept data.
  ColourSigns cleaned;
  cleaned.jfif = true;
  if (adobe_.length >= 4) {
    std::uint8_t payload[kAdobeFieldsSize];
    const std::int64_t size = std::min<std::int64_t>(adobe_.length - 4, sizeof payload);
    const std::span<std::uint8_t> read{payload, static_cast<std::size_t>(size)};
    if (ReadExactly(adobe_.offset + 4, read, false)) cleaned.adobeTransform = AdobeTransform(read);
  }
  ReadColourSigns(result_.dataPosition - 2, cleaned);
  // A cut that drops the frame leaves no picture to show in any colours.
  if (cleaned.components == 0) return true;
  return DecodedColourSpace(cleaned) == DecodedColourSpace(source);
}

void Scan::ReadColourSigns(std::int64_t position, ColourSigns& signs) {
  // The reads here do not count as the scan's failure: what the walk cannot read, the copy
  // that follows fails on in its turn.
  std::uint8_t byte[1];
  auto next = [&] {
    const bool read = ReadExactly(position, byte, false);
    ++position;
    return read;
  };
  bool frameSeen = false;
  for (;;) {
    // As a decoder does: bytes that are no marker are passed over up to the next FF, and
    // the fill bytes after it.
    do {
      if (!next()) return;
    } while (byte[0] != kMarkerPrefix);
    do {
      if (!next()) return;
    } while (byte[0] == kMarkerPrefix);
    const std::uint8_t marker = byte[0];
    if (marker == 0) continue;  // FF 00 is no marker
    if (marker == kStartOfScan || marker == kStartOfImage || marker == kEndOfImage) return;
    if ((marker >= kRestart0 && marker <= kRestart7) || marker == kTemporary) continue;
    std::uint8_t lengthField[2];
    if (!ReadExactly(position, lengthField, false)) return;
    const std::uint16_t length = BigEndian16(lengthField);
    if (length < 2) return;
    const std::int64_t payloadAt = position + 2;
    const auto payloadLength = static_cast<std::size_t>(length - 2);
    position += length;
    const bool frame = IsFrameHeader(marker);
    if ((frame && frameSeen) || !(frame || marker == kApp0 || marker == kApp14)) continue;
    std::uint8_t head[kFrameSignsSize];
    const std::span<std::uint8_t> wanted{head, std::min(payloadLength, sizeof head)};
    if (!ReadExactly(payloadAt, wanted, false)) return;
    if (frame) {
      // A decoder refuses a second frame before the scan; the first is the one it reads.
      frameSeen = true;
      ReadFrameSigns(marker, wanted, signs);
    } else if (marker == kApp0) {
      if (payloadLength >= kJfifFieldsSize &&
          std::memcmp(head, kJfifIdentifier, sizeof kJfifIdentifier) == 0) {
        signs.jfif = true;
      }
    } else if (const auto transform = AdobeTransform(wanted)) {
      signs.adobeTransform = transform;  // the last whole Adobe segment's
    }
  }
}

bool Scan::IsAdobeAt(std::int64_t markerOffset, std::uint8_t marker, std::uint16_t length) {
  if (marker != kApp14) return false;
  // Only an APP14 segment whose identifier fits inside it can be Adobe's.
  std::uint8_t identifier[sizeof kAdobeIdentifier];
  if (length < 2 + sizeof identifier) return false;
  if (!ReadExactly(markerOffset + 4, identifier, false)) return false;
  return IsAdobeSegment(marker, identifier);
}

// The text of each outcome, as the edition words it.
const Say* OutcomeText(const EditionTexts& texts, ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::kNotJpeg:
      return &texts.notJpeg;
    case ScanOutcome::kHeaderNotFound:
      return &texts.headerNotFound;
    case ScanOutcome::kNotJfif:
      return &texts.notJfif;
    case ScanOutcome::kDataNotFound:
      return &texts.dataNotFound;
    case ScanOutcome::kErrorInFile:
      return &texts.errorInFile;
    case ScanOutcome::kAlreadyClean:
      return &texts.alreadyClean;
    case ScanOutcome::kCannotOpen:
    case ScanOutcome::kCleanable:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

bool StartsKeptData(std::uint8_t marker) {
  // SOF0-SOF15 are C0-CF without C4 (DHT), C8 (reserved, JPG) and CC (DAC).
  return IsFrameHeader(marker) || marker == kDefineHuffmanTable ||
         marker == kDefineArithmeticTable || marker == kDefineRestartInterval;
}

bool IsAdobeSegment(std::uint8_t marker, std::span<const std::uint8_t> segmentStart) {
  return marker == kApp14 && segmentStart.size() >= sizeof kAdobeIdentifier &&
         std::equal(std::begin(kAdobeIdentifier), std::end(kAdobeIdentifier), segmentStart.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

void ReportCannotOpen(const ScanSettings& settings, IoResult code) {
  const Say& text = settings.edition.texts.cannotOpen;
  if (text.text.empty()) {
    settings.reporter.ShowIOError(code);
  } else {
    Tell(settings.reporter, text, settings.moreInfo, std::to_string(code & 0xFF));
  }
}

ScanResult ScanHeader(HeaderReader& reader, std::int64_t fileSize) {
  ScanResult result;
  result.fileSize = fileSize;
  Scan scan(reader, fileSize, result);
  result.outcome = scan.Run();
  return result;
}

void ReportScan(const ScanSettings& settings, const ScanResult& scan) {
  const EditionTexts& texts = settings.edition.texts;
  auto tell = [&](const Say& say, std::string_view value = {}) {
    Tell(settings.reporter, say, settings.moreInfo, value);
  };
  // The texts come in the order the scan meets their steps: the JFIF header, then the
  // search; a refused read ends the scan where it happens; the found data closes the search.
  if (scan.jfifRead) {
    // The version digits are written as characters 48 + value, as the design always has.
    const std::string version{static_cast<char>(48 + scan.header[11]), '.',
                              static_cast<char>(48 + scan.header[12])};
    tell(texts.jfifVersion, version);
    tell(texts.searching);
  }
  if (scan.readFailure != io::kOk && settings.edition.reportsFailedSteps) {
    settings.reporter.ShowIOError(scan.readFailure);
  }
  if (scan.dataPosition != 0) tell(texts.foundAt, std::to_string(scan.dataPosition - 2));
  if (const Say* text = OutcomeText(texts, scan.outcome)) tell(*text);
}

ScannedFile OpenAndScan(const ScanSettings& settings, std::string_view fullName) {
  const EditionTexts& texts = settings.edition.texts;
  ScannedFile scanned;
  OpenResult opened = settings.files.Open(fullName, settings.edition.sourceOpenMode);
  SizeResult size;
  if (opened.code == io::kOk) {
    size = opened.file->Size();
    if (size.code != io::kOk) opened = {size.code, nullptr};
  }
  if (opened.code != io::kOk) {
    scanned.scan.outcome = ScanOutcome::kCannotOpen;
    scanned.scan.openError = opened.code;
    ReportCannotOpen(settings, opened.code);
    return scanned;
  }
  Tell(settings.reporter, texts.opened, settings.moreInfo);
  Tell(settings.reporter, texts.checkingHeader, settings.moreInfo);

  {
    HeaderReader reader(*opened.file, size.size);
    scanned.scan = ScanHeader(reader, size.size);
  }
  ReportScan(settings, scanned.scan);
  if (scanned.scan.outcome == ScanOutcome::kCleanable) scanned.file = std::move(opened.file);
  return scanned;
}

}  // namespace kavrel
