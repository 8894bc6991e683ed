// The fuzz target: every input is one file's bytes. It goes through the header scan and the
// cleaning of every edition on in-memory file services, and everything the reliability
// tests check of a file is checked of it; a difference stops the fuzzer like a crash does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/reliability/clean_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kavrel::reliability::HarnessReport report =
      kavrel::reliability::CheckEveryEdition(std::span(data, size));
  if (!report.ok()) {
    std::fputs(kavrel::reliability::Describe(report).c_str(), stderr);
    std::abort();
  }
  return 0;
}
