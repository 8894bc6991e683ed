/*
 * Builds the strings a batch displays and logs, each from its arguments alone, so the functions
 * share no state and can be called in any order. The fixed wording comes from process_texts;
 * rounding and number formatting are done here.
 */
#include "gui/processing/batch_texts.h"

#include <cstdio>

#include "engine/designed/path_split.h"
#include "gui/processing/process_texts.h"

namespace kavrel {

namespace {

std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string PercentText(std::int64_t done, std::int64_t total) {
  if (total <= 0) return {};
  // Integer arithmetic, so that ties are exact: 12.5 is a tie, never 12.4999...
  const std::int64_t scaled = done * 100;
  std::int64_t percent = scaled / total;
  const std::int64_t twiceRest = (scaled % total) * 2;
  // 3 of 8 gives 300 / 8 = 37, rest 4; twice the rest equals the total and 37 is odd, so it
  // becomes 38. 1 of 8 ties at 12, which is even and stays.
  if (twiceRest > total || (twiceRest == total && percent % 2 != 0)) ++percent;
  return Decimal(percent) + process_texts::kPercentSign;
}

std::string ElapsedText(std::chrono::nanoseconds elapsed) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
  // The cast drops the fraction: 7.9 seconds count as 7.
  std::int64_t total = elapsed.count() < 0 ? 0 : duration_cast<seconds>(elapsed).count();
  // 25 hours wrap to "1:00:00"; hours thus stay below 24 and the text fits its buffer.
  total %= kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(total / 3600),
                static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
  return text;
}

std::string FileLabelText(std::string_view path) {
  const PathParts parts = FSplit95(path);
  return parts.name + "." + parts.extension;
}

std::string TitleLine(std::string_view applicationTitle) {
  return std::string(process_texts::kTitlePrefix) + std::string(applicationTitle);
}

std::string ProcessedLine(std::int64_t processed, const CleanTotals& totals) {
  using namespace process_texts;
  return kProcessed + Decimal(processed) + kFilesComma + Decimal(totals.FilesCleaned) +
         kCleanedComma + Decimal(totals.FilesInError) + kErrors;
}

std::string CleanedTotalLine(std::int64_t bytesRemoved, std::string_view elapsed) {
  using namespace process_texts;
  return kCleanedTotal + Decimal(bytesRemoved) + kBytesIn + std::string(elapsed) + kFullStop;
}

std::string CompletedLogName(std::string_view chosen) {
  const PathParts parts = FSplit95(chosen);
  if (!parts.extension.empty()) return std::string(chosen);
  // Rebuilt from the parts, not appended to `chosen`, so that "report." does not become
  // "report..log".
  return parts.folder + parts.name + "." + process_texts::kLogExtension;
}

}  // namespace kavrel
