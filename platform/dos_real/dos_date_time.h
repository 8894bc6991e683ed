// File dates and times as DOS keeps them: a date word and a time word in local time, with
// a resolution of 2 seconds, from 1980 to 2107.
//
// DOS knows no time zone, so KAVREL.COM takes the local date and time as they stand: a
// FileTime here counts the seconds from 1970-01-01 00:00:00 of the local calendar. Read and
// set again, a file time is unchanged, whatever zone the machine's clock is in.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/file_services.h"

namespace kavrel {

struct DosDateTime {
  std::uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// None for a date or time that names no moment (month 0, February 30, 25 o'clock, ...).
std::optional<FileTime> FromDosDateTime(DosDateTime stamp);

// None for a moment before 1980 or after 2107, which the format cannot hold. An odd second
// is rounded down.
std::optional<DosDateTime> ToDosDateTime(FileTime time);

}  // namespace kavrel
