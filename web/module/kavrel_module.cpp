// The WebAssembly module's entry points: the cleaning of one file held in the module's memory,
// by the same planner and the same report as the kavrel command. JavaScript (kavrel.js) puts
// the file's bytes into memory, calls KavrelPlan, and reads the result through the accessors
// below: the report as kavrel's JSON line, and the cleaned file as a list of pieces (bytes the
// plan writes, or stretches of the source to copy), which JavaScript puts together from the
// bytes it already holds.
//
// The module runs on one thread: one result lives at a time, until the next plan or
// KavrelRelease.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_report.h"
#include "cli/options.h"
#include "engine/policy/policy_plan.h"

namespace {

struct ModuleResult {
  std::string error;  // a wrong option: what is wrong, in kavrel's words
  std::string json;   // the report, one line without its newline
  std::string text;   // the report as kavrel -n prints it, a line per segment; empty for a
                      // file left alone
  kavrel::CleaningPlan plan;
};

ModuleResult& Result() {
  static ModuleResult result;
  return result;
}

// The options kavrel would take, one a line ("--keep=exif\n--drop=icc\n"), read by kavrel's
// own command-line reader so that a policy means here what it means there.
kavrel::cli::CommandLine ReadOptions(std::string_view lines) {
  std::vector<std::string> arguments;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    if (!line.empty()) arguments.emplace_back(line);
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
  arguments.emplace_back("--");
  arguments.emplace_back("photo.jpg");  // the reader wants a file to name
  return kavrel::cli::ParseCommandLine(arguments);
}

}  // namespace

extern "C" {

// Plans the cleaning of the `size` bytes at `bytes` by the policy `options` names, and keeps
// the result for the accessors. `name` is the file's name in the report. With `dryRun` the
// report is kavrel -n's ("would-clean"), otherwise that of a file cleaned ("cleaned").
// Returns 0, or 1 for options kavrel would refuse (KavrelError says why).
int KavrelPlan(const std::uint8_t* bytes, std::size_t size, const char* options, const char* name,
               int dryRun) {
  ModuleResult& result = Result();
  result = {};
  const kavrel::cli::CommandLine line = ReadOptions(options);
  if (line.action != kavrel::cli::Action::kClean) {
    result.error = line.action == kavrel::cli::Action::kUsageError
                       ? line.error
                       : "the options name a policy, not --help or --version";
    return 1;
  }
  const kavrel::Policy& policy = line.options.policy;
  const kavrel::PolicyResult planned = kavrel::PlanWithPolicy({bytes, size}, policy);
  kavrel::cli::FileReport report = kavrel::cli::PlannedReport(planned, policy);
  report.path = name;
  if (report.outcome == kavrel::cli::Outcome::kWouldClean && dryRun == 0) {
    report.outcome = kavrel::cli::Outcome::kCleaned;
  }
  result.text = kavrel::cli::TextReport(report, true);
  result.json = kavrel::cli::JsonReport(report);
  if (!result.json.empty() && result.json.back() == '\n') result.json.pop_back();
  if (planned.status == kavrel::PolicyStatus::kCleanable) result.plan = planned.plan;
  return 0;
}

const char* KavrelError() { return Result().error.c_str(); }
const char* KavrelReport() { return Result().json.data(); }
std::size_t KavrelReportLength() { return Result().json.size(); }
const char* KavrelText() { return Result().text.data(); }
std::size_t KavrelTextLength() { return Result().text.size(); }

// The cleaned file's pieces; none when the plan writes nothing (a file already clean, or
// left alone). A piece is a copy when its data is null: `offset` and `length` say which
// stretch of the source; otherwise it is `length` bytes at KavrelPieceData.
std::size_t KavrelPieceCount() { return Result().plan.pieces.size(); }
const std::uint8_t* KavrelPieceData(std::size_t index) {
  const kavrel::PlanPiece& piece = Result().plan.pieces.at(index);
  return piece.IsCopy() ? nullptr : piece.written.data();
}
// Offsets and lengths as doubles: exact up to 2^53, and JavaScript's own numbers.
double KavrelPieceOffset(std::size_t index) {
  return static_cast<double>(Result().plan.pieces.at(index).copied.offset);
}
double KavrelPieceLength(std::size_t index) {
  return static_cast<double>(Result().plan.pieces.at(index).Size());
}

void KavrelRelease() { Result() = {}; }

void* KavrelAllocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void KavrelFree(void* block) { std::free(block); }

}  // extern "C"
