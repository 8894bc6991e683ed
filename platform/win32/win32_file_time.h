// Moments as Win32 keeps them: a FILETIME counts 100-nanosecond ticks since 1601-01-01
// 00:00:00 UTC. Plain arithmetic, so it is tested on every host.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/file_services.h"

namespace kavrel::win32 {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kNanosecondsPerTick = 100;
// Seconds from 1601-01-01 to 1970-01-01, both UTC.
inline constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;

// Every tick count is a moment after 1601; the fraction keeps its 100-nanosecond steps.
constexpr FileTime FileTimeFromTicks(std::uint64_t ticks) {
  const auto perSecond = static_cast<std::uint64_t>(kTicksPerSecond);
  return {static_cast<std::int64_t>(ticks / perSecond) - kSecondsBefore1970,
          static_cast<std::int32_t>((ticks % perSecond) * kNanosecondsPerTick)};
}

// The ticks of a moment, cut to the 100-nanosecond step below it. None for a moment before
// 1601 or one whose count would reach 2^63, which SetFileTime refuses.
constexpr std::optional<std::uint64_t> TicksFromFileTime(FileTime time) {
  constexpr std::int64_t kSecondsLimit = std::numeric_limits<std::int64_t>::max() / kTicksPerSecond;
  if (time.nanoseconds < 0 || time.nanoseconds >= 1'000'000'000) return std::nullopt;
  if (time.seconds < -kSecondsBefore1970) return std::nullopt;
  if (time.seconds >= kSecondsLimit - kSecondsBefore1970) return std::nullopt;
  const std::int64_t since1601 = time.seconds + kSecondsBefore1970;
  return static_cast<std::uint64_t>(since1601 * kTicksPerSecond +
                                    time.nanoseconds / kNanosecondsPerTick);
}

}  // namespace kavrel::win32
