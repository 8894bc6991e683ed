// The batch's texts: percentage, elapsed time, file label, title and summary lines, and the
// completion of a log's file name.
#include "gui/processing/batch_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kavrel {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct PercentCase {
  std::int64_t done;
  std::int64_t total;
  std::string text;
};

TEST(PercentText, RoundsHalfToEven) {
  const PercentCase cases[] = {
      {1, 8, "12%"},                                                // 12.5: down to the even 12
      {3, 8, "38%"},                                                // 37.5: up to the even 38
      {5, 8, "62%"},                                                // 62.5
      {7, 8, "88%"},                                                // 87.5
      {1, 3, "33%"},                                                // 33.33
      {2, 3, "67%"},                                                // 66.67
      {1, 200, "0%"},                                               // 0.5: down to 0
      {3, 200, "2%"},                                               // 1.5: up to 2
      {1, 1, "100%"},     {8, 8, "100%"}, {99999, 100000, "100%"},  // 99.999
      {199, 200, "100%"},                                           // 99.5: up to the even 100
      {197, 200, "98%"},                                            // 98.5: down to 98
      {0, 5, "0%"},
  };
  for (const PercentCase& c : cases) {
    EXPECT_EQ(PercentText(c.done, c.total), c.text) << c.done << " of " << c.total;
  }
}

TEST(PercentText, IsEmptyWithoutFiles) { EXPECT_EQ(PercentText(0, 0), ""); }

struct ElapsedCase {
  nanoseconds elapsed;
  std::string text;
};

TEST(ElapsedText, ShowsHoursMinutesAndSecondsBelowOneDay) {
  const ElapsedCase cases[] = {
      {0s, "0:00:00"},
      {7s, "0:00:07"},
      {999ms, "0:00:00"},  // whole seconds, not rounded up
      {7s + 999ms, "0:00:07"},
      {59s, "0:00:59"},
      {60s, "0:01:00"},
      {83min, "1:23:00"},
      {10h + 5min + 9s, "10:05:09"},
      {23h + 59min + 59s, "23:59:59"},
      {24h, "0:00:00"},  // only the part below 24 hours
      {25h + 2min + 3s, "1:02:03"},
      {-5s, "0:00:00"},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(ElapsedText(c.elapsed), c.text) << c.elapsed.count() << " ns";
  }
}

TEST(ElapsedText, ABatchOverMidnightShowsItsTrueDuration) {
  // The dialog measures from the batch's start, never from the time of day: 23:59:50 to
  // 00:00:10 the next day is 20 seconds.
  const sys_seconds start = sys_days{2024y / March / 9} + 23h + 59min + 50s;
  const sys_seconds now = sys_days{2024y / March / 10} + 10s;
  EXPECT_EQ(ElapsedText(now - start), "0:00:20");
  const sys_seconds later = sys_days{2024y / March / 10} + 1h + 2min + 10s;
  EXPECT_EQ(ElapsedText(later - start), "1:02:20");
}

TEST(FileLabelText, ShowsNameAndExtensionWithoutTheFolder) {
  EXPECT_EQ(FileLabelText("/photos/2023/IMG_0001.jpg"), "IMG_0001.jpg");
  EXPECT_EQ(FileLabelText("/photos/a.b.JPEG"), "a.b.JPEG");
  EXPECT_EQ(FileLabelText("/photos.old/holiday.jfif"), "holiday.jfif");
  EXPECT_EQ(FileLabelText("relative.jpg"), "relative.jpg");
}

TEST(SummaryLines, ReadAsTheLogWritesThem) {
  EXPECT_EQ(TitleLine("Kavrel 95 v1.9"), "KAVREL95 - Kavrel 95 v1.9");
  EXPECT_EQ(ProcessedLine(12, CleanTotals{9, 2, 123456}),
            "Processed 12 file(s), 9 of them cleaned, 2 error(s).");
  EXPECT_EQ(ProcessedLine(0, CleanTotals{}), "Processed 0 file(s), 0 of them cleaned, 0 error(s).");
  // 64-bit counters, plain decimal without separators.
  EXPECT_EQ(CleanedTotalLine(5000000000, "1:23:00"),
            "Cleaned total of 5000000000 byte(s) in 1:23:00.");
  EXPECT_EQ(CleanedTotalLine(0, "0:00:00"), "Cleaned total of 0 byte(s) in 0:00:00.");
}

struct NameCase {
  std::string chosen;
  std::string saved;
};

TEST(CompletedLogName, AddsLogToANameWithoutAnExtension) {
  const NameCase cases[] = {
      {"report", "report.log"},
      {"report.", "report.log"},
      {"report.txt", "report.txt"},
      {"report.log", "report.log"},
      {"/home/user/logs/report", "/home/user/logs/report.log"},
      {"/home/user/logs/report.", "/home/user/logs/report.log"},
      {"/home/user/logs/report.TXT", "/home/user/logs/report.TXT"},
      {"/home/user/logs.d/report", "/home/user/logs.d/report.log"},  // dots in folders do not count
      {"/home/user/batch.2024.txt", "/home/user/batch.2024.txt"},
      {"/home/user/.log", "/home/user/.log"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(CompletedLogName(c.chosen), c.saved) << c.chosen;
}

}  // namespace
}  // namespace kavrel
