#include "tests/console/transcript_blocks.h"

namespace kavrel::testing {

Transcript Concat(Transcript first, const Transcript& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes FileKeptAt(int keptAt) {
  return JpegBuilder()
      .StartOfImage()
      .App0Jfif()
      .Segment(0xE1, static_cast<std::size_t>(keptAt - 24))
      .Dqt()
      .Sof0()
      .Dht()
      .Sos()
      .ScanData(500)
      .EndOfImage()
      .Get();
}

Transcript CleanedBlock(const std::string& name, int keptAt) {
  return {"",
          "Opening file " + name + "...OK",
          "Checking header...JFIF v1.1",
          "Searching for JPEG data...Found at " + std::to_string(keptAt),
          "Cleaning JPEG...Cleaned " + std::to_string(keptAt - 20) + " bytes."};
}

Transcript AlreadyCleanBlock(const std::string& name) {
  return {"",
          "Opening file " + name + "...OK",
          "Checking header...JFIF v1.1",
          "Searching for JPEG data...Found at 20",
          "JPEG already clean, nothing to do"};
}

Transcript Summary(int processed, int cleaned, int errors, std::int64_t bytes) {
  return {"",
          "Processed " + std::to_string(processed) + " file(s), " + std::to_string(cleaned) +
              " of them cleaned, " + std::to_string(errors) + " error(s).",
          "Cleaned total of " + std::to_string(bytes) + " byte(s)."};
}

}  // namespace kavrel::testing
