// The processing log as plain logic: the complete text kept for saving, and the capped view
// the dialog shows.
//
// Write appends to the current line, WriteLn appends and ends the line. Both go to two
// places: LogText, which keeps every byte of every batch with CR LF line ends and is never
// capped or emptied, and the view, a list of lines emptied at the start of each batch and
// held to 40000 characters by dropping its oldest lines whole. The view's length counts
// every line's characters plus 2 for the line break each line is shown with.
//
// The widget that shows the view learns what changed through TakeViewChange, so a burst of
// texts reaches it as one edit: lines dropped at the top, text added at the bottom.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kavrel {

inline constexpr std::size_t kLogViewCap = 40000;
inline constexpr std::size_t kLogLineBreak = 2;

// How the widget showing the view gets from what it showed at the last TakeViewChange to the
// view as it is now.
struct LogViewChange {
  // Show the view's whole text afresh: it was emptied, or lost every line the widget had.
  bool rebuild = false;
  // Otherwise: remove this many lines from the top,
  std::size_t droppedLines = 0;
  // then append this at the end ('\n' ends a line and starts the next).
  std::string appended{};

  bool Empty() const { return !rebuild && droppedLines == 0 && appended.empty(); }
};

class ProcessLog {
 public:
  void Write(std::string_view text);
  void WriteLn(std::string_view text);
  // Empties the view; LogText keeps everything.
  void ClearView();

  // Everything written since the program started, lines ended by CR LF.
  const std::string& LogText() const { return logText_; }

  const std::deque<std::string>& ViewLines() const { return lines_; }
  // The view's length as capped: every line plus its line break.
  std::size_t ViewLength() const { return viewLength_; }
  // The view's lines joined by '\n', as a text widget holds them.
  std::string ViewText() const;

  // What changed in the view since the last call; the widget is then taken to show the view.
  LogViewChange TakeViewChange();

 private:
  void DropFirstLine();

  std::string logText_;
  std::deque<std::string> lines_;
  std::size_t viewLength_ = 0;
  // Lines the widget held at the last TakeViewChange, and what has changed since.
  std::size_t shownLines_ = 0;
  LogViewChange change_;
};

}  // namespace kavrel
