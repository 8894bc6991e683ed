/*
 * Cleans or dry-runs a single JPEG through the libkavrel C interface, with standard input or
 * standard output at one or both ends. Options are first tested for stream use, then for
 * combinations that cannot work, and only then run. A run turns the policy into flag bits, hands
 * descriptors to the library, and converts the returned report into the FileReport that the shared
 * text and JSON formatters take. In a cleaning, standard output belongs to the image, so messages
 * go to standard error.
 */
#include "cli/stream_clean.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/file_report.h"
#include "cli/run.h"
#include "lib/kavrel.h"

namespace kavrel::cli {

namespace {

// Loops because write may take only part of the bytes: if 4 of 10 go out, the next call offers the
// remaining 6. An interrupted call is repeated; any other error, or a write of zero bytes, ends
// the loop and the rest is dropped without word to the caller.
void WriteTo(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// The designed cut is returned alone, whatever keep flags are set beside it. Otherwise the bits
// add up: icc and comment give KAVREL_KEEP_ICC | KAVREL_KEEP_COMMENT, and no flag gives 0.
unsigned int PolicyBits(const Policy& policy) {
  if (policy.designed) return KAVREL_DESIGNED_CUT;
  unsigned int bits = 0;
  const std::pair<bool, unsigned int> kinds[] = {
      {policy.icc, KAVREL_KEEP_ICC},         {policy.orientation, KAVREL_KEEP_ORIENTATION},
      {policy.exif, KAVREL_KEEP_EXIF},       {policy.xmp, KAVREL_KEEP_XMP},
      {policy.iptc, KAVREL_KEEP_IPTC},       {policy.comment, KAVREL_KEEP_COMMENT},
      {policy.trailer, KAVREL_KEEP_TRAILER}, {policy.thumbnail, KAVREL_KEEP_THUMBNAIL},
  };
  for (const auto& [kept, bit] : kinds) {
    if (kept) bits |= bit;
  }
  return bits;
}

// Inverts SegmentKindName by trying each value from 0 to kPadding, so the enumerators must be
// contiguous and kPadding the last; a kind placed after it would come back as kOtherApp, as an
// unknown name does.
SegmentKind KindNamed(std::string_view name) {
  for (int kind = 0; kind <= static_cast<int>(SegmentKind::kPadding); ++kind) {
    if (SegmentKindName(static_cast<SegmentKind>(kind)) == name) {
      return static_cast<SegmentKind>(kind);
    }
  }
  return SegmentKind::kOtherApp;
}

// The library's report as kavrel's own, for the text and JSON forms every file gets.
FileReport ReportOf(const kavrel_report& report, kavrel_error error, std::string path,
                    bool dryRun) {
  FileReport file;
  file.path = std::move(path);
  file.bytesBefore = report.bytes_before;
  file.bytesAfter = report.bytes_after;
  for (std::size_t i = 0; i < report.segment_count; ++i) {
    const kavrel_segment& segment = report.segments[i];
    file.segments.push_back(
        {segment.offset, segment.length, segment.name, KindNamed(segment.kind), segment.kept != 0});
  }
  for (std::size_t i = 0; i < report.written_count; ++i) {
    const kavrel_written_piece& piece = report.written[i];
    file.written.push_back({piece.name, piece.length, piece.note});
  }
  switch (report.outcome) {
    case KAVREL_OUTCOME_CLEANED:
      file.outcome = dryRun ? Outcome::kWouldClean : Outcome::kCleaned;
      break;
    case KAVREL_OUTCOME_ALREADY_CLEAN:
      file.outcome = Outcome::kAlreadyClean;
      break;
    case KAVREL_OUTCOME_NOT_JPEG:
      file.outcome = Outcome::kNotJpeg;
      file.message = "not a JPEG file";
      break;
    case KAVREL_OUTCOME_DAMAGED:
      file.outcome = Outcome::kDamaged;
      file.message = std::string("damaged JPEG, left alone: ") + report.problem;
      break;
    case KAVREL_OUTCOME_NOT_CLEANABLE:
      file.outcome = Outcome::kNotCleanable;
      file.message = std::string("the designed cut leaves it alone: ") + report.problem;
      break;
    case KAVREL_OUTCOME_FAILED:
      file.outcome = Outcome::kFailed;
      // The report's own text wins; the general text for the error code fills in only when that is
      // empty.
      file.message = *report.problem != '\0' ? report.problem : kavrel_error_text(error);
      break;
  }
  // With a problem no cleaned result counts, so the sizes are made equal and the written pieces
  // dropped; otherwise the report would show a saving that did not happen.
  if (file.Problem()) {
    file.written.clear();
    file.bytesAfter = file.bytesBefore;
  }
  return file;
}

bool ReadsStandardInput(const Options& options) {
  return options.paths.size() == 1 && options.paths.front() == kStandardStream;
}

}  // namespace

bool UsesStandardStreams(const Options& options) {
  if (options.outputFolder == kStandardStream) return true;
  for (const std::string& path : options.paths) {
    if (path == kStandardStream) return true;
  }
  return false;
}

// The first conflict found is the one reported.
std::string StreamUsageError(const Options& options) {
  const bool toOutput = options.outputFolder == kStandardStream;
  // The wording relies on UsesStandardStreams having returned true: without -o -, one of these
  // several paths must then be "-".
  if (!toOutput && options.paths.size() > 1) {
    return "'-' (standard input) cannot be cleaned together with other files";
  }
  if (toOutput && options.paths.size() != 1) {
    return "-o - (standard output) takes exactly one file";
  }
  if (options.recursive) return "-r does not go with standard input or output";
  if (options.backupSuffix) return "--backup does not go with standard input or output";
  if (options.verify) return "--verify does not go with standard input or output";
  return {};
}

// Needs at least one path, since front() is read unchecked; an empty StreamUsageError on a command
// line that uses the streams ensures it.
int RunStreamClean(const Options& options) {
  const bool fromInput = ReadsStandardInput(options);
  const std::string shown = fromInput ? kStandardStream : options.paths.front();
  int input = STDIN_FILENO;
  if (!fromInput) {
    input = ::open(shown.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
      FileReport failed;
      failed.path = shown;
      failed.message = std::string("cannot open the file: ") + std::strerror(errno);
      WriteTo(STDERR_FILENO, ErrorLine(failed));
      return kExitSomeNotCleaned;
    }
  }

  const unsigned int policy = PolicyBits(options.policy);
  kavrel_result* result = nullptr;
  const kavrel_error error = options.dryRun
                                 ? kavrel_plan_fd(input, policy, &result)
                                 : kavrel_clean_fd(input, STDOUT_FILENO, policy, &result);
  // Only a descriptor opened here is closed; standard input stays open.
  if (!fromInput) ::close(input);
  // Without a result there is no report to convert, so the error code alone supplies the message.
  if (result == nullptr) {
    WriteTo(STDERR_FILENO, "kavrel: " + ShownName(shown) + ": " + kavrel_error_text(error) + "\n");
    return kExitSomeNotCleaned;
  }
  const FileReport report = ReportOf(*kavrel_result_report(result), error, shown, options.dryRun);
  // The library's report is read through the result, so it is freed only after the conversion.
  kavrel_result_free(result);

  // A dry run reports on standard output as for files; a cleaning has the image there, so
  // its JSON object goes to standard error, and a text report says nothing unless it failed.
  WriteTo(STDERR_FILENO, ErrorLine(report));
  if (options.dryRun) {
    RunTotals totals;
    totals.Count(report);
    const std::string summary = SummaryLine(totals, /*dryRun=*/true);
    if (options.json) {
      WriteTo(STDOUT_FILENO, JsonReport(report));
      // The summary is kept off standard output here, leaving the JSON object alone there for a
      // program to parse.
      WriteTo(STDERR_FILENO, summary);
    } else {
      WriteTo(STDOUT_FILENO, TextReport(report, /*listSegments=*/true) + summary);
    }
  } else if (options.json) {
    WriteTo(STDERR_FILENO, JsonReport(report));
  }
  return report.Problem() ? kExitSomeNotCleaned : kExitAllClean;
}

}  // namespace kavrel::cli
