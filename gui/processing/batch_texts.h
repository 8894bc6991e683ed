// The texts a batch shows and writes, as plain functions: the percentage, the elapsed time,
// the file label, the log's title and summary lines, and the completion of a log's name.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/clean_options.h"

namespace kavrel {

// done / total x 100, rounded to the nearest integer with ties to the even one, then "%":
// 1 of 8 gives "12%", 3 of 8 "38%", 2 of 3 "67%". Empty when total is not positive (a batch
// without paths never shows a percentage).
std::string PercentText(std::int64_t done, std::int64_t total);

// A duration as hours, minutes and seconds, "0:00:07", "1:23:00": hours without a leading
// zero, minutes and seconds with two digits, whole seconds. Only the part below 24 hours is
// shown; a negative duration reads as 0:00:00.
std::string ElapsedText(std::chrono::nanoseconds elapsed);

// What the file label shows of a path: its name and extension, without the folder.
std::string FileLabelText(std::string_view path);

// The log's first line.
std::string TitleLine(std::string_view applicationTitle);

// "Processed N file(s), C of them cleaned, E error(s)."
std::string ProcessedLine(std::int64_t processed, const CleanTotals& totals);

// "Cleaned total of B byte(s) in T."
std::string CleanedTotalLine(std::int64_t bytesRemoved, std::string_view elapsed);

// The name a log is saved under: a chosen name without an extension ("report", "report.")
// gets ".log"; any other name is kept as it is.
std::string CompletedLogName(std::string_view chosen);

}  // namespace kavrel
