// What kavrel says about one file, and about the whole run: the record the cleaning of a file
// returns, and its forms on standard output (lines of text, or one JSON object), on standard
// error (a problem), and the summary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/policy/policy_plan.h"

namespace kavrel::cli {

enum class Outcome {
  kCleaned,       // the cleaned file is in place
  kWouldClean,    // a dry run: the file would be cleaned
  kAlreadyClean,  // nothing to remove (with -o the file is copied as it is)
  kNotJpeg,       // no JPEG at all
  kDamaged,       // the marker chain is broken: left alone
  kNotCleanable,  // --designed: a file kavrel32's cut leaves alone (no JFIF header, ...)
  kHardLinked,    // the file has other names: left alone without --break-hardlinks
  kFailed,        // the system refused a step: left alone
};

// A piece of the cleaned file that the plan writes rather than copies.
struct WrittenPiece {
  std::string name;  // "SOI, APP0 JFIF", "APP1 Exif", ...
  std::int64_t length = 0;
  std::string note;  // what it is: "normalised header", "orientation 6"
};

struct FileReport {
  std::string path;    // as the user named it, or as the folder walk made it
  std::string output;  // -o: where the cleaned file went
  std::string backup;  // --backup: the original's name now
  Outcome outcome = Outcome::kFailed;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = 0;
  std::vector<PlannedSegment> segments;
  std::vector<WrittenPiece> written;
  std::string message;  // for a problem: what is wrong, without the name
  std::string note;     // kWouldClean: what the user should know of the plan, or empty

  bool Problem() const {
    return outcome != Outcome::kCleaned && outcome != Outcome::kWouldClean &&
           outcome != Outcome::kAlreadyClean;
  }
};

// What a plan says of a file before anything is written: its segments, sizes and, for a file
// to clean, the pieces written (outcome kWouldClean); for one left alone the outcome and the
// message (kNotJpeg, kDamaged or, by the designed cut, kNotCleanable); kAlreadyClean. The
// read's own failure (`planned.code`) is the caller's to report.
FileReport PlannedReport(const PolicyResult& planned, const Policy& policy);

// A name as the text report shows it: bytes as they are (UTF-8 or not), control characters
// as \n, \t or \xHH, so that one file never takes more than its own line.
std::string ShownName(std::string_view name);

// The lines standard output gets for a file in the text report; nothing for a problem.
// `listSegments` adds a line per segment (the dry run's view).
std::string TextReport(const FileReport& report, bool listSegments);
// The line standard error gets for a problem ("kavrel: NAME: message"); empty otherwise.
std::string ErrorLine(const FileReport& report);
// One JSON object on one line. A name that is not valid UTF-8 shows with U+FFFD in place of
// each invalid byte, and its exact bytes in base64 in a field named after it ("path_base64").
std::string JsonReport(const FileReport& report);

// A JSON string literal for `text`, quotes included.
std::string JsonString(std::string_view text);
bool IsValidUtf8(std::string_view text);
std::string Base64(std::string_view bytes);

struct RunTotals {
  std::int64_t files = 0;
  std::int64_t cleaned = 0;  // or, in a dry run, would be
  std::int64_t alreadyClean = 0;
  std::int64_t problems = 0;
  std::int64_t bytesRemoved = 0;  // or would be

  void Count(const FileReport& report);
};

// "kavrel: 12 files: 10 cleaned, 1 already clean, 1 not cleaned; 183204 bytes removed"
std::string SummaryLine(const RunTotals& totals, bool dryRun);

}  // namespace kavrel::cli
