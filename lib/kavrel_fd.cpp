// The C interface on file descriptors: what a descriptor holds is made readable for the
// planner (descriptor_io: a regular file where it lies, a stream read to its end and kept in
// memory or a temporary file), planned, and written to the output descriptor.
#include <new>
#include <optional>
#include <string>

#include "engine/policy/policy_plan.h"
#include "lib/descriptor_io.h"
#include "lib/kavrel.h"
#include "lib/policy_bits.h"
#include "lib/result.h"

namespace {

using kavrel::PolicyResult;
using kavrel::PolicyStatus;
using kavrel::lib::Describe;
using kavrel::lib::Failure;
using kavrel::lib::Link;
using kavrel::lib::NewResult;

constexpr int kNoOutput = -1;

// Plans what a descriptor held and, unless `output` is kNoOutput, writes the cleaned file
// there.
kavrel_error PlanAndClean(kavrel::lib::DescriptorInput& input, const kavrel::Policy& policy,
                          int output, kavrel_result& result) {
  const PolicyResult planned = input.file ? kavrel::PlanWithPolicy(*input.file, input.size, policy)
                                          : kavrel::PlanWithPolicy(input.Bytes(), policy);
  const kavrel_error error = Describe(planned, policy.designed, result);
  // A file another program wrote to meanwhile was planned from bytes that are not all its
  // own any more: the plan says nothing sound about it.
  if (!kavrel::lib::UnchangedSinceRead(input)) {
    return Failure(&result, KAVREL_ERROR_READ, "the input changed while it was read; left alone");
  }
  if (error != KAVREL_OK || output == kNoOutput) {
    Link(result);
    return error;
  }
  kavrel::CleaningPlan plan = planned.plan;
  if (planned.status == PolicyStatus::kAlreadyClean) {
    plan = {};
    if (input.size > 0) plan.Copy({0, input.size});
  }
  std::string failed = kavrel::lib::WritePlan(plan, input, output);
  // A big file is copied from the disk as it is written: should it have changed on the way,
  // the output holds bytes the plan never saw, and must not be taken for a cleaned copy.
  kavrel_error code = KAVREL_ERROR_WRITE;
  if (failed.empty() && !kavrel::lib::UnchangedSinceRead(input)) {
    failed = "the input changed while it was cleaned; discard the output";
    code = KAVREL_ERROR_READ;
  }
  if (!failed.empty()) {
    result.writtenNames.clear();
    result.writtenNotes.clear();
    result.writtenLengths.clear();
    result.report.bytes_after = result.report.bytes_before;
    return Failure(&result, code, std::move(failed));
  }
  Link(result);
  return KAVREL_OK;
}

kavrel_error OnDescriptor(int descriptor, unsigned int bits, kavrel_result** out, int output) {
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
    if (output != kNoOutput && kavrel::lib::SameFileAsInput(input, output)) {
      return Failure(result, KAVREL_ERROR_ARGUMENT,
                     "the output is the input's own file: a cleaned copy must go to another file");
    }
    return PlanAndClean(input, *policy, output, *result);
  } catch (const std::bad_alloc&) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  } catch (...) {
    return Failure(result, KAVREL_ERROR_NO_MEMORY, "out of memory");
  }
}

}  // namespace

extern "C" {

kavrel_error kavrel_plan_fd(int input_fd, unsigned int policy, kavrel_result** result) {
  return OnDescriptor(input_fd, policy, result, kNoOutput);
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
  return OnDescriptor(input_fd, policy, result, output_fd);
}

}  // extern "C"
