/*
 * Keeps a one-line progress display on a terminal and erases it when other text or the end comes.
 * Update() drops calls that come too early or too often, then has Line() build the text and writes
 * it over the previous line in one go. shown_ tells whether a bar is on the screen, so Clear()
 * writes nothing when there is none; Message() and Finish() both go through it. No lock guards
 * this state, so calls on one object must not overlap.
 */
#include "cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kavrel::cli {

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kDefaultWidth = 80;
// "\r" back to the line's start, "ESC [ K" clears to its end.
constexpr std::string_view kClearLine = "\r\033[K";

void WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a terminal gone away: the bar is no reason to stop
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

ProgressBar::ProgressBar(int descriptor, std::int64_t total)
    : descriptor_(descriptor),
      total_(total),
      terminal_(::isatty(descriptor) == 1),
      start_(Clock::now()),
      lastDrawn_(start_) {}

std::string ProgressBar::Line(std::int64_t done, std::int64_t total, int width,
                              std::chrono::seconds elapsed) {
  // Rounds down, so 199 of 200 files give 99 and 100 appears only when all are done. A total of
  // zero counts as complete and avoids the division.
  const std::int64_t percent = total > 0 ? done * 100 / total : 100;
  const std::string counts = " " + std::to_string(done) + "/" + std::to_string(total) + " files " +
                             std::to_string(percent) + "% " + std::to_string(elapsed.count()) +
                             " s";
  // The bar takes what the counts leave, within reason; one column stays free so the
  // terminal never wraps the line.
  const int room = std::clamp(width - 1 - static_cast<int>(counts.size()) - 2, 0, 50);
  // With 50 of 200 files after 3 seconds the counts take 21 columns: at width 40 the room is 16
  // and 4 cells are filled; at width 80 the room is capped at 50 and 12 are filled.
  const auto filled = static_cast<int>(total > 0 ? done * room / total : room);
  std::string line = "[" + std::string(filled, '#') + std::string(room - filled, '.') + "]";
  if (room == 0) line.clear();
  return line + counts;
}

int ProgressBar::TerminalWidth() const {
  winsize size{};
  if (::ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

void ProgressBar::Update(std::int64_t done) {
  done_ = done;
  if (!terminal_ || finished_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietStart) return;
  // The interval holds only while a bar is visible, so after Message() has erased it the next
  // Update() may redraw at once.
  if (shown_ && now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
  WriteAll(descriptor_, std::string(kClearLine) + Line(done, total_, TerminalWidth(), elapsed));
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  WriteAll(descriptor_, kClearLine);
  shown_ = false;
}

void ProgressBar::Message(std::string_view text) {
  Clear();
  WriteAll(descriptor_, text);
}

void ProgressBar::Finish() {
  Clear();
  finished_ = true;
}

}  // namespace kavrel::cli
