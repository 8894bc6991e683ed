// The processing log: the complete text, the capped view, and what the view's widget is
// told to change.
#include "gui/processing/process_log.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace kavrel {
namespace {

using Lines = std::deque<std::string>;

// The view's length by its definition: every line plus a 2-character line break.
std::size_t MeasuredLength(const ProcessLog& log) {
  std::size_t length = 0;
  for (const std::string& line : log.ViewLines()) length += line.size() + kLogLineBreak;
  return length;
}

// What a widget shows after being told every change: the lines joined by '\n'.
class WidgetMirror {
 public:
  void Apply(const ProcessLog& log, const LogViewChange& change) {
    if (change.rebuild) {
      text_ = log.ViewText();
      return;
    }
    for (std::size_t i = 0; i < change.droppedLines; ++i) {
      const std::size_t end = text_.find('\n');
      ASSERT_NE(end, std::string::npos) << "dropping a line the widget does not hold";
      text_.erase(0, end + 1);
    }
    text_ += change.appended;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

TEST(ProcessLog, WriteAppendsToTheCurrentLineAndWriteLnEndsIt) {
  ProcessLog log;
  log.Write("Processing a...");  // into an empty view: its first line
  EXPECT_EQ(log.ViewLines(), (Lines{"Processing a..."}));
  log.WriteLn("Cleaned 12 bytes");
  EXPECT_EQ(log.ViewLines(), (Lines{"Processing a...Cleaned 12 bytes", ""}));
  log.Write("Processing b...");  // a Write after a WriteLn starts the new line
  log.WriteLn("Already clean");
  log.WriteLn("");
  EXPECT_EQ(log.ViewLines(),
            (Lines{"Processing a...Cleaned 12 bytes", "Processing b...Already clean", "", ""}));
  EXPECT_EQ(log.LogText(),
            "Processing a...Cleaned 12 bytes\r\nProcessing b...Already clean\r\n\r\n");
  EXPECT_EQ(log.ViewLength(), MeasuredLength(log));
}

TEST(ProcessLog, WriteLnOfNothingIntoAnEmptyViewMakesAnEmptyLine) {
  ProcessLog log;
  log.WriteLn("");
  EXPECT_EQ(log.ViewLines(), (Lines{"", ""}));
  EXPECT_EQ(log.ViewLength(), 4u);
  EXPECT_EQ(log.LogText(), "\r\n");
}

TEST(ProcessLog, EmptyingTheViewKeepsTheLogText) {
  ProcessLog log;
  log.WriteLn("first batch");
  log.ClearView();
  EXPECT_TRUE(log.ViewLines().empty());
  EXPECT_EQ(log.ViewLength(), 0u);
  log.WriteLn("second batch");
  EXPECT_EQ(log.ViewLines(), (Lines{"second batch", ""}));
  EXPECT_EQ(log.LogText(), "first batch\r\nsecond batch\r\n");
}

TEST(ProcessLog, TheCapDropsWholeFirstLines) {
  ProcessLog log;
  const std::string line(98, 'x');  // 100 characters with its line break
  for (int i = 0; i < 399; ++i) log.WriteLn(line);
  // 399 lines of 100 and the empty last line: 39902.
  EXPECT_EQ(log.ViewLength(), 39902u);
  log.Write("12345678");  // 39910: fits
  EXPECT_EQ(log.ViewLines().size(), 400u);
  log.Write(std::string(96, 'y'));  // 40006 would be too long: the first line goes
  EXPECT_EQ(log.ViewLines().size(), 399u);
  EXPECT_EQ(log.ViewLength(), 39906u);
  EXPECT_EQ(log.ViewLength(), MeasuredLength(log));
  EXPECT_EQ(log.ViewLines().front(), line);
  EXPECT_EQ(log.ViewLines().back().substr(0, 8), "12345678");
}

TEST(ProcessLog, TheViewNeverExceedsTheCapByMoreThanOneLineBreakAndTheLogKeepsAll) {
  ProcessLog log;
  std::string expected;
  std::size_t longest = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string name =
        "Processing photo_" + std::to_string(i) + std::string(i % 37, 'n') + "...";
    log.Write(name);
    longest = std::max(longest, log.ViewLength());
    const std::string outcome = (i % 5 == 0) ? "" : "Cleaned " + std::to_string(i * 7) + " bytes";
    log.WriteLn(outcome);
    longest = std::max(longest, log.ViewLength());
    ASSERT_LE(log.ViewLength(), kLogViewCap + kLogLineBreak) << "after file " << i;
    ASSERT_EQ(log.ViewLength(), MeasuredLength(log)) << "after file " << i;
    expected += name + outcome + "\r\n";
  }
  EXPECT_GT(longest, kLogViewCap - 100);  // the view was full
  EXPECT_EQ(log.LogText(), expected);
  // The view holds the newest lines, whole.
  EXPECT_EQ(log.ViewLines().back(), "");
  EXPECT_EQ(log.ViewLines()[log.ViewLines().size() - 2].rfind("Processing photo_2999", 0), 0u);
  const std::string& oldest = log.ViewLines().front();
  EXPECT_EQ(oldest.rfind("Processing photo_", 0), 0u) << oldest;
}

TEST(ProcessLog, ATextLongerThanTheCapEmptiesTheViewAndStillShows) {
  ProcessLog log;
  log.WriteLn("title");
  const std::string huge(kLogViewCap + 10, 'h');
  log.Write(huge);
  EXPECT_EQ(log.ViewLines(), (Lines{huge}));
  // Even an empty text makes room first: the huge line goes.
  log.WriteLn("");
  EXPECT_EQ(log.ViewLines(), (Lines{"", ""}));
  log.Write("next");
  EXPECT_EQ(log.ViewLines(), (Lines{"", "next"}));
  EXPECT_EQ(log.LogText(), "title\r\n" + huge + "\r\nnext");
}

TEST(ProcessLog, ChangesBringAWidgetToTheViewWhateverTheBurstSize) {
  // The widget is told what changed after bursts of every size, from one text to more than a
  // whole view, and must end up showing exactly the view's lines.
  for (const int burst : {1, 2, 3, 7, 50, 400, 5000}) {
    ProcessLog log;
    WidgetMirror widget;
    int written = 0;
    bool sawRebuild = false;
    bool sawDrop = false;
    for (int i = 0; i < 6000; ++i) {
      if (i == 3000) log.ClearView();  // a new batch
      log.Write("Processing file_" + std::to_string(i) + "...");
      log.WriteLn(i % 3 ? "Cleaned " + std::to_string(i) + " bytes" : "Unknown header");
      if (++written % burst != 0) continue;
      const LogViewChange change = log.TakeViewChange();
      sawRebuild |= change.rebuild;
      sawDrop |= change.droppedLines > 0;
      widget.Apply(log, change);
      ASSERT_EQ(widget.Text(), log.ViewText()) << "burst " << burst << ", file " << i;
    }
    widget.Apply(log, log.TakeViewChange());
    EXPECT_EQ(widget.Text(), log.ViewText()) << "burst " << burst;
    EXPECT_TRUE(sawRebuild) << "burst " << burst;  // at least the new batch
    if (burst < 400) {
      EXPECT_TRUE(sawDrop) << "burst " << burst;
    }
  }
}

TEST(ProcessLog, NothingChangedIsAnEmptyChange) {
  ProcessLog log;
  log.WriteLn("line");
  EXPECT_FALSE(log.TakeViewChange().Empty());
  EXPECT_TRUE(log.TakeViewChange().Empty());
  log.Write("");
  EXPECT_TRUE(log.TakeViewChange().Empty());
}

}  // namespace
}  // namespace kavrel
