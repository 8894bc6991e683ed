// The C interface over the engine's policy planner: the plan is made by the planner the
// kavrel command uses, on bytes in memory or on a file, and carried out as it is; this unit
// only turns its result into C structures and its failures into error codes. No exception
// leaves a function of this unit.
#include "lib/kavrel.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/piece_name.h"
#include "engine/policy_plan.h"
#include "engine/product.h"
#include "lib/descriptor_io.h"
#include "lib/policy_bits.h"

struct kavrel_result {
  kavrel_report report{};
  std::string problem;
  std::vector<kavrel::PlannedSegment> planned;
  std::vector<kavrel_segment> segments;
  // The written pieces' names and notes; the C structures point into them.
  std::vector<std::string> writtenNames;
  std::vector<std::string> writtenNotes;
  std::vector<std::int64_t> writtenLengths;
  std::vector<kavrel_written_piece> written;
  std::vector<std::uint8_t> data;
  bool hasData = false;
};

namespace {

using kavrel::PolicyResult;
using kavrel::PolicyStatus;

constexpr char kEmpty[] = "";
constexpr char kOutOfMemory[] = "out of memory";

// Points the C structures at what the result holds; called once everything is in it.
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

// The error a plan's status gives, and the report's outcome for it.
kavrel_error ErrorOf(const PolicyResult& planned, bool designed) {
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

// Fills the report from the planner's result; returns the call's error.
kavrel_error Describe(const PolicyResult& planned, bool designed, kavrel_result& result) {
  const kavrel_error error = ErrorOf(planned, designed);
  kavrel_report& report = result.report;
  report.outcome = OutcomeOf(error, planned.status);
  report.bytes_before = planned.inputSize;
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
  if (planned.status == PolicyStatus::kCleanable && error == KAVREL_OK) {
    for (const kavrel::PlanPiece& piece : planned.plan.pieces) {
      if (piece.IsCopy()) continue;
      std::string name = kavrel::WrittenPieceName(piece.written);
      std::string note;
      if (name.starts_with("SOI")) {
        note = "normalised header";
      } else if (name == "APP1 Exif" && planned.orientation != 0) {
        note = "orientation " + std::to_string(planned.orientation);
      }
      result.writtenNames.push_back(std::move(name));
      result.writtenNotes.push_back(std::move(note));
      result.writtenLengths.push_back(piece.Size());
    }
  }
  return error;
}

// A result for a call that failed before anything was planned.
// Never throws: when memory runs out even for the report, it says only that.
kavrel_error Failure(kavrel_result* result, kavrel_error error, std::string problem) noexcept {
  if (result == nullptr) return error;
  result->report.outcome = KAVREL_OUTCOME_FAILED;
  result->problem = std::move(problem);
  try {
    Link(*result);
  } catch (...) {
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

// What one call does, whatever its input: plans, and cleans into memory or a descriptor.
struct Call {
  enum class Output { kNone, kMemory, kDescriptor };
  Output output = Output::kNone;
  int outputDescriptor = -1;
};

// Plans what a descriptor held and, when asked, writes the cleaned file to the output
// descriptor.
kavrel_error PlanAndClean(kavrel::lib::DescriptorInput& input, const kavrel::Policy& policy,
                          const Call& call, kavrel_result& result) {
  const PolicyResult planned = input.file ? kavrel::PlanWithPolicy(*input.file, input.size, policy)
                                          : kavrel::PlanWithPolicy(input.Bytes(), policy);
  const kavrel_error error = Describe(planned, policy.designed, result);
  if (error != KAVREL_OK || call.output == Call::Output::kNone) {
    Link(result);
    return error;
  }
  kavrel::CleaningPlan plan = planned.plan;
  if (planned.status == PolicyStatus::kAlreadyClean) {
    plan = {};
    if (input.size > 0) plan.Copy({0, input.size});
  }
  std::string failed = kavrel::lib::WritePlan(plan, input, call.outputDescriptor);
  if (!failed.empty()) {
    result.writtenNames.clear();
    result.writtenNotes.clear();
    result.writtenLengths.clear();
    result.report.bytes_after = result.report.bytes_before;
    return Failure(&result, KAVREL_ERROR_WRITE, std::move(failed));
  }
  Link(result);
  return KAVREL_OK;
}

kavrel_error OnBuffer(const void* data, size_t size, unsigned int bits, kavrel_result** out,
                      const Call& call) {
  if (out == nullptr) return KAVREL_ERROR_ARGUMENT;
  kavrel_result* result = NewResult(out);
  if (result == nullptr) return KAVREL_ERROR_NO_MEMORY;
  const std::optional<kavrel::Policy> policy = kavrel::lib::PolicyFromBits(bits);
  if (!policy) return Failure(result, KAVREL_ERROR_ARGUMENT, "unknown policy bits");
  if (data == nullptr && size > 0) return Failure(result, KAVREL_ERROR_ARGUMENT, "no data");
  if (size > static_cast<size_t>(INT64_MAX)) {
    return Failure(result, KAVREL_ERROR_TOO_LARGE, "the input is too large");
  }
  try {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The planner reads the caller's bytes where they are; only the cleaned copy is new.
    const std::span<const std::uint8_t> view(bytes, size);
    const PolicyResult planned = kavrel::PlanWithPolicy(view, *policy);
    const kavrel_error error = Describe(planned, policy->designed, *result);
    if (error != KAVREL_OK || call.output == Call::Output::kNone) {
      Link(*result);
      return error;
    }
    if (planned.status == PolicyStatus::kAlreadyClean) {
      result->data.assign(view.begin(), view.end());
    } else {
      result->data = kavrel::ApplyPlan(planned.plan, view);
    }
    result->hasData = true;
    Link(*result);
    return KAVREL_OK;
  } catch (const std::bad_alloc&) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  } catch (...) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  }
}

kavrel_error OnDescriptor(int descriptor, unsigned int bits, kavrel_result** out,
                          const Call& call) {
  if (out == nullptr) return KAVREL_ERROR_ARGUMENT;
  kavrel_result* result = NewResult(out);
  if (result == nullptr) return KAVREL_ERROR_NO_MEMORY;
  const std::optional<kavrel::Policy> policy = kavrel::lib::PolicyFromBits(bits);
  if (!policy) return Failure(result, KAVREL_ERROR_ARGUMENT, "unknown policy bits");
  try {
    kavrel::lib::DescriptorInput input;
    const kavrel::lib::ReadOutcome read = kavrel::lib::ReadDescriptor(descriptor, input);
    if (!read.ok) {
      return Failure(result, read.badDescriptor ? KAVREL_ERROR_ARGUMENT : KAVREL_ERROR_READ,
                     read.problem);
    }
    return PlanAndClean(input, *policy, call, *result);
  } catch (const std::bad_alloc&) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  } catch (...) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  }
}

}  // namespace

extern "C" {

kavrel_error kavrel_plan(const void* data, size_t size, unsigned int policy,
                         kavrel_result** result) {
  return OnBuffer(data, size, policy, result, {});
}

kavrel_error kavrel_clean(const void* data, size_t size, unsigned int policy,
                          kavrel_result** result) {
  return OnBuffer(data, size, policy, result, {Call::Output::kMemory});
}

kavrel_error kavrel_plan_fd(int input_fd, unsigned int policy, kavrel_result** result) {
  return OnDescriptor(input_fd, policy, result, {});
}

kavrel_error kavrel_clean_fd(int input_fd, int output_fd, unsigned int policy,
                             kavrel_result** result) {
  if (output_fd < 0) {
    if (result != nullptr) {
      *result = new (std::nothrow) kavrel_result();
      Failure(*result, KAVREL_ERROR_ARGUMENT, "bad output descriptor");
    }
    return KAVREL_ERROR_ARGUMENT;
  }
  return OnDescriptor(input_fd, policy, result, {Call::Output::kDescriptor, output_fd});
}

const kavrel_report* kavrel_result_report(const kavrel_result* result) {
  return result == nullptr ? nullptr : &result->report;
}

const unsigned char* kavrel_result_data(const kavrel_result* result, size_t* size) {
  const bool has = result != nullptr && result->hasData;
  if (size != nullptr) *size = has ? result->data.size() : 0;
  if (!has) return nullptr;
  // An empty cleaned file cannot be: it starts with its header. Still never a null for data.
  return result->data.empty() ? reinterpret_cast<const unsigned char*>(kEmpty)
                              : result->data.data();
}

void kavrel_result_free(kavrel_result* result) { delete result; }

kavrel_error kavrel_policy_from_kinds(const char* keep, const char* drop, unsigned int* policy) {
  if (policy == nullptr) return KAVREL_ERROR_ARGUMENT;
  unsigned int bits = KAVREL_POLICY_DEFAULT;
  if (keep != nullptr && !kavrel::lib::ApplyKindList(keep, true, bits)) {
    return KAVREL_ERROR_UNKNOWN_KIND;
  }
  if (drop != nullptr && !kavrel::lib::ApplyKindList(drop, false, bits)) {
    return KAVREL_ERROR_UNKNOWN_KIND;
  }
  *policy = bits;
  return KAVREL_OK;
}

const char* kavrel_error_text(kavrel_error error) {
  switch (error) {
    case KAVREL_OK:
      return "no error";
    case KAVREL_ERROR_NOT_JPEG:
      return "not a JPEG file";
    case KAVREL_ERROR_DAMAGED:
      return "damaged JPEG, left alone";
    case KAVREL_ERROR_NOT_CLEANABLE:
      return "the designed cut leaves it alone";
    case KAVREL_ERROR_READ:
      return "the input could not be read";
    case KAVREL_ERROR_WRITE:
      return "the output could not be written";
    case KAVREL_ERROR_NO_MEMORY:
      return "out of memory";
    case KAVREL_ERROR_TOO_LARGE:
      return "the input is too large";
    case KAVREL_ERROR_ARGUMENT:
      return "invalid argument";
    case KAVREL_ERROR_UNKNOWN_KIND:
      return "unknown kind (kinds: icc, orientation, exif, xmp, iptc, comment, trailer, "
             "thumbnail, all)";
  }
  return "unknown error";
}

const char* kavrel_version(void) { return kavrel::product::kVersion.data(); }

}  // extern "C"
