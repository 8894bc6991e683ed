#include "engine/scan_header.h"

#include "engine/header_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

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

std::uint16_t BigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Walks one file. Holds what the steps share: the reader, the file's size and the result.
class Scan {
 public:
  Scan(const ScanSettings& settings, File& file, std::int64_t fileSize)
      : settings_(settings), reader_(file, fileSize), fileSize_(fileSize) {}

  ScanOutcome Run(ScanResult& result);

 private:
  bool Console() const { return settings_.edition.console; }

  // Reads exactly into.size() bytes at offset. A read the system refuses is reported at once
  // by the console editions when `reported`; either way a read that did not deliver every
  // byte counts as failed.
  bool ReadExactly(std::int64_t offset, std::span<std::uint8_t> into, bool reported) {
    const HeaderReader::Result read = reader_.ReadAt(offset, into);
    if (read.code != io::kOk && reported && Console()) settings_.reporter.ShowIOError(read.code);
    return read.code == io::kOk && read.complete;
  }

  // Whether the segment at markerOffset is Adobe's APP14. Its identifier is read here and
  // not reported: a file too short to hold it fails the walk anyway.
  bool IsAdobeAt(std::int64_t markerOffset, std::uint8_t marker, std::uint16_t length);
  // Remembers the segment as the one Adobe segment to carry, unless one was found before.
  void CarryIfAdobe(ByteRange& adobe, std::int64_t markerOffset, std::uint8_t marker,
                    std::uint16_t length) {
    if (adobe.length == 0 && IsAdobeAt(markerOffset, marker, length)) {
      adobe = {markerOffset, 2 + static_cast<std::int64_t>(length)};
    }
  }

  const ScanSettings& settings_;
  HeaderReader reader_;
  std::int64_t fileSize_;
};

ScanOutcome Scan::Run(ScanResult& result) {
  std::uint8_t* const header = result.header.data();

  // The start-of-image marker.
  if (!ReadExactly(0, {header, 2}, true)) return ScanOutcome::kNotJpeg;
  if (header[0] != kMarkerPrefix || header[1] != kStartOfImage) return ScanOutcome::kNotJpeg;

  // Segments before APP0 are passed over by their length fields, whatever they hold; only an
  // Adobe segment among them is noted, to be carried over.
  ByteRange adobe;
  std::int64_t segment = 2;
  if (!ReadExactly(segment, {header + 2, 4}, true)) return ScanOutcome::kHeaderNotFound;
  while (!(header[2] == kMarkerPrefix && header[3] == kApp0)) {
    if (header[2] == kMarkerPrefix)
      CarryIfAdobe(adobe, segment, header[3], BigEndian16(header + 4));
    segment += 2 + BigEndian16(header + 4);
    if (segment >= fileSize_) return ScanOutcome::kHeaderNotFound;
    if (!ReadExactly(segment, {header + 2, 4}, true)) return ScanOutcome::kHeaderNotFound;
  }

  // The first APP0 segment must be a JFIF header.
  const std::uint16_t app0Length = BigEndian16(header + 4);
  if (!ReadExactly(segment + 4, {header + 6, 14}, false)) return ScanOutcome::kNotJfif;
  if (std::memcmp(header + 6, kJfifIdentifier, sizeof kJfifIdentifier) != 0) {
    return ScanOutcome::kNotJfif;
  }
  if (Console()) {
    // The version digits are written as characters 48 + value, as the design always has.
    std::string version = "JFIF v";
    version += static_cast<char>(48 + header[11]);
    version += '.';
    version += static_cast<char>(48 + header[12]);
    settings_.reporter.WriteLn(version);
    settings_.reporter.Write("Searching for JPEG data...");
  }

  // From the end of APP0 (thumbnail pixels included) to the first quantisation table.
  std::int64_t position = segment + 2 + app0Length;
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
        CarryIfAdobe(adobe, position - 2, word[1], length);
      }
    }
    position = position + length;  // the marker's offset + 2 + length
  }
  if (kept != 0) dataPosition = kept;
  // An APP0 length below 16 can make the walk find a table inside the header's own fields.
  // Data starting there would overlap the header a cleaned file begins with: "cleaning"
  // would make the file longer and count negative bytes removed, so the data is not found.
  if (dataPosition < kHeaderSize + 2) return ScanOutcome::kDataNotFound;
  const std::int64_t removed = dataPosition - (kHeaderSize + 2) - adobe.length;
  if (removed < 0) return ScanOutcome::kDataNotFound;  // the same overlap, through the APP14

  result.dataPosition = dataPosition;
  result.adobeSegment = adobe;
  if (Console()) settings_.reporter.WriteLn("Found at " + std::to_string(dataPosition - 2));
  // Clean means that cleaning would drop nothing: the kept data (and the Adobe segment before
  // it) already follow the 20 header bytes directly.
  const bool adobeInPlace = adobe.length == 0 || adobe.offset == kHeaderSize;
  if (removed == 0 && adobeInPlace) return ScanOutcome::kAlreadyClean;
  // Removing nothing and still cleanable: an Adobe segment before the APP0 moves behind it.
  result.bytesRemoved = removed;
  return ScanOutcome::kCleanable;
}

bool Scan::IsAdobeAt(std::int64_t markerOffset, std::uint8_t marker, std::uint16_t length) {
  if (marker != kApp14) return false;
  // Only an APP14 segment whose identifier fits inside it can be Adobe's.
  std::uint8_t identifier[sizeof kAdobeIdentifier];
  if (length < 2 + sizeof identifier) return false;
  if (!ReadExactly(markerOffset + 4, identifier, false)) return false;
  return IsAdobeSegment(marker, identifier);
}

// Writes the outcome's text as the edition words it.
void ReportOutcome(const ScanSettings& settings, const ScanResult& result) {
  Reporter& out = settings.reporter;
  const ScanTexts& texts = settings.edition.texts;
  const bool console = settings.edition.console;
  if (!console && !settings.moreInfo) return;
  switch (result.outcome) {
    case ScanOutcome::kCannotOpen:
      if (console) {
        out.ShowIOError(result.openError);
      } else {
        out.WriteLn("Can't open: " + std::to_string(result.openError & 0xFF));
      }
      return;
    case ScanOutcome::kNotJpeg:
      out.WriteLn(texts.notJpeg);
      return;
    case ScanOutcome::kHeaderNotFound:
      out.WriteLn(texts.headerNotFound);
      return;
    case ScanOutcome::kNotJfif:
      out.WriteLn(texts.notJfif);
      return;
    case ScanOutcome::kDataNotFound:
      out.WriteLn(texts.dataNotFound);
      return;
    case ScanOutcome::kErrorInFile:
      // The desktop edition completes this line after its corrupt-file handling.
      if (console) {
        out.WriteLn(texts.errorInFile);
      } else {
        out.Write(texts.errorInFile);
      }
      return;
    case ScanOutcome::kAlreadyClean:
      out.WriteLn(texts.alreadyClean);
      return;
    case ScanOutcome::kCleanable:
      return;
  }
}

}  // namespace

bool StartsKeptData(std::uint8_t marker) {
  // SOF0-SOF15 are C0-CF without C4 (DHT), C8 (reserved, JPG) and CC (DAC).
  const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != kDefineHuffmanTable &&
                           marker != 0xC8 && marker != kDefineArithmeticTable;
  return frameHeader || marker == kDefineHuffmanTable || marker == kDefineArithmeticTable ||
         marker == kDefineRestartInterval;
}

bool IsAdobeSegment(std::uint8_t marker, std::span<const std::uint8_t> segmentStart) {
  return marker == kApp14 && segmentStart.size() >= sizeof kAdobeIdentifier &&
         std::equal(std::begin(kAdobeIdentifier), std::end(kAdobeIdentifier), segmentStart.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

ScanResult ScanHeader(const ScanSettings& settings, std::string_view fullName) {
  ScanResult result;
  OpenResult opened = settings.files.Open(fullName, settings.edition.sourceOpenMode);
  SizeResult size;
  if (opened.code == io::kOk) {
    size = opened.file->Size();
    if (size.code != io::kOk) opened = {size.code, nullptr};
  }
  if (opened.code != io::kOk) {
    result.outcome = ScanOutcome::kCannotOpen;
    result.openError = opened.code;
    ReportOutcome(settings, result);
    return result;
  }
  if (settings.edition.console) {
    settings.reporter.WriteLn("OK");
    settings.reporter.Write("Checking header...");
  }

  result.fileSize = size.size;
  Scan scan(settings, *opened.file, size.size);
  result.outcome = scan.Run(result);
  ReportOutcome(settings, result);
  if (result.outcome == ScanOutcome::kCleanable) result.file = std::move(opened.file);
  return result;
}

}  // namespace kavrel
