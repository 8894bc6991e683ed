// The parts of KAVREL.COM's DOS services that are plain logic: DOS dates and times, the
// error codes of the critical-error handler, what a run did to the names of a disk, and
// what a DOS name tells of its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_real/dos_date_time.h"
#include "platform/dos_real/dos_error_codes.h"
#include "platform/dos_real/dos_name_rules.h"
#include "platform/dos_real/run_names.h"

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

// The slots of the table in the test's own memory.
class VectorStore final : public RecordStore {
 public:
  explicit VectorStore(std::size_t slots) : records_(slots) {}
  std::size_t Slots() const override { return records_.size(); }
  NameRecord Load(std::size_t slot) const override { return records_.at(slot); }
  void Save(std::size_t slot, const NameRecord& record) override { records_.at(slot) = record; }

 private:
  std::vector<NameRecord> records_;
};

TEST(RunNamesTest, KeysIgnoreCaseAndTellDrivesAndExtensionsApart) {
  EXPECT_EQ(KeyOfFullName("C:\\PHOTOS\\A.JPG"), KeyOfFullName("c:\\photos\\a.jpg"));
  EXPECT_NE(KeyOfFullName("C:\\A.JPG"), KeyOfFullName("D:\\A.JPG"));
  EXPECT_NE(KeyOfFullName("C:\\A.JPG"), KeyOfFullName("C:\\A.JPE"));
}

// The steps of cleaning PHOTO.JPE and then PHOTO.JPG in place, as the engine takes them.
TEST(RunNamesTest, TheBackupOfTheRunIsKnownAndTheOtherNamesAreTheRunsOwn) {
  const NameKey jpe = KeyOfFullName("C:\\PHOTO.JPE");
  const NameKey jpg = KeyOfFullName("C:\\PHOTO.JPG");
  const NameKey temporary = KeyOfFullName("C:\\PHOTO.TMP");
  const NameKey backup = KeyOfFullName("C:\\PHOTO.BAK");
  VectorStore store(64);
  RunNames names(store);
  EXPECT_EQ(names.OriginOf(backup), NameOrigin::kNone) << "an old backup";

  names.Created(temporary);
  EXPECT_EQ(names.OriginOf(temporary), NameOrigin::kMadeByRun);
  names.Deleted(backup);
  names.Renamed(jpe, backup);
  names.Renamed(temporary, jpe);
  EXPECT_EQ(names.OriginOf(backup), NameOrigin::kBackupOfThisRun) << "the first source";
  EXPECT_EQ(names.OriginOf(jpe), NameOrigin::kMadeByRun) << "the cleaned copy";
  EXPECT_EQ(names.OriginOf(temporary), NameOrigin::kNone) << "renamed away";
  EXPECT_EQ(names.OriginOf(jpg), NameOrigin::kNone) << "the second source, untouched";

  // The second file's copy is a new file under the same temporary name.
  names.Created(temporary);
  EXPECT_EQ(names.OriginOf(temporary), NameOrigin::kMadeByRun);
  EXPECT_EQ(names.Entries(), 3u) << "the backup, the cleaned file and the new copy";
}

TEST(RunNamesTest, AFileBackUnderItsFirstNameIsAsItWas) {
  const NameKey a = KeyOfFullName("C:\\A.JPG");
  const NameKey b = KeyOfFullName("C:\\A.BAK");
  VectorStore store(16);
  RunNames names(store);
  names.Renamed(a, b);
  EXPECT_EQ(names.OriginOf(b), NameOrigin::kBackupOfThisRun);
  names.Created(a);
  EXPECT_EQ(names.OriginOf(a), NameOrigin::kMadeByRun) << "a new file under the old name";
  names.Deleted(a);
  EXPECT_EQ(names.OriginOf(a), NameOrigin::kNone);
  names.Renamed(b, a);
  EXPECT_EQ(names.OriginOf(a), NameOrigin::kNone) << "renamed back";
  EXPECT_EQ(names.OriginOf(b), NameOrigin::kNone);
  EXPECT_EQ(names.Entries(), 0u) << "nothing is left to remember";
}

// Thousands of files in one run: every backup stays known while the table has room, and a
// full table is told before it is, so the run can end between two files.
TEST(RunNamesTest, AThousandFilesFitAndAFullTableSaysSoBeforehand) {
  VectorStore store(5000);  // 4096 slots are used, 3072 of them at most
  RunNames names(store);
  EXPECT_EQ(names.Capacity(), 4096u);
  int files = 0;
  while (names.HasRoomFor(4)) {
    const std::string stem = "C:\\P" + std::to_string(10000 + files);
    names.Created(KeyOfFullName(stem + ".TMP"));
    names.Renamed(KeyOfFullName(stem + ".JPG"), KeyOfFullName(stem + ".BAK"));
    names.Renamed(KeyOfFullName(stem + ".TMP"), KeyOfFullName(stem + ".JPG"));
    ++files;
  }
  // Two live names a file, and the temporary name's slot, which a later name may take again:
  // between two and three of the 3072 slots a table of 4096 fills.
  EXPECT_GE(files, 1023);
  EXPECT_LE(files, 1536);
  for (int i = 0; i < files; ++i) {
    const std::string stem = "C:\\P" + std::to_string(10000 + i);
    ASSERT_EQ(names.OriginOf(KeyOfFullName(stem + ".BAK")), NameOrigin::kBackupOfThisRun) << i;
    ASSERT_EQ(names.OriginOf(KeyOfFullName(stem + ".JPG")), NameOrigin::kMadeByRun) << i;
    ASSERT_EQ(names.OriginOf(KeyOfFullName(stem + ".TMP")), NameOrigin::kNone) << i;
  }
  EXPECT_EQ(names.Entries(), static_cast<std::size_t>(2 * files));
}

TEST(RunNamesTest, ClearedItKnowsNoNameAndHasItsRoomBack) {
  VectorStore store(64);
  RunNames names(store);
  names.Created(KeyOfFullName("C:\\A.TMP"));
  names.Renamed(KeyOfFullName("C:\\A.JPG"), KeyOfFullName("C:\\A.BAK"));
  names.Deleted(KeyOfFullName("C:\\A.TMP"));
  names.Clear();
  EXPECT_EQ(names.OriginOf(KeyOfFullName("C:\\A.BAK")), NameOrigin::kNone);
  EXPECT_EQ(names.Entries(), 0u);
  EXPECT_TRUE(names.HasRoomFor(48)) << "three quarters of 64 slots";
  EXPECT_FALSE(names.HasRoomFor(49));
}

TEST(RunNamesTest, WithoutSlotsNothingIsKnownAndThereIsNoRoom) {
  VectorStore store(0);
  RunNames names(store);
  EXPECT_FALSE(names.HasRoomFor(1));
  names.Created(KeyOfFullName("C:\\A.TMP"));
  EXPECT_EQ(names.OriginOf(KeyOfFullName("C:\\A.TMP")), NameOrigin::kNone);
}

TEST(DosNameRulesTest, NamesDosBoxOrALongNameFileSystemMayHaveMadeUp) {
  struct Row {
    const char* path;
    bool alias;
  };
  const Row rows[] = {
      {"SUMMER~1.BAK", true},   {"C:\\PHOTOS\\IMG_2~20.TMP", true},
      {"su7e99~1.jpg", true},   {"A~1", true},
      {"SUMMER~.BAK", false},   {"SUM~MER.BAK", false},
      {"SUMMER~1X.BAK", false}, {"A.BAK", false},
      {"PHOTO.~1", false},      {"C:\\A~1\\PHOTO.BAK", false},
  };
  for (const Row& row : rows) EXPECT_EQ(MayBeInventedAlias(row.path), row.alias) << row.path;
}

TEST(DosNameRulesTest, DeviceNamesWithAnyExtensionInEitherCase) {
  for (const char* device : {"CON", "nul", "PRN", "AUX", "COM1", "com4", "LPT1", "LPT3", "NUL.JPG",
                             "con.jpeg", "C:\\PHOTOS\\AUX.JPG", "CLOCK$"}) {
    EXPECT_TRUE(IsDeviceName(device)) << device;
  }
  for (const char* file :
       {"CONS.JPG", "NULL.JPG", "COM5.JPG", "COM.JPG", "LPT4", "A.NUL", "NUL\\A.JPG", "PRN1.JPG"}) {
    EXPECT_FALSE(IsDeviceName(file)) << file;
  }
}

}  // namespace
}  // namespace kavrel
