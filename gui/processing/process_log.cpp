#include "gui/processing/process_log.h"

#include <utility>

namespace kavrel {

void ProcessLog::Write(std::string_view text) {
  // The view makes room first, line by line; it stops once it is empty, so a text longer
  // than the cap still shows.
  while (!lines_.empty() && viewLength_ + text.size() > kLogViewCap) DropFirstLine();
  if (lines_.empty()) {
    lines_.emplace_back(text);
    viewLength_ += text.size() + kLogLineBreak;
  } else {
    lines_.back() += text;
    viewLength_ += text.size();
  }
  if (!change_.rebuild) change_.appended += text;
  logText_ += text;
}

void ProcessLog::WriteLn(std::string_view text) {
  Write(text);
  // The new line's break is not measured against the cap here; the next Write counts it.
  lines_.emplace_back();
  viewLength_ += kLogLineBreak;
  if (!change_.rebuild) change_.appended += '\n';
  logText_ += "\r\n";
}

void ProcessLog::ClearView() {
  lines_.clear();
  viewLength_ = 0;
  change_ = {.rebuild = true};
}

void ProcessLog::DropFirstLine() {
  viewLength_ -= lines_.front().size() + kLogLineBreak;
  lines_.pop_front();
  if (change_.rebuild) return;
  // The widget can drop lines it holds, except its last one, which the texts since may have
  // extended; losing that one too means showing the view afresh.
  if (change_.droppedLines + 1 < shownLines_) {
    ++change_.droppedLines;
  } else {
    change_ = {.rebuild = true};
  }
}

std::string ProcessLog::ViewText() const {
  std::string text;
  text.reserve(viewLength_);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i];
  }
  return text;
}

LogViewChange ProcessLog::TakeViewChange() {
  LogViewChange change = std::exchange(change_, {});
  shownLines_ = lines_.size();
  return change;
}

}  // namespace kavrel
