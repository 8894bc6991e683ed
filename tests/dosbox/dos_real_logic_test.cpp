// The parts of KAVREL.COM's DOS services that are plain logic: DOS dates and times, the
// error codes of the critical-error handler, and file identities that follow renames.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "platform/dos_real/dos_date_time.h"
#include "platform/dos_real/dos_error_codes.h"
#include "platform/dos_real/name_identities.h"

namespace kavrel {
namespace {

DosDateTime Stamp(int year, int month, int day, int hours, int minutes, int seconds) {
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2))};
}

TEST(DosDateTimeTest, KnownMoments) {
  const struct {
    DosDateTime stamp;
    std::int64_t seconds;
  } rows[] = {
      {Stamp(1980, 1, 1, 0, 0, 0), 315532800},        // the first moment DOS can hold
      {Stamp(2023, 6, 1, 12, 34, 56), 1685622896},    // an ordinary day
      {Stamp(2000, 2, 29, 23, 59, 58), 951868798},    // a leap day in a century year
      {Stamp(2107, 12, 31, 23, 59, 58), 4354819198},  // the last
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(FromDosDateTime(row.stamp), (FileTime{row.seconds, 0}));
    EXPECT_EQ(ToDosDateTime({row.seconds, 0}), row.stamp);
    // An odd second is rounded down to the even one before it.
    EXPECT_EQ(ToDosDateTime({row.seconds + 1, 0}), row.stamp);
  }
}

TEST(DosDateTimeTest, MomentsOutsideTheFormatAreRefused) {
  EXPECT_EQ(ToDosDateTime({315532799, 0}), std::nullopt) << "1979-12-31 23:59:59";
  EXPECT_EQ(ToDosDateTime({4354819200, 0}), std::nullopt) << "2108-01-01 00:00:00";
  EXPECT_EQ(ToDosDateTime({-1, 0}), std::nullopt);
}

TEST(DosDateTimeTest, StampsThatNameNoMomentAreRefused) {
  const DosDateTime rows[] = {
      Stamp(2023, 0, 1, 0, 0, 0),  Stamp(2023, 13, 1, 0, 0, 0),
      Stamp(2023, 1, 0, 0, 0, 0),  Stamp(2023, 2, 29, 0, 0, 0),
      Stamp(2023, 4, 31, 0, 0, 0), Stamp(2023, 1, 1, 24, 0, 0),
      Stamp(2023, 1, 1, 0, 60, 0), {Stamp(2023, 1, 1, 0, 0, 0).date, 30},  // 60 seconds
  };
  for (const DosDateTime& stamp : rows) {
    EXPECT_EQ(FromDosDateTime(stamp), std::nullopt) << stamp.date << " " << stamp.time;
  }
}

// Every valid date and a spread of times come back as they went in: a file's date read
// with 57h and set again on the cleaned copy is the same date.
TEST(DosDateTimeTest, EveryDateSurvivesTheRoundTrip) {
  int checked = 0;
  for (int year = 1980; year <= 2107; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        const DosDateTime stamp =
            Stamp(year, month, day, (day * 7) % 24, (day * 13) % 60, day * 2 % 60);
        const std::optional<FileTime> time = FromDosDateTime(stamp);
        if (!time) continue;  // the 31st of a short month
        ASSERT_EQ(ToDosDateTime(*time), stamp) << year << "-" << month << "-" << day;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 46751) << "the days from 1980-01-01 to 2107-12-31";
}

TEST(DosErrorCodesTest, CriticalErrorsAreReportedInTheirRanges) {
  const struct {
    std::uint16_t dosError;
    std::optional<std::uint8_t> critical;
    IoResult fileLayer;
    IoResult service;
  } rows[] = {
      {83, 0, 150, 19},            // write-protected disk
      {83, 2, 152, 21},            // drive not ready
      {83, 4, 154, 23},            // CRC error
      {83, 12, 162, 31},           // general failure
      {83, std::nullopt, 83, 83},  // "fail" without a report is reported as it is
      {5, std::nullopt, 5, 5},
      {2, 0, 2, 2},  // a report left from elsewhere does not change another error
      {18, std::nullopt, 18, 18},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dosError);
    EXPECT_EQ(FileLayerError(row.dosError, row.critical), row.fileLayer);
    EXPECT_EQ(ServiceError(row.dosError, row.critical), row.service);
  }
}

TEST(NameIdentitiesTest, KeysIgnoreCaseAndKnowTheDrive) {
  EXPECT_EQ(KeyOfFullName("C:\\PHOTOS\\A.JPG"), KeyOfFullName("c:\\photos\\a.jpg"));
  EXPECT_EQ(KeyOfFullName("C:\\PHOTOS\\A.JPG").drive, 3);
  EXPECT_EQ(KeyOfFullName("A.JPG").drive, 0);
  EXPECT_NE(KeyOfFullName("C:\\A.JPG").hash, KeyOfFullName("D:\\A.JPG").hash);
  EXPECT_NE(KeyOfFullName("C:\\A.JPG").hash, KeyOfFullName("C:\\A.JPE").hash);
}

// The steps of cleaning PHOTO.JPE and then PHOTO.JPG in place, as the engine takes them.
TEST(NameIdentitiesTest, ARenameTakesTheIdentityAlong) {
  const NameKey jpe = KeyOfFullName("C:\\PHOTO.JPE");
  const NameKey jpg = KeyOfFullName("C:\\PHOTO.JPG");
  const NameKey temporary = KeyOfFullName("C:\\PHOTO.TMP");
  const NameKey backup = KeyOfFullName("C:\\PHOTO.BAK");
  NameIdentities identities;

  const FileIdentity firstSource = identities.Of(jpe);
  const FileIdentity secondSource = identities.Of(jpg);
  const FileIdentity oldBackup = identities.Of(backup);
  EXPECT_NE(firstSource, secondSource);
  EXPECT_NE(firstSource, oldBackup);

  identities.Created(temporary);
  const FileIdentity copy = identities.Of(temporary);
  EXPECT_NE(copy, firstSource);
  EXPECT_NE(copy, oldBackup);
  identities.Deleted(backup);
  identities.Renamed(jpe, backup);
  identities.Renamed(temporary, jpe);
  EXPECT_EQ(identities.Of(backup), firstSource) << "the backup is the first source";
  EXPECT_EQ(identities.Of(jpe), copy) << "the cleaned copy took the source's name";
  EXPECT_EQ(identities.Of(jpg), secondSource);

  // The second file's copy is a new file under the same temporary name.
  identities.Created(temporary);
  EXPECT_NE(identities.Of(temporary), copy);
  EXPECT_NE(identities.Of(temporary), firstSource);

  // Every name stands for a file of its own.
  const std::set<FileIdentity> all = {identities.Of(backup), identities.Of(jpe), identities.Of(jpg),
                                      identities.Of(temporary)};
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(identities.Entries(), 3u) << "the backup, the cleaned file and the new copy";
}

TEST(NameIdentitiesTest, ANameEmptiedAndFilledAgainStandsForTheNewFile) {
  const NameKey a = KeyOfFullName("C:\\A.JPG");
  const NameKey b = KeyOfFullName("C:\\B.JPG");
  NameIdentities identities;
  const FileIdentity original = identities.Of(a);
  identities.Renamed(a, b);
  EXPECT_EQ(identities.Of(b), original);
  identities.Created(a);
  EXPECT_NE(identities.Of(a), original) << "a new file under the old name";
  identities.Deleted(a);
  identities.Renamed(b, a);
  EXPECT_EQ(identities.Of(a), original) << "renamed back";
  EXPECT_EQ(identities.Entries(), 0u) << "nothing is left to remember";
}

}  // namespace
}  // namespace kavrel
