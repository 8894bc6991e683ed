// The header scan: decides whether a file is a JFIF JPEG, where the data to keep begins and
// how many bytes cleaning removes. It reads the file from its start through the reader it is
// given, walks its marker segments by their length fields and stops at the first
// quantisation table; it never decodes image data, writes nothing and reports nothing. What
// it met on its way is in its result, and a separate step reports it as an edition does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/designed/edition.h"
#include "engine/designed/header_reader.h"
#include "engine/reporter.h"
#include "platform/file_services.h"

namespace kavrel {

enum class ScanOutcome {
  kCannotOpen,      // the open failed (OpenAndScan only); `openError` says why
  kNotJpeg,         // no start-of-image marker
  kHeaderNotFound,  // the segment chain ended before an APP0 segment
  kNotJfif,         // the first APP0 segment is not a JFIF header, or the image is no JFIF
                    // image: the cut would make it decode in other colours
  kDataNotFound,    // a byte pair that is no marker stood where a marker belonged
  kErrorInFile,     // the chain ran to or past the end of the file before a quantisation table
  kAlreadyClean,    // the kept data already starts right after a 16-byte JFIF header
  kCleanable,
};

// The first 20 bytes of a file as the scan read them: start-of-image marker, APP0 marker and
// length, "JFIF\0", version, density units and densities, thumbnail width and height. A field
// the source's APP0 segment is too short to hold is not taken from the bytes behind it: it
// holds the default a JFIF header without it gets (version 1.1, no units, density 1 x 1, no
// thumbnail).
using HeaderRecord = std::array<std::uint8_t, 20>;
inline constexpr std::int64_t kHeaderSize = 20;

// A stretch of the source, by the offset of its first byte and its length.
struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;  // 0: no such stretch
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct ScanResult {
  ScanOutcome outcome = ScanOutcome::kNotJpeg;
  IoResult openError = io::kOk;  // kCannotOpen only
  HeaderRecord header{};
  // Offset just after the first marker of the kept data; the kept data runs from P - 2 to the
  // end of the file.
  std::int64_t dataPosition = 0;
  // The first APP14 "Adobe" segment met before the kept data, marker included. Its colour
  // transform is needed to show the image, so the cleaned file carries it right after the new
  // header; everything else before the kept data goes.
  ByteRange adobeSegment;
  // What cleaning removes: the bytes before P - 2 less the 20 of the new header and the
  // carried Adobe segment. Set for kCleanable only.
  std::int64_t bytesRemoved = 0;
  std::int64_t fileSize = 0;
  // kNotJfif only: the APP0 segment is JFIF's, but the cleaned file would decode in other
  // colours than the source (its APP0 segment is too short for a decoder to count it and
  // the image is RGB, or the Adobe segment carried is not the one a decoder reads).
  bool coloursWouldChange = false;
  // The JFIF header was read: its version is in `header`, and the search for the kept data
  // began.
  bool jfifRead = false;
  // The read the system refused that ended the scan (kOk when none did). Reads the scan
  // makes only to look closer (an identifier, the colour signs) are not counted: a file
  // that fails them fails the walk or the copy in its turn.
  IoResult readFailure = io::kOk;
};

// Scans the file `reader` reads, which is `fileSize` bytes long.
ScanResult ScanHeader(HeaderReader& reader, std::int64_t fileSize);

// Where the texts of a scan go, and the edition that words them; whether the desktop
// edition writes its detailed texts.
struct ScanSettings {
  const EditionRules& edition;
  FileServices& files;
  Reporter& reporter;
  bool moreInfo = true;
};

// Reports a finished scan as the edition does: the JFIF version and the search, the failed
// read's "Error #" line (the editions that report failed steps), where the data was found,
// and the outcome's text. The desktop edition's "Error in file" is left without a line end
// for the corrupt-file handling that follows it.
void ReportScan(const ScanSettings& settings, const ScanResult& scan);

// A file opened and scanned: the scan's result, and for kCleanable the source, still open.
struct ScannedFile {
  ScanResult scan;
  std::unique_ptr<File> file;
};

// Opens fullName as the edition does, tells that it did, scans it and reports the scan.
ScannedFile OpenAndScan(const ScanSettings& settings, std::string_view fullName);

// Reports a file that cannot be opened, as the edition does: its own text with the error's
// low 8 bits, or the numbered error line.
void ReportCannotOpen(const ScanSettings& settings, IoResult code);

// Whether a marker met before the first quantisation table starts the data to keep: the
// frame headers SOF0-SOF15, Huffman and arithmetic-coding tables, and the restart interval.
// Dropping any of them would spoil the image.
bool StartsKeptData(std::uint8_t marker);

// Whether a segment is Adobe's APP14, by its marker and the first bytes after its length.
bool IsAdobeSegment(std::uint8_t marker, std::span<const std::uint8_t> segmentStart);

}  // namespace kavrel
