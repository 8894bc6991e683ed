// The long cases of KAVREL.COM in DOSBox, with a time limit of their own: thousands of
// photos in one run (the run keeps what it did to each name in memory DOS has free, outside
// the program's own segment, so one run cleans them all; DOSBox takes minutes over a folder
// that large), and Ctrl-C at every call of a run (a DOSBox start for each).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/console/transcript_blocks.h"
#include "tests/dosbox/kavrel_com_fixture.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

using testing::Bytes;
using testing::CleanedBlock;
using testing::FileKeptAt;
using testing::KavrelDosBatch;
using testing::Lines;
using testing::Summary;

constexpr int kKeptAt = 1254;
constexpr const char* kStoppedByBreak =
    "Stopped by Ctrl-C. Run KAVREL again for the files not yet processed.";

// A photo of its own: the byte at 100 lies in its APP1 segment, which cleaning removes.
Bytes Photo(int number) {
  Bytes photo = FileKeptAt(kKeptAt);
  photo[100] = static_cast<std::uint8_t>(number);
  return photo;
}

class KavrelComLongRunTest : public testing::KavrelComFixture {
 protected:
  void SetUp() override { StartSession({KAVREL_INT21LOG_PROGRAM}); }

  // The return code INT21LOG.COM wrote down for the program it ran, from its log's last
  // line ("exit 0001").
  int ProgramsReturnCode() {
    std::ifstream in(session_->OnDriveE("CALLS.TXT"), std::ios::binary);
    std::string last;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("exit ")) last = line.substr(5);
    }
    return last.empty() ? -1 : std::stoi(last, nullptr, 16);
  }
};

// 3,000 photos in one run, with the memory DOSBox leaves a program (some 450 KB beside
// KAVREL.COM): every one is cleaned, with its backup, and the summary counts them all.
TEST_F(KavrelComLongRunTest, ThreeThousandPhotosInOneRun) {
#ifdef KAVREL_SANITIZER_BUILD
  GTEST_SKIP() << "KAVREL.COM is the same program in the plain build, which runs this case "
                  "(ten minutes in DOSBox); the sanitizers do not reach into DOSBox";
#endif
  constexpr int kPhotos = 3000;
  const Bytes photo = FileKeptAt();
  for (int i = 0; i < kPhotos; ++i) {
    testing::WriteFile(folder_ / ("P" + std::to_string(10000 + i) + ".JPG"), photo);
  }
  // DOSBox reads a host folder again after every rename: a run over 3,000 photos (6,000
  // names at its end) takes some ten minutes.
  session_->SetLongestRun(std::chrono::seconds(1100));
  const testing::DosBoxRun run = session_->Run(folder_.Path(), "E:\\KAVREL.COM *.JPG");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.returnCode, 0);
  EXPECT_TRUE(run.output.ends_with(Lines(Summary(kPhotos, kPhotos, 0, kPhotos * 1234))))
      << run.output.substr(run.output.size() > 400 ? run.output.size() - 400 : 0);
  int cleaned = 0;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string stem = "P" + std::to_string(10000 + i);
    if (testing::ReadFile(folder_ / (stem + ".JPG")) == testing::ExpectedCleaned(photo, kKeptAt) &&
        testing::ReadFile(folder_ / (stem + ".BAK")) == photo) {
      ++cleaned;
    }
  }
  EXPECT_EQ(cleaned, kPhotos);
  std::cout << "[ figures  ] " << kPhotos << " photos in one run: " << cleaned
            << " cleaned, 0 lost\n";
}

// A user presses Ctrl-C at each call of a run over two photos, one call a run: the photo
// being cleaned is finished, the run ends there with its summary and a line saying so, and
// return code 1; no photo is without its name, and no copy is left over.
TEST_F(KavrelComLongRunTest, CtrlCAtAnyCallEndsTheRunAtTheNextFile) {
  const Bytes first = Photo(1);
  const Bytes second = Photo(2);
  auto prepare = [&] {
    for (const std::string& name : testing::ListFolder(folder_.Path())) fs::remove(folder_ / name);
    testing::WriteFile(folder_ / "a.jpg", first);
    testing::WriteFile(folder_ / "b.jpg", second);
  };
  const std::string whole = Lines(KavrelDosBatch(
      "*.jpg", {CleanedBlock("A.JPG"), CleanedBlock("B.JPG")}, Summary(2, 2, 0, 2468)));
  const std::string firstOnly =
      Lines(KavrelDosBatch("*.jpg", {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))) +
      kStoppedByBreak + "\r\n";

  // How many calls a whole run makes, and where the second file begins (its open).
  prepare();
  const testing::DosBoxRun plain =
      session_->Run(folder_.Path(), "E:\\INT21LOG.COM E:\\CALLS.TXT E:\\KAVREL.COM *.jpg");
  ASSERT_EQ(plain.output, whole);
  std::ifstream in(session_->OnDriveE("CALLS.TXT"), std::ios::binary);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  ASSERT_GT(calls.size(), 40u);
  // The log's first line is the tool's own 4Bh; the program's n-th call is line n.
  std::size_t secondOpen = 0;
  int opens = 0;
  for (std::size_t n = 1; n < calls.size(); ++n) {
    if (calls[n].starts_with("3D02") && ++opens == 2) secondOpen = n;
  }
  ASSERT_GT(secondOpen, 0u);

  // Every call up to the second file's open and a few after it; from there on, a break can
  // only come after the last file began, so every third call is enough.
  int stoppedAfterTheFirst = 0;
  int runs = 0;
  for (std::size_t n = 1; n < calls.size() - 1; n += n < secondOpen + 4 ? 1 : 3) {
    prepare();
    ++runs;
    const testing::DosBoxRun run =
        session_->Run(folder_.Path(), "E:\\INT21LOG.COM /B" + std::to_string(n) +
                                          " E:\\CALLS.TXT E:\\KAVREL.COM *.jpg");
    ASSERT_EQ(run.failure, "") << "break at call " << n;
    const std::vector<std::string> names = testing::ListFolder(folder_.Path());
    if (run.output == firstOnly) {
      ++stoppedAfterTheFirst;
      EXPECT_EQ(ProgramsReturnCode(), 1) << "break at call " << n;
      EXPECT_EQ(names, (std::vector<std::string>{"A.BAK", "A.JPG", "b.jpg"})) << n;
      EXPECT_EQ(testing::ReadFile(folder_ / "b.jpg"), second) << n;
    } else {
      // A break before the program's handler is there, or after the last file began.
      EXPECT_EQ(run.output, whole) << "break at call " << n << ": " << calls[n];
      EXPECT_EQ(ProgramsReturnCode(), 0) << "break at call " << n;
      EXPECT_EQ(names, (std::vector<std::string>{"A.BAK", "A.JPG", "B.BAK", "B.JPG"})) << n;
      EXPECT_TRUE(n < 4 || n >= secondOpen - 2) << "break at call " << n << " was not seen";
    }
    EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), first) << n;
    EXPECT_EQ(testing::ReadFile(folder_ / "A.JPG"), testing::ExpectedCleaned(first, kKeptAt)) << n;
  }
  EXPECT_GT(stoppedAfterTheFirst, 30) << "every call of the first file's cleaning";
  std::cout << "[ figures  ] " << calls.size() - 1 << " calls, " << runs << " runs with a break, "
            << stoppedAfterTheFirst << " of them ended after the first photo, 0 photos lost\n";
}

}  // namespace
}  // namespace kavrel
