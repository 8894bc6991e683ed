// Moments in Win32's FILETIME count (100-nanosecond ticks since 1601, UTC) and back.
#include "platform/win32/win32_file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kavrel {
namespace {

using win32::FileTimeFromTicks;
using win32::TicksFromFileTime;

struct TimeRow {
  const char* what;
  std::uint64_t ticks;
  FileTime time;
};

TEST(Win32FileTime, KnownMoments) {
  // The count starts 11,644,473,600 seconds before 1970, and at 10,000,000 ticks a second that is
  // the 116,444,736,000,000,000 of the second row. Nanoseconds count forward from the second even
  // before 1970, so half a second before it is {-1, 500'000'000}, 5,000,000 ticks less.
  const TimeRow rows[] = {
      {"the start of the count", 0, {-11'644'473'600, 0}},
      {"1970-01-01 00:00:00", 116'444'736'000'000'000, {0, 0}},
      {"one tick later", 116'444'736'000'000'001, {0, 100}},
      {"2000-01-01 00:00:00", 125'911'584'000'000'000, {946'684'800, 0}},
      {"2038-01-19 03:14:08, past 32-bit seconds", 137'919'572'480'000'000, {2'147'483'648, 0}},
      {"1969-12-31 23:59:59.5", 116'444'735'995'000'000, {-1, 500'000'000}},
  };
  for (const TimeRow& row : rows) {
    EXPECT_EQ(FileTimeFromTicks(row.ticks), row.time) << row.what;
    EXPECT_EQ(TicksFromFileTime(row.time), row.ticks) << row.what;
  }
}

TEST(Win32FileTime, FractionsBelowATickAreCut) {
  // 199 ns holds one whole tick of 100 ns, and the other 99 ns are dropped, not rounded up.
  EXPECT_EQ(TicksFromFileTime({0, 199}), 116'444'736'000'000'001u);
  EXPECT_EQ(TicksFromFileTime({0, 999'999'999}), 116'444'736'009'999'999u);
}

TEST(Win32FileTime, MomentsOutsideTheCountHaveNoTicks) {
  EXPECT_EQ(TicksFromFileTime({-11'644'473'600, 0}), 0u);
  // This is one nanosecond before the count starts, so it must be refused rather than cut to tick
  // 0.
  EXPECT_EQ(TicksFromFileTime({-11'644'473'601, 999'999'999}), std::nullopt) << "before 1601";
  EXPECT_EQ(TicksFromFileTime({0, -1}), std::nullopt);
  EXPECT_EQ(TicksFromFileTime({0, 1'000'000'000}), std::nullopt);
  // Turned into ticks, this many seconds would overflow 64 bits.
  EXPECT_EQ(TicksFromFileTime({std::numeric_limits<std::int64_t>::max(), 0}), std::nullopt);

  // The last second whose every tick stays below 2^63, which SetFileTime takes.
  const std::int64_t lastSecond = 922'337'203'684 - 11'644'473'600;
  const auto latest = TicksFromFileTime({lastSecond, 999'999'999});
  ASSERT_TRUE(latest.has_value());
  EXPECT_LT(*latest, std::uint64_t{1} << 63);
  EXPECT_EQ(FileTimeFromTicks(*latest), (FileTime{lastSecond, 999'999'900}));
  EXPECT_EQ(TicksFromFileTime({lastSecond + 1, 0}), std::nullopt);
}

TEST(Win32FileTime, EveryTickCountIsAMoment) {
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  // 2^64 - 1 ticks are 1,844,674,407,370 seconds and 9,551,615 ticks, which make 955,161,500 ns.
  EXPECT_EQ(FileTimeFromTicks(largest),
            (FileTime{1'844'674'407'370 - 11'644'473'600, 955'161'500}));
}

}  // namespace
}  // namespace kavrel
