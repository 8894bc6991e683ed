// kavrel_gen: writes the project's sample folders.
//
//   kavrel_gen demo DIR          the demo folder: a handful of photos, one of each kind
//   kavrel_gen bench DIR COUNT   COUNT camera photos of about 440 KB for the benchmarks
//
// DIR is created when missing. Prints one line on success; on failure a message on standard
// error and exit code 1 (2 for a wrong command line).
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "gen/photo_generator.h"
#include "platform/posix/process_start.h"

namespace {

constexpr int kMaxBenchCount = 1000000;

int Usage() {
  std::fputs(
      "usage: kavrel_gen demo DIR\n"
      "       kavrel_gen bench DIR COUNT\n",
      stderr);
  return 2;
}

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

int Report(const kavrel::gen::FolderResult& result, std::string_view what,
           std::string_view folder) {
  if (!result.ok()) {
    std::fprintf(stderr, "kavrel_gen: %s\n", result.error.c_str());
    return 1;
  }
  std::printf("kavrel_gen: wrote %d %.*s file(s), %s, to %.*s\n", result.files,
              static_cast<int>(what.size()), what.data(), Megabytes(result.bytes).c_str(),
              static_cast<int>(folder.size()), folder.data());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  const std::string_view folder = argv[2];

  if (command == "demo" && argc == 3) {
    return Report(kavrel::gen::WriteDemoFolder(std::string(folder)), "demo", folder);
  }
  if (command == "bench" && argc == 4) {
    const std::string_view countText = argv[3];
    int count = 0;
    const auto [end, error] =
        std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (error != std::errc() || end != countText.data() + countText.size() || count < 1 ||
        count > kMaxBenchCount) {
      std::fprintf(stderr, "kavrel_gen: COUNT must be a number from 1 to %d, not '%.*s'\n",
                   kMaxBenchCount, static_cast<int>(countText.size()), countText.data());
      return 2;
    }
    return Report(kavrel::gen::WriteBenchFolder(std::string(folder), count), "benchmark", folder);
  }
  return Usage();
}
