// The C interface over the engine's policy planner, for bytes in memory: the plan is made by
// the planner the kavrel command uses and carried out as it is; this unit only turns its
// result into C structures and its failures into error codes. No exception leaves a function
// of the interface. The descriptor functions are kavrel_fd.cpp's.
#include "lib/kavrel.h"

#include <cstdint>
#include <new>
#include <optional>
#include <span>

#include "engine/policy/policy_plan.h"
#include "engine/product.h"
#include "lib/policy_bits.h"
#include "lib/result.h"

namespace {

using kavrel::PolicyResult;
using kavrel::PolicyStatus;
using kavrel::lib::Describe;
using kavrel::lib::Failure;
using kavrel::lib::Link;
using kavrel::lib::NewResult;

constexpr char kEmpty[] = "";

// Plans `size` bytes at `data` and, when `clean`, makes the cleaned copy.
kavrel_error OnBuffer(const void* data, size_t size, unsigned int bits, kavrel_result** out,
                      bool clean) {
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
    if (error != KAVREL_OK || !clean) {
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

}  // namespace

extern "C" {

kavrel_error kavrel_plan(const void* data, size_t size, unsigned int policy,
                         kavrel_result** result) {
  return OnBuffer(data, size, policy, result, /*clean=*/false);
}

kavrel_error kavrel_clean(const void* data, size_t size, unsigned int policy,
                          kavrel_result** result) {
  return OnBuffer(data, size, policy, result, /*clean=*/true);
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
