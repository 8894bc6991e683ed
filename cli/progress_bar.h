// The progress bar kavrel draws on standard error while a run lasts long enough to wait for:
// only when standard error is a terminal, and only after the first second, so that short runs
// and redirected output never see it. Lines written to standard error meanwhile go through
// Message(), which takes the bar away first and lets the next Update() draw it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel::cli {

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  // `descriptor` is where the bar goes (standard error); `total` the number of files.
  ProgressBar(int descriptor, std::int64_t total);
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` files are finished; draws at most ten times a second.
  void Update(std::int64_t done);
  // Writes a message to the bar's descriptor without mixing it into the bar.
  void Message(std::string_view text);
  // Takes the bar away for good.
  void Finish();

  // The bar's line for `done` of `total` files in a terminal `width` columns wide.
  static std::string Line(std::int64_t done, std::int64_t total, int width,
                          std::chrono::seconds elapsed);

 private:
  void Clear();
  int TerminalWidth() const;

  int descriptor_;
  std::int64_t total_;
  bool terminal_;
  bool shown_ = false;
  bool finished_ = false;
  std::int64_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
};

}  // namespace kavrel::cli
