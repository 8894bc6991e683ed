// What a call of the C interface hands back: the report's C structures and the storage they
// point into, made from the planner's result; shared by the buffer and descriptor functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/policy/policy_plan.h"
#include "lib/kavrel.h"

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

namespace kavrel::lib {

// A new, empty result in *out (null when memory ran out).
kavrel_result* NewResult(kavrel_result** out);

// Fills the report from the planner's result; returns the call's error.
kavrel_error Describe(const PolicyResult& planned, bool designed, kavrel_result& result);

// Points the C structures at what the result holds; called once everything is in it.
void Link(kavrel_result& result);

// Makes `result` (when not null) the report of a call that failed with `error`. Never
// throws: when memory runs out even for the report, it says only that.
kavrel_error Failure(kavrel_result* result, kavrel_error error, std::string problem) noexcept;

}  // namespace kavrel::lib
