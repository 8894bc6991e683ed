// kavrel_fuzz_seeds DIR: writes the reliability and policy fixtures into DIR, one file each,
// as the fuzzer's seed corpus. DIR is created when missing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/posix/process_start.h"
#include "tests/reliability/fixture_set.h"
#include "tests/reliability/policy_fixtures.h"

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  if (argc != 2) {
    std::fputs("usage: kavrel_fuzz_seeds DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  // A folder that already exists is no error here, so the program can be run again on the same
  // DIR.
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "kavrel_fuzz_seeds: cannot create %s: %s\n", argv[1],
                 error.message().c_str());
    return 1;
  }
  int written = 0;
  std::vector<kavrel::reliability::Fixture> fixtures = kavrel::reliability::ReliabilityFixtures();
  // The policy fixtures are moved behind the reliability ones, so one loop writes both sets.
  for (kavrel::reliability::Fixture& fixture : kavrel::reliability::PolicyFixtures()) {
    fixtures.push_back(std::move(fixture));
  }
  for (const kavrel::reliability::Fixture& fixture : fixtures) {
    // The fixture's name becomes the file name. A file of that name is emptied first, so of two
    // fixtures with equal names the later one's bytes remain while both are counted.
    std::ofstream out(folder / (fixture.name + ".jpg"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fixture.bytes.data()),
              static_cast<std::streamsize>(fixture.bytes.size()));
    // One test covers opening and writing, since a stream that failed to open also fails the
    // write. The first failure ends the run and leaves the earlier seeds in place.
    if (!out) {
      std::fprintf(stderr, "kavrel_fuzz_seeds: cannot write %s\n", fixture.name.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("kavrel_fuzz_seeds: wrote %d seed(s) to %s\n", written, argv[1]);
  return 0;
}
