// The fuzz target: every input is one file's bytes. It goes through the header scan and the
// cleaning of every edition on in-memory file services, and through cleaning by policy under
// several policies and the designed cut; everything the reliability tests check of a file is
// checked of it. A difference stops the fuzzer like a crash does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/reliability/clean_harness.h"
#include "tests/reliability/policy_harness.h"

namespace {

void StopOnProblems(const kavrel::reliability::HarnessReport& report) {
  if (report.ok()) return;
  std::fputs(kavrel::reliability::Describe(report).c_str(), stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  StopOnProblems(kavrel::reliability::CheckEveryEdition(file));
  StopOnProblems(kavrel::reliability::CheckEveryPolicy(file));
  return 0;
}
