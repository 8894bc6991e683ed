#include "platform/dos_real/dos_date_time.h"

namespace kavrel {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar; years from 1970.
std::int64_t DaysFromEpoch(int year, int month, int day) {
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

}  // namespace

std::optional<FileTime> FromDosDateTime(DosDateTime stamp) {
  const int year = kFirstYear + (stamp.date >> 9);
  const int month = (stamp.date >> 5) & 0x0F;
  const int day = stamp.date & 0x1F;
  const int hours = stamp.time >> 11;
  const int minutes = (stamp.time >> 5) & 0x3F;
  const int seconds = (stamp.time & 0x1F) * 2;
  // The month is tested first because DaysInMonth indexes its table with month - 1, and the four
  // bits can hold 0 or 13 to 15.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  const std::int64_t days = DaysFromEpoch(year, month, day);
  return FileTime{days * kSecondsPerDay + hours * 3600 + minutes * 60 + seconds, 0};
}

std::optional<DosDateTime> ToDosDateTime(FileTime time) {
  if (time.seconds < 0) return std::nullopt;
  std::int64_t days = time.seconds / kSecondsPerDay;
  const auto secondOfDay = static_cast<int>(time.seconds % kSecondsPerDay);
  int year = 1970;
  // Day 365 leaves 0 days in 1971. The length is worked out again after ++year, so it belongs to
  // the year now being tested.
  for (int length = 365; days >= length; length = IsLeapYear(year) ? 366 : 365) {
    days -= length;
    ++year;
  }
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  int month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  const auto day = static_cast<int>(days) + 1;
  DosDateTime stamp;
  // The year check above keeps the offset within 0 to 127, which fits its seven bits; 1980-01-01
  // packs to 33.
  stamp.date = static_cast<std::uint16_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  stamp.time = static_cast<std::uint16_t>(
      ((secondOfDay / 3600) << 11) | (((secondOfDay / 60) % 60) << 5) | ((secondOfDay % 60) / 2));
  return stamp;
}

}  // namespace kavrel
