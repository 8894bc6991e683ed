/*
 * Builds the JPEG files and the expected output lines for console tests, so that a file and its
 * transcript come from the same offset. Blocks open with their own empty line, which lets a run be
 * put together by plain concatenation: banner, search line, blocks, summary. The failure folder
 * and its expected blocks are two lists kept in step by hand: a change to one file there needs the
 * same change in its lines.
 */
#include "tests/console/transcript_blocks.h"

#include "tests/support/temp_folder.h"

namespace kavrel::testing {

Transcript Concat(Transcript first, const Transcript& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// StartOfImage and the JFIF segment fill bytes 0 to 19, and the 0xE1 segment adds 4 bytes of
// marker and length to its payload. With 1254 the payload is 1230, and Dqt lands at 20 + 4 + 1230
// = 1254. Below 24 the cast would wrap to a huge size.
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
  return {"", "Opening file " + name + "...OK", "Checking header...JFIF v1.1",
          "Searching for JPEG data...Found at " + std::to_string(keptAt),
          "Cleaning JPEG...Cleaned " + std::to_string(keptAt - 20) + " bytes."};
}

Transcript AlreadyCleanBlock(const std::string& name) {
  return {"", "Opening file " + name + "...OK", "Checking header...JFIF v1.1",
          "Searching for JPEG data...Found at 20", "JPEG already clean, nothing to do"};
}

Transcript Summary(int processed, int cleaned, int errors, std::int64_t bytes) {
  return {"",
          "Processed " + std::to_string(processed) + " file(s), " + std::to_string(cleaned) +
              " of them cleaned, " + std::to_string(errors) + " error(s).",
          "Cleaned total of " + std::to_string(bytes) + " byte(s)."};
}

Transcript KavrelDosBanner() {
  return {"KAVREL - Kavrel v1.9/DOS",
          "Copyright (C) the Kavrel contributors. Free to use and to pass on.", ""};
}

Transcript KavrelDosUsage() {
  return {"USAGE: KAVREL.EXE <filespec>", "",
          "<filespec> can be single file (e.g. test.jpg) or file mask (e.g *.jpg)", ""};
}

Transcript KavrelDosBatch(const std::string& mask, const std::vector<Transcript>& blocks,
                          const Transcript& summary) {
  // The search line is a transcript of one string, so the same Concat joins it on.
  Transcript lines = Concat(KavrelDosBanner(), {"Locating file(s) " + mask + "...OK"});
  for (const Transcript& block : blocks) lines = Concat(lines, block);
  return Concat(lines, summary);
}

void WriteOneFileOfEachFailure(const std::filesystem::path& folder) {
  WriteFile(folder / "a.jpg", CleanJpeg());
  WriteFile(folder / "b.jpg", CleanJpeg());
  // The file must be written first, as a read-only one would refuse its content.
  MakeReadOnly(folder / "b.jpg");
  WriteFile(folder / "c.jpg", Bytes{'G', 'I', 'F'});
  WriteFile(folder / "d.jpg", JpegBuilder().StartOfImage().App0Jfif().Get());
  WriteFile(folder / "e.jpg", JpegBuilder().StartOfImage().Segment(0xE1, 10).Get());
  WriteFile(folder / "f.jpg", Bytes{});
}

Transcript KavrelDosFailureBlocks() {
  // B.JPG fails while being opened, so its block has no header line.
  return {"",
          "Opening file B.JPG...Error #5: Access denied.",  //
          "",
          "Opening file C.JPG...OK",
          "Checking header...Unknown",  //
          "",
          "Opening file D.JPG...OK",
          "Checking header...JFIF v1.1",
          "Searching for JPEG data...Error in file",  //
          "",
          "Opening file E.JPG...OK",
          "Checking header...Not found",  //
          "",
          "Opening file F.JPG...OK",
          "Checking header...Unknown"};
}

}  // namespace kavrel::testing
