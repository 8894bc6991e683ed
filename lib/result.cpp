/*
 * Turns the planner's result into the report that C callers read, and keeps the storage behind it.
 * A call starts with NewResult, Describe copies in the plan's findings, and Link then sets the
 * report's pointers; Failure takes over when a call goes wrong and links by itself. The pointers
 * lead into the result's own strings and vectors, so Link has to come after the last change to
 * those.
 */
#include "lib/result.h"

#include <new>

namespace kavrel::lib {

namespace {

// Static text, so the report can name the shortage without allocating.
constexpr char kOutOfMemory[] = "out of memory";

// The error a plan's status gives, and the report's outcome for it.
kavrel_error ErrorOf(const PolicyResult& planned, bool designed) {
  // A failed read outranks the status, whatever the planner made of the bytes it got.
  if (planned.code != kavrel::io::kOk) return KAVREL_ERROR_READ;
  switch (planned.status) {
    case PolicyStatus::kCleanable:
    case PolicyStatus::kAlreadyClean:
      return KAVREL_OK;
    case PolicyStatus::kNotJpeg:
      return KAVREL_ERROR_NOT_JPEG;
    case PolicyStatus::kBroken:
      return designed ? KAVREL_ERROR_NOT_CLEANABLE : KAVREL_ERROR_DAMAGED;
  }
  return KAVREL_ERROR_DAMAGED;
}

kavrel_outcome OutcomeOf(kavrel_error error, PolicyStatus status) {
  switch (error) {
    case KAVREL_OK:
      return status == PolicyStatus::kCleanable ? KAVREL_OUTCOME_CLEANED
                                                : KAVREL_OUTCOME_ALREADY_CLEAN;
    case KAVREL_ERROR_NOT_JPEG:
      return KAVREL_OUTCOME_NOT_JPEG;
    case KAVREL_ERROR_DAMAGED:
      return KAVREL_OUTCOME_DAMAGED;
    case KAVREL_ERROR_NOT_CLEANABLE:
      return KAVREL_OUTCOME_NOT_CLEANABLE;
    default:
      return KAVREL_OUTCOME_FAILED;
  }
}

}  // namespace

// Builds both arrays anew, so it can run again after the storage has changed. Until it runs, a new
// report's `problem` is null.
void Link(kavrel_result& result) {
  result.segments.clear();
  result.segments.reserve(result.planned.size());
  for (const kavrel::PlannedSegment& segment : result.planned) {
    result.segments.push_back({segment.offset, segment.length, segment.name.c_str(),
                               kavrel::SegmentKindName(segment.kind).data(), segment.kept ? 1 : 0});
  }
  result.written.clear();
  for (std::size_t i = 0; i < result.writtenNames.size(); ++i) {
    result.written.push_back(
        {result.writtenLengths[i], result.writtenNames[i].c_str(), result.writtenNotes[i].c_str()});
  }
  kavrel_report& report = result.report;
  report.problem = result.problem.c_str();
  report.segment_count = result.segments.size();
  report.segments = result.segments.empty() ? nullptr : result.segments.data();
  report.written_count = result.written.size();
  report.written = result.written.empty() ? nullptr : result.written.data();
}

kavrel_error Describe(const PolicyResult& planned, bool designed, kavrel_result& result) {
  const kavrel_error error = ErrorOf(planned, designed);
  kavrel_report& report = result.report;
  report.outcome = OutcomeOf(error, planned.status);
  report.bytes_before = planned.inputSize;
  // Nothing is cleaned on an error, so the size stays that of the input.
  report.bytes_after = error == KAVREL_OK ? planned.outputSize : planned.inputSize;
  report.orientation = planned.orientation;
  result.planned = planned.segments;
  switch (error) {
    case KAVREL_OK:
      break;
    case KAVREL_ERROR_NOT_JPEG:
      result.problem = "not a JPEG file";
      break;
    case KAVREL_ERROR_READ:
      result.problem = "the input could not be read";
      break;
    default:
      result.problem = planned.problem;
  }
  // An already clean input is handed on as it is, so no piece counts as written anew.
  if (planned.status == PolicyStatus::kCleanable && error == KAVREL_OK) {
    for (const kavrel::PlanPiece& piece : planned.plan.pieces) {
      if (piece.IsCopy()) continue;
      std::string note;
      if (piece.kind == kavrel::SegmentKind::kJfif) {
        note = "normalised header";
      } else if (piece.kind == kavrel::SegmentKind::kExif && planned.orientation != 0) {
        note = "orientation " + std::to_string(planned.orientation);
      }
      result.writtenNames.push_back(piece.name);
      result.writtenNotes.push_back(std::move(note));
      result.writtenLengths.push_back(piece.Size());
    }
  }
  return error;
}

// Replaces the outcome Describe may have set but keeps the segments and sizes it stored, so the
// caller still sees what was found. The code returned can differ from `error`: it becomes
// KAVREL_ERROR_NO_MEMORY when linking throws.
kavrel_error Failure(kavrel_result* result, kavrel_error error, std::string problem) noexcept {
  if (result == nullptr) return error;
  result->report.outcome = KAVREL_OUTCOME_FAILED;
  result->problem = std::move(problem);
  try {
    Link(*result);
  } catch (...) {
    // Clearing allocates nothing, so this path cannot run out of memory in turn; the report ends
    // with no segments and no written pieces, while its sizes stay.
    result->planned.clear();
    result->segments.clear();
    result->writtenNames.clear();
    result->writtenNotes.clear();
    result->writtenLengths.clear();
    result->written.clear();
    result->report.segment_count = 0;
    result->report.segments = nullptr;
    result->report.written_count = 0;
    result->report.written = nullptr;
    result->report.problem = kOutOfMemory;
    return KAVREL_ERROR_NO_MEMORY;
  }
  return error;
}

kavrel_result* NewResult(kavrel_result** out) {
  *out = new (std::nothrow) kavrel_result();
  return *out;
}

}  // namespace kavrel::lib
