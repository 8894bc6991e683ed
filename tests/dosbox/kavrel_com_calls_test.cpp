// KAVREL.COM's DOS calls, written down by INT21LOG.COM in DOSBox: what the program asks DOS
// to do where DOSBox does not show the result on disk (the date and time set on the cleaned
// file), and the calls the DOS edition is made of (the search record set before every
// search call, attribute 39, the copy in blocks of 65528 bytes, the end through 4Ch with 0).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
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

struct Call {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t axOut = 0, cxOut = 0, dxOut = 0, flags = 0;
  int Function() const { return ax >> 8; }
  bool Failed() const { return (flags & 1) != 0; }
};

struct CallLog {
  std::vector<Call> calls;  // KAVREL.COM's, from its start to its 4Ch
  std::optional<int> returnCode;
};

// The log's lines: "AX BX CX DX > AX CX DX FLAGS" in hex, then "exit NNNN". The tool's own
// calls (4Bh before the program, 25h after it) are left out.
CallLog Parse(const std::string& text) {
  CallLog log;
  std::istringstream lines(text);
  bool started = false;
  bool ended = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "exit") {
      std::string code;
      words >> code;
      log.returnCode = std::stoi(code, nullptr, 16);
      continue;
    }
    Call call;
    std::string arrow, value;
    call.ax = static_cast<std::uint16_t>(std::stoul(first, nullptr, 16));
    for (std::uint16_t* field : {&call.bx, &call.cx, &call.dx}) {
      words >> value;
      *field = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
    }
    words >> arrow;
    for (std::uint16_t* field : {&call.axOut, &call.cxOut, &call.dxOut, &call.flags}) {
      words >> value;
      *field = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
    }
    if (!started) {
      started = call.Function() == 0x4B;  // the tool starting the program
      continue;
    }
    if (ended) continue;
    log.calls.push_back(call);
    ended = call.Function() == 0x4C;
  }
  return log;
}

// The index of the first call at or after `from` that `matches`; calls.size() when none.
template <typename Matches>
std::size_t Find(const std::vector<Call>& calls, Matches matches, std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (matches(calls[i])) return i;
  }
  return calls.size();
}

std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hours, int minutes, int seconds) {
  return static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}

class KavrelComCallsTest : public testing::KavrelComFixture {
 protected:
  void SetUp() override { StartSession({KAVREL_INT21LOG_PROGRAM}); }

  CallLog Run(const std::string& tail) {
    const testing::DosBoxRun run =
        session_->Run(folder_.Path(), "E:\\INT21LOG.COM E:\\CALLS.TXT E:\\KAVREL.COM " + tail);
    EXPECT_EQ(run.failure, "");
    output_ = run.output;
    std::ifstream in(session_->OnDriveE("CALLS.TXT"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    CallLog log = Parse(text.str());
    EXPECT_FALSE(log.calls.empty()) << "no calls written down:\n" << text.str();
    return log;
  }

  std::string output_;
};

// The source's date and time, read with 57h from the open source before the copy, are set
// with 57h on the cleaned copy after its last write and before it is closed: the date of an
// odd second travels as the even second before it.
TEST_F(KavrelComCallsTest, TheCleanedFileGetsTheSourcesDateAndTime) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  testing::SetModificationTime(folder_ / "a.jpg", 1685622897);  // 2023-06-01 12:34:57 UTC
  const CallLog log = Run("a.jpg");
  ASSERT_EQ(output_, testing::Lines({"KAVREL - Kavrel v1.9/DOS",
                                     "Copyright (C) the Kavrel contributors. Free to use and to "
                                     "pass on.",
                                     "", "Locating file(s) a.jpg...OK", "",
                                     "Opening file A.JPG...OK", "Checking header...JFIF v1.1",
                                     "Searching for JPEG data...Found at 1254",
                                     "Cleaning JPEG...Cleaned 1234 bytes.", "",
                                     "Processed 1 file(s), 1 of them cleaned, 0 error(s).",
                                     "Cleaned total of 1234 byte(s)."}));
  const std::vector<Call>& calls = log.calls;

  const std::size_t open = Find(calls, [](const Call& c) { return c.ax == 0x3D02; });
  ASSERT_LT(open, calls.size()) << "the source is opened for reading and writing";
  ASSERT_FALSE(calls[open].Failed());
  const std::uint16_t source = calls[open].axOut;
  const std::size_t create = Find(
      calls, [](const Call& c) { return c.ax == 0x5B00; }, open);
  ASSERT_LT(create, calls.size()) << "the copy is made as a new file";
  ASSERT_FALSE(calls[create].Failed());
  const std::uint16_t copy = calls[create].axOut;

  const std::size_t read = Find(
      calls, [&](const Call& c) { return c.ax == 0x5700 && c.bx == source; }, create);
  ASSERT_LT(read, calls.size()) << "the date is read from the open source";
  EXPECT_FALSE(calls[read].Failed());
  EXPECT_EQ(calls[read].dxOut, DosDate(2023, 6, 1));
  EXPECT_EQ(calls[read].cxOut, DosTime(12, 34, 56));
  const std::size_t firstCopyRead = Find(
      calls, [&](const Call& c) { return c.Function() == 0x3F && c.bx == source; }, create);
  EXPECT_LT(read, firstCopyRead) << "before the copy";

  const std::size_t set =
      Find(calls, [&](const Call& c) { return c.ax == 0x5701 && c.bx == copy; });
  ASSERT_LT(set, calls.size()) << "the date is set on the copy";
  EXPECT_EQ(calls[set].dx, DosDate(2023, 6, 1));
  EXPECT_EQ(calls[set].cx, DosTime(12, 34, 56));
  EXPECT_FALSE(calls[set].Failed());
  const std::size_t close =
      Find(calls, [&](const Call& c) { return c.ax == 0x3E00 && c.bx == copy; });
  ASSERT_LT(close, calls.size());
  EXPECT_LT(set, close) << "set before the copy is closed";
  for (std::size_t i = set; i < close; ++i) {
    EXPECT_FALSE(calls[i].Function() == 0x40 && calls[i].bx == copy) << "a write after the date";
  }
}

TEST_F(KavrelComCallsTest, SearchesUseTheirRecordAndAttribute39AndTheProgramEndsWithZero) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt());
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  const CallLog log = Run("*.jpg");
  const std::vector<Call>& calls = log.calls;

  int searches = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const int function = calls[i].Function();
    if (function != 0x4E && function != 0x4F) continue;
    ++searches;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(calls[i - 1].ax, 0x1A00) << "the search record is set before call " << i;
    if (function == 0x4E) {
      EXPECT_EQ(calls[i].cx, 39);
    }
  }
  EXPECT_EQ(searches, 4) << "find first for the backups of an unfinished cleaning (none), then "
                            "find first, find next, and the find next that ends the matches";
  const std::size_t last =
      Find(calls, [](const Call& c) { return c.Function() == 0x4F && c.Failed(); });
  ASSERT_LT(last, calls.size());
  EXPECT_EQ(calls[last].axOut, 18) << "no more files";

  for (const Call& call : calls) {
    if (call.Function() == 0x40 && call.bx <= 2) {
      EXPECT_EQ(call.bx, 1) << "output on handle 1";
    }
  }
  ASSERT_EQ(calls.back().Function(), 0x4C);
  EXPECT_EQ(calls.back().ax & 0xFF, 0) << "4Ch with return code 0";
  EXPECT_EQ(log.returnCode, 0);
}

// The kept data moves in blocks of 65528 bytes through the transfer segment, each block one
// read of the source and one write of the copy, and arrives whole.
TEST_F(KavrelComCallsTest, TheCopyMovesBlocksOf65528Bytes) {
  const testing::Bytes photo = testing::JpegBuilder()
                                   .StartOfImage()
                                   .App0Jfif()
                                   .Segment(0xE1, 1000)
                                   .Dqt()
                                   .Sof0()
                                   .Dht()
                                   .Sos()
                                   .ScanData(150000)
                                   .EndOfImage()
                                   .Get();
  testing::WriteFile(folder_ / "big.jpg", photo);
  const std::size_t keptFrom = 2 + 18 + 1004;
  const CallLog log = Run("big.jpg");
  EXPECT_EQ(testing::ReadFile(folder_ / "BIG.JPG"), testing::ExpectedCleaned(photo, keptFrom));

  const std::vector<Call>& calls = log.calls;
  const std::size_t create = Find(calls, [](const Call& c) { return c.ax == 0x5B00; });
  ASSERT_LT(create, calls.size());
  const std::uint16_t copy = calls[create].axOut;
  std::vector<std::uint16_t> reads;
  std::vector<std::uint16_t> writes;
  for (std::size_t i = create; i < calls.size(); ++i) {
    // A size is checked by one byte read past the end (a file DOS holds no size for).
    if (calls[i].Function() == 0x3F && calls[i].cx != 1) reads.push_back(calls[i].cx);
    if (calls[i].Function() == 0x40 && calls[i].bx == copy) writes.push_back(calls[i].cx);
  }
  const std::size_t kept = photo.size() - keptFrom;
  EXPECT_EQ(reads,
            (std::vector<std::uint16_t>{65528, 65528, static_cast<std::uint16_t>(kept - 131056)}));
  EXPECT_EQ(writes, (std::vector<std::uint16_t>{20, 65528, 65528,
                                                static_cast<std::uint16_t>(kept - 131056)}))
      << "the header, then each block as it was read";
}

}  // namespace
}  // namespace kavrel
