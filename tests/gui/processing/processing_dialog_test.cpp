// The processing dialog on real widgets with a real worker over files in a temporary
// folder: the controls, the log of a batch, pause, stop, closing, the next batch, the
// completion notice, the capped view, saving the log, minimising, and the program's end.
#include "gui/processing/processing_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gui/common/help_context.h"
#include "gui/common/screen_placement.h"
#include "gui/host_services.h"
#include "gui/main_window/main_window.h"
#include "gui/processing/process_event.h"
#include "gui/processing/process_thread.h"
#include "gui/program_start.h"
#include "tests/gui/support/event_wait.h"
#include "tests/gui/support/gated_file_services.h"
#include "tests/gui/support/scripted_dialogs.h"
#include "tests/gui/support/system_words.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using namespace std::chrono_literals;
using Call = GatedFileServices::Call;

// Every batch opens its part of the log with these three lines, the last one empty. The log ends
// its lines with CRLF while the view uses a bare newline, so tests convert one form before
// comparing the two.
constexpr char kHeader[] =
    "KAVREL95 - Kavrel 95 v1.9\r\n"
    "Copyright (C) the Kavrel contributors. Free to use and to pass on.\r\n"
    "\r\n";

// The elapsed times in a log, which depend on the machine's speed, as H:MM:SS; each must
// have the form of an elapsed time.
std::string WithoutTimes(const std::string& log) {
  // The match needs " in " before the time and a full stop with CRLF after it, so only the end of
  // a summary is replaced: " in 0:00:03.\r\n" becomes " in H:MM:SS.\r\n". A time of another form,
  // such as "0:0:3", stays as it is and makes the comparison fail.
  static const std::regex kTime(R"( in \d+:\d\d:\d\d\.\r\n)");
  return std::regex_replace(log, kTime, " in H:MM:SS.\r\n");
}

// Taken from the raw bytes, so a comparison with LogText() also covers the CRLF line ends.
std::string FileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// The name does not hide Qt's own namespace: in Qt::Key_Escape, lookup before the "::" passes over
// functions. A class or namespace of this name here would break those uses.
QString Qt(const std::string& text) { return QString::fromStdString(text); }

// Each test drives the real main window and dialog by their buttons. The worker's file calls go
// through files_, which can hold it at a chosen call so that a running state can be examined, and
// dialogs_ gives prepared answers to file dialogs and records what was asked.
class ProcessDialogTest : public ::testing::Test {
 protected:
  // The main window is shown and activated first because tests compare positions and the active
  // window. The beep is replaced by a counter, so a test can tell no beep from one.
  ProcessDialogTest() : windows_(CreateWindows(files_, dialogs_)) {
    Main().show();
    Main().activateWindow();
    QCoreApplication::processEvents();
    Process().SetBeep([this] { ++beeps_; });
  }
  // A worker still held at the gate goes on, so that the windows can end.
  ~ProcessDialogTest() override { files_.Release(); }

  // Main() and Process() look into windows_ at each call, so neither may be used after a test has
  // replaced windows_ with an empty set, as the last test here does.
  TKavrel& Main() { return *windows_.main; }
  TProcess& Process() { return *windows_.process; }

  // Looks a control up by type and object name. A missing one is only a non-fatal failure and
  // comes back as null, so helpers that use the result directly, such as Label(), need a name that
  // exists.
  template <typename Control>
  Control* Find(const char* name) {
    auto* control = Process().findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control named " << name;
    return control;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QString Label(const char* name) { return Find<QLabel>(name)->text(); }
  QProgressBar* Progress() { return Find<QProgressBar>("TotalProgress"); }
  QString ConsoleText() { return Find<QPlainTextEdit>("Console")->toPlainText(); }
  QString Activity() { return Main().findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(); }
  QAbstractButton* MainButton(const char* name) {
    return Main().findChild<QAbstractButton*>(QString::fromLatin1(name));
  }

  // The four makers below give one file for each result a batch can log here: "Cleaned N bytes",
  // "Already clean", "Unknown header" and "Error in file". The last two count as errors in the
  // summary.
  std::string Cleanable(const std::string& name) { return Put(name, CameraLikeJpeg()); }
  std::string AlreadyClean(const std::string& name) { return Put(name, CleanJpeg()); }
  // A JPEG begins with the bytes FF D8; a hundred bytes of 0x42 have no such start, which leads to
  // "Unknown header".
  std::string NotAJpeg(const std::string& name) { return Put(name, Bytes(100, 0x42)); }
  // It starts as a proper JPEG, so it gets past the header check, but nothing is added after the
  // 0xE1 segment. The worker therefore fails inside the file and not at its start.
  std::string Corrupt(const std::string& name) {
    return Put(name, JpegBuilder().StartOfImage().App0Jfif().Segment(0xE1, 10).Get());
  }
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    WriteFile(path, bytes);
    return path;
  }
  // Valid only for a file made by Cleanable(), and only once the worker is done with it, since it
  // reads the size now on disk. With 5000 bytes before and 4200 after, it gives 800. Both sizes
  // are made signed first, so a file that grew would give a negative number and not a huge one.
  std::int64_t RemovedFrom(const std::string& cleanedPath) {
    return static_cast<std::int64_t>(CameraLikeJpeg().size()) -
           static_cast<std::int64_t>(std::filesystem::file_size(cleanedPath));
  }

  // The user's way: the files into the list (which is emptied first), then Start.
  void StartBatch(const std::vector<std::string>& paths) {
    // The list keeps its files between batches; without this a second batch would contain those of
    // the first as well.
    if (MainButton("RemoveAll")->isEnabled()) MainButton("RemoveAll")->click();
    QStringList files;
    for (const std::string& path : paths) files.push_back(Qt(path));
    // The answer has to be ready before the click, because Add Files asks for the names during it.
    dialogs_.AnswerFiles(files);
    MainButton("AddFiles")->click();
    // A fatal failure in a helper leaves only the helper. The calling test goes on, so its own
    // next assertion has to catch a batch that did not start.
    ASSERT_TRUE(MainButton("Start")->isEnabled());
    MainButton("Start")->click();
    ASSERT_TRUE(Process().isVisible());
  }
  // Tests read the finished captions and the summary straight after this, so Running() has to stay
  // true until the dialog has dealt with the completion, not merely until the worker has run out
  // of files.
  bool WaitForBatchEnd() {
    return WaitUntil([this] { return !Process().Running(); });
  }
  // Processes what is posted so far, and a little more that may follow.
  static void Settle() {
    // Handling one event can post another, hence several rounds. This waits for no worker; it
    // shows that what is already queued has, or has not, changed something.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  // The order matters: files_ is built on disk_, and windows_ on files_ and dialogs_. Members end
  // in reverse order, so the windows go first, while the services they were given still exist.
  TempFolder folder_;
  HostFileServices disk_;
  GatedFileServices files_{disk_};
  ScriptedDialogs dialogs_;
  Kavrel95Windows windows_;
  int beeps_ = 0;
};

// ---- The controls

TEST_F(ProcessDialogTest, HasTheDesignsControlsCaptionsAndHelpNumbers) {
  EXPECT_EQ(Process().windowTitle(), QStringLiteral("Processing files..."));
  EXPECT_EQ(Process().size(), QSize(312, 221));
  EXPECT_TRUE(Process().windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(Process().windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_FALSE(Process().isModal());

  // One row for each control. A null caption means that the caption is not checked, which is how
  // the progress bar and the console are listed.
  const struct {
    const char* name;
    QRect geometry;  // width and height 0: placed at the point, sized by its text
    const char* caption;
    bool enabled;
    int help;
  } controls[] = {
      {"ProcFile", {8, 8, 0, 0}, "Processing file:", true, 0},
      {"Proc_File", {88, 8, 0, 0}, "", true, 0},
      {"TotalProgress", {8, 32, 296, 25}, nullptr, true, 101},
      {"Total_Time", {8, 61, 0, 0}, "Time elapsed:", true, 0},
      {"TotalTime", {78, 61, 0, 0}, "", true, 0},
      {"TotalPercent", {180, 61, 0, 0}, "Percent completed:", true, 0},
      {"Total_Percent", {277, 61, 0, 0}, "", true, 0},
      {"Console", {8, 80, 296, 97}, nullptr, true, 102},
      {"SaveLog", {8, 188, 75, 23}, "Save &Log...", false, 103},
      {"Cancel", {120, 188, 75, 23}, "&Stop", true, 104},
      {"Pause", {230, 188, 75, 23}, "&Pause", false, 105},
      {"Button1", {230, 4, 75, 23}, "&Minimize", true, 106},
  };
  for (const auto& row : controls) {
    auto* control = Find<QWidget>(row.name);
    ASSERT_NE(control, nullptr);
    if (row.geometry.width() == 0) {
      EXPECT_EQ(control->pos(), row.geometry.topLeft()) << row.name;
    } else {
      EXPECT_EQ(control->geometry(), row.geometry) << row.name;
    }
    // Everything stays inside the client area.
    EXPECT_TRUE(QRect(0, 0, 312, 221).contains(control->geometry())) << row.name;
    if (row.caption) {
      // A row with a caption must be a label or a push button. Any other type would give null in
      // both casts and crash here, so such rows need a null caption.
      const QString text = qobject_cast<QLabel*>(control)
                               ? qobject_cast<QLabel*>(control)->text()
                               : qobject_cast<QPushButton*>(control)->text();
      EXPECT_EQ(text, QString::fromLatin1(row.caption)) << row.name;
    }
    EXPECT_EQ(control->isEnabled(), row.enabled) << row.name;
    // Controls without a number of their own show nothing (the dialog has none either).
    EXPECT_EQ(HelpContextOf(control), row.help) << row.name;
  }
  // The file name ends before the Minimize button, the elapsed time before its neighbour.
  EXPECT_LE(Find<QLabel>("Proc_File")->geometry().right(), 230);
  // right() is the last pixel inside the label, not the one after it. TotalTime starts at 78, so a
  // width of 102 ends at 179, just before the neighbour at 180.
  EXPECT_LE(Find<QLabel>("TotalTime")->geometry().right(), 180);
  auto* console = Find<QPlainTextEdit>("Console");
  EXPECT_TRUE(console->isReadOnly());
  EXPECT_EQ(console->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(console->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // The percentage has its own label, Total_Percent, so the bar must not draw a second one.
  EXPECT_FALSE(Progress()->isTextVisible());
}

TEST_F(ProcessDialogTest, ShowsCentredOverTheMainWindowFirstAndWhereTheUserLeftItAfter) {
  StartBatch({AlreadyClean("a.jpg")});
  EXPECT_EQ(Process().pos(),
            CentredTopLeft(Main().frameGeometry(), Process().frameGeometry().size()));
  ASSERT_TRUE(WaitForBatchEnd());
  Process().move(40, 50);
  // The same button stops a running batch and closes the dialog after it, so the end of the batch
  // must be awaited before this click can hide the window.
  Button("Cancel")->click();  // Close
  EXPECT_FALSE(Process().isVisible());
  StartBatch({AlreadyClean("b.jpg")});
  EXPECT_EQ(Process().pos(), QPoint(40, 50));
  ASSERT_TRUE(WaitForBatchEnd());
}

// ---- A batch's log

TEST_F(ProcessDialogTest, ABatchWritesTheHeaderEveryFilesLineAndTheSummary) {
  const std::string a = Cleanable("a.jpg");
  StartBatch({a, AlreadyClean("b.jpg"), NotAJpeg("c.jpg"), Corrupt("d.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  // Taken after the batch, when a.jpg has its final size. It is the only file cleaned, so the same
  // number stands in its own line and in the total.
  const std::string removed = std::to_string(RemovedFrom(a));
  // Names appear without their extension. Of the four files a is cleaned, b needs nothing, and c
  // and d are errors, which gives "Processed 4", "1 of them cleaned" and "2 error(s)".
  const std::string expected = std::string(kHeader) + "Processing a...Cleaned " + removed +
                               " bytes\r\n"
                               "Processing b...Already clean\r\n"
                               "Processing c...Unknown header\r\n"
                               "Processing d...Error in file\r\n"
                               "\r\n"
                               "Processed 4 file(s), 1 of them cleaned, 2 error(s).\r\n"
                               "Cleaned total of " +
                               removed + " byte(s) in H:MM:SS.\r\n";
  EXPECT_EQ(WithoutTimes(Process().LogText()), expected);
  // The view shows the same lines.
  EXPECT_EQ(ConsoleText(),
            Qt(Process().LogText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(beeps_, 0);  // Beep When Done is not ticked
}

TEST_F(ProcessDialogTest, WithoutMoreInformationOnlyTheCorruptFileLeavesItsEmptyLine) {
  // The box is ticked at the start, as the full log of the test before shows, so one click turns
  // it off. The lines of single files then vanish, but the counts in the summary stay the same.
  MainButton("MoreInfo")->click();
  StartBatch({Cleanable("a.jpg"), AlreadyClean("b.jpg"), NotAJpeg("c.jpg"), Corrupt("d.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  const std::string removed = std::to_string(RemovedFrom(folder_ / "a.jpg"));
  EXPECT_EQ(WithoutTimes(Process().LogText()),
            std::string(kHeader) +
                "\r\n"  // d.jpg
                "\r\n"
                "Processed 4 file(s), 1 of them cleaned, 2 error(s).\r\n"
                "Cleaned total of " +
                removed + " byte(s) in H:MM:SS.\r\n");
}

TEST_F(ProcessDialogTest, AFinishedBatchOfOneFileReads100PercentAndOffersClose) {
  StartBatch({Cleanable("only.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(Label("Total_Percent"), QStringLiteral("100%"));
  // The bar counts files and not percent: its maximum is the size of the batch, here 1, and one
  // finished file fills it.
  EXPECT_EQ(Progress()->maximum(), 1);
  EXPECT_EQ(Progress()->value(), 1);
  EXPECT_EQ(Label("Proc_File"), QString());  // emptied by the completion
  EXPECT_TRUE(std::regex_match(Label("TotalTime").toStdString(), std::regex(R"(\d+:\d\d:\d\d)")));
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(Button("SaveLog")->isEnabled());
  EXPECT_FALSE(Button("Pause")->isEnabled());
  EXPECT_FALSE(Process().Running());
  EXPECT_EQ(Process().Thread(), nullptr);
  EXPECT_NE(Process().LogText().find("Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
}

TEST_F(ProcessDialogTest, ABatchWithoutPathsEndsAtOnceWithAnEmptySummary) {
  // The batch is handed over directly, since StartBatch() needs a Start button that is enabled.
  // TakeBatch() comes before show() because showing the dialog is what begins the batch.
  Process().TakeBatch({}, CleanOptions{}, false);
  Process().show();
  ASSERT_TRUE(WaitForBatchEnd());
  // Compared without WithoutTimes(): a batch with no files must report exactly 0:00:00.
  EXPECT_EQ(Process().LogText(), std::string(kHeader) +
                                     "\r\n"
                                     "Processed 0 file(s), 0 of them cleaned, 0 error(s).\r\n"
                                     "Cleaned total of 0 byte(s) in 0:00:00.\r\n");
  EXPECT_EQ(Progress()->value(), 0);
  // No file finishes, so no percentage is ever written and the label stays empty, where one might
  // expect "0%" or "100%".
  EXPECT_EQ(Label("Total_Percent"), QString());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
}

// ---- Pause, stop, Esc

TEST_F(ProcessDialogTest, TheButtonsFollowRunningPausedAndFinished) {
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg"),
                                          Cleanable("c.jpg")};
  // Holding the worker as it opens b.jpg fixes a known middle point: a.jpg is done, b.jpg is in
  // hand and c.jpg has not begun.
  files_.HoldAt(Call::kOpen, "b.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  // Running.
  EXPECT_TRUE(Process().Running());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Stop"));
  EXPECT_TRUE(Button("Pause")->isEnabled());
  EXPECT_EQ(Button("Pause")->text(), QStringLiteral("&Pause"));
  EXPECT_FALSE(Button("SaveLog")->isEnabled());
  // Paused: takes effect once b.jpg is finished.
  Button("Pause")->click();
  EXPECT_EQ(Button("Pause")->text(), QStringLiteral("&Resume"));
  files_.Release();
  ASSERT_TRUE(WaitUntil([&] { return Progress()->value() == 2; }));
  // Two files of three are 66.67 percent, which is rounded to 67 and not cut off to 66.
  EXPECT_EQ(Label("Total_Percent"), QStringLiteral("67%"));
  // Gives the worker time to open c.jpg if the pause did not hold. The wait cannot make a correct
  // pause fail; it only makes a broken one likely to show.
  std::this_thread::sleep_for(100ms);
  Settle();
  EXPECT_EQ(files_.OpenedByWorker(), (std::vector<std::string>{paths[0], paths[1]}));
  EXPECT_TRUE(Process().Running());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Stop"));
  // Resumed: the rest of the batch.
  Button("Pause")->click();
  EXPECT_EQ(Button("Pause")->text(), QStringLiteral("&Pause"));
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(files_.OpenedByWorker(), paths);
  // Finished.
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(Button("SaveLog")->isEnabled());
  EXPECT_FALSE(Button("Pause")->isEnabled());
  EXPECT_NE(Process().LogText().find("Processed 3 file(s), 3 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
  // Idle.
  Button("Cancel")->click();
  // Closing after the end is what returns the program to idle: the dialog hides, the status panel
  // reads "Ready" and the main window can be used again.
  EXPECT_FALSE(Process().isVisible());
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_TRUE(Main().isEnabled());
}

TEST_F(ProcessDialogTest, StopWhilePausedLiftsThePauseAndStartsNoFurtherFile) {
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg"),
                                          Cleanable("c.jpg")};
  files_.HoldAt(Call::kOpen, "b.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  Button("Pause")->click();
  files_.Release();
  ASSERT_TRUE(WaitUntil([&] { return Progress()->value() == 2; }));
  // The worker is waiting in the pause at this point. Stop has to wake it as well as tell it to
  // end, or the wait below would never see the batch finish.
  Button("Cancel")->click();  // Stop
  EXPECT_EQ(Button("Pause")->text(), QStringLiteral("&Pause"));
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(files_.OpenedByWorker(), (std::vector<std::string>{paths[0], paths[1]}));
  // The first CRLF ends the line of b.jpg and the second is the empty line before the summary. The
  // summary counts the files processed, 2, and not the 3 that were in the list.
  EXPECT_NE(
      Process().LogText().find("\r\n\r\nProcessed 2 file(s), 2 of them cleaned, 0 error(s).\r\n"),
      std::string::npos);
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(Process().isVisible());
  EXPECT_EQ(ReadFile(paths[2]), CameraLikeJpeg());  // never touched
}

TEST_F(ProcessDialogTest, WhileStoppingStopChangesNothingAndPauseOnlyToggles) {
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg")};
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  // Esc presses Stop: the batch stops, the dialog stays.
  QTest::keyClick(&Process(), Qt::Key_Escape);
  EXPECT_TRUE(Process().isVisible());
  EXPECT_TRUE(Process().Running());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Stop"));
  // A second Stop, after the one from Esc, must neither close the dialog nor upset the stop
  // already asked for.
  Button("Cancel")->click();
  EXPECT_TRUE(Process().isVisible());
  // The caption still toggles to Resume, but this pause must not hold a worker that has been told
  // to stop; otherwise the batch would not end after the gate opens.
  Button("Pause")->click();
  EXPECT_EQ(Button("Pause")->text(), QStringLiteral("&Resume"));
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(files_.OpenedByWorker(), (std::vector<std::string>{paths[0]}));
  EXPECT_NE(Process().LogText().find("Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
  EXPECT_FALSE(Button("Pause")->isEnabled());
  // Enter in the log presses nothing; Enter on a button presses it.
  for (QPushButton* button : Process().findChildren<QPushButton*>()) {
    // In a dialog, Enter pressed in another control goes to the default button. With no default
    // button, a key meant for the log cannot stop the batch or close the window.
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
  }
  auto* console = Find<QPlainTextEdit>("Console");
  console->setFocus();
  QTest::keyClick(console, Qt::Key_Return);
  EXPECT_TRUE(Process().isVisible());
  EXPECT_EQ(dialogs_.Questions().size(), 1u);  // Add Files only: no Save Log dialog
  const std::string saved = folder_ / "entered.log";
  dialogs_.AnswerSaveFile(Qt(saved));
  Button("SaveLog")->setFocus();
  QTest::keyClick(Button("SaveLog"), Qt::Key_Return);
  EXPECT_EQ(FileText(saved), Process().LogText());
  // Now Esc closes.
  QTest::keyClick(&Process(), Qt::Key_Escape);
  EXPECT_FALSE(Process().isVisible());
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
}

// ---- Closing while a batch runs, and the next batch

TEST_F(ProcessDialogTest, ClosingWhileRunningGivesTheMainWindowBackAtOnce) {
  // Ticks the box, so that the beep can show that the completion was handled although the dialog
  // is hidden.
  MainButton("BeepWhenDone")->click();
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg"),
                                          Cleanable("c.jpg")};
  files_.HoldAt(Call::kOpen, "b.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  EXPECT_EQ(Activity(), QStringLiteral("Processing files"));
  EXPECT_FALSE(Main().isEnabled());

  Process().close();  // the caption's close box
  EXPECT_FALSE(Process().isVisible());
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
  EXPECT_TRUE(Main().isEnabled());
  EXPECT_TRUE(Process().Running());  // the worker is still in b.jpg
  // Closing is not completion, so there is no beep yet. It comes once, after the worker has really
  // ended.
  EXPECT_EQ(beeps_, 0);

  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  // The completion reached the hidden dialog: summary, Close, Save Log, the beep.
  EXPECT_FALSE(Process().isVisible());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(Button("SaveLog")->isEnabled());
  EXPECT_FALSE(Button("Pause")->isEnabled());
  EXPECT_EQ(beeps_, 1);
  EXPECT_NE(Process().LogText().find("Processed 2 file(s), 2 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
  // Closing also stops the batch: b.jpg, already in hand, is finished, and c.jpg is never opened.
  EXPECT_EQ(files_.OpenedByWorker(), (std::vector<std::string>{paths[0], paths[1]}));
  EXPECT_EQ(Activity(), QStringLiteral("Ready"));
}

TEST_F(ProcessDialogTest, TheNextBatchWaitsForTheClosedOneAndTheSavedLogHoldsBoth) {
  const std::string a = Cleanable("a.jpg");
  const std::string b = Cleanable("b.jpg");
  const std::string c = AlreadyClean("c.jpg");
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch({a, b});
  ASSERT_TRUE(files_.WaitUntilHeld());
  Process().close();
  ASSERT_TRUE(Main().isEnabled());
  // Start waits in the dialog's showing until the old worker has finished a.jpg.
  files_.ReleaseAfter(150ms);
  // This click blocks the test's own thread until the old worker is done, which is why the release
  // was put on a timer beforehand. A plain Release() after this line would never be reached.
  StartBatch({c});
  EXPECT_FALSE(files_.Held());
  ASSERT_TRUE(WaitForBatchEnd());

  // The old worker stopped after a.jpg, before the new one began.
  EXPECT_EQ(files_.OpenedByWorker(), (std::vector<std::string>{a, c}));
  const std::string removed = std::to_string(RemovedFrom(a));
  const std::string first = std::string(kHeader) + "Processing a...Cleaned " + removed +
                            " bytes\r\n"
                            "\r\n"
                            "Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"
                            "Cleaned total of " +
                            removed + " byte(s) in H:MM:SS.\r\n";
  const std::string second = std::string(kHeader) +
                             "Processing c...Already clean\r\n"
                             "\r\n"
                             "Processed 1 file(s), 0 of them cleaned, 0 error(s).\r\n"
                             "Cleaned total of 0 byte(s) in H:MM:SS.\r\n";
  // The log gathers all batches of the session, each with its own header and summary. The first
  // part has no line for b.jpg, which the old worker never began.
  EXPECT_EQ(WithoutTimes(Process().LogText()), first + second);
  // The view shows the second batch only, from its title line on.
  EXPECT_TRUE(ConsoleText().startsWith(QStringLiteral("KAVREL95 - Kavrel 95 v1.9\n")));
  EXPECT_EQ(WithoutTimes(ConsoleText().replace(u'\n', QStringLiteral("\r\n")).toStdString()),
            second);

  const std::string saved = folder_ / "both.log";
  dialogs_.AnswerSaveFile(Qt(saved));
  Button("SaveLog")->click();
  EXPECT_EQ(FileText(saved), Process().LogText());
}

// ---- The completion notice

TEST_F(ProcessDialogTest, TheCompletionNoticeIsWindowMessage1032) {
  // Qt leaves event types from QEvent::User, 1000, up to 65535 to programs, so 1032 can serve as a
  // Qt event type without meeting one of Qt's own.
  EXPECT_EQ(static_cast<int>(ProcessDoneEventType()), 1032);
  // Both types are told apart by number alone, so equal values would let one notice be taken for
  // the other.
  EXPECT_NE(NoticesPostedEventType(), ProcessDoneEventType());
}

TEST_F(ProcessDialogTest, ANoticeForNoWorkerOrAnotherOneChangesNothing) {
  // Before any batch.
  QCoreApplication::postEvent(&Process(), new ProcessEvent(ProcessDoneEventType(), 0));
  // Qt's event queue owns a posted event and deletes it after delivery, so nothing is freed here.
  QCoreApplication::postEvent(&Process(), new ProcessEvent(ProcessDoneEventType(), 1));
  Settle();
  EXPECT_EQ(Process().LogText(), "");
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Stop"));
  EXPECT_FALSE(Button("SaveLog")->isEnabled());

  // During one: another worker's identifier.
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch({Cleanable("a.jpg")});
  ASSERT_TRUE(files_.WaitUntilHeld());
  const std::uint64_t current = Process().Thread()->ThreadID();
  // The neighbours of the real identifier and zero: only an exact match may end the batch. If the
  // current one is 1, its lower neighbour is 0 too, which merely repeats a case.
  for (const std::uint64_t other : {current + 1, current - 1, std::uint64_t{0}}) {
    QCoreApplication::postEvent(&Process(), new ProcessEvent(ProcessDoneEventType(), other));
  }
  Settle();
  EXPECT_TRUE(Process().Running());
  EXPECT_EQ(Process().Thread()->ThreadID(), current);
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Stop"));
  // The worker is held while opening a.jpg, so its line has a beginning but no result. A notice
  // wrongly accepted would have added a summary here.
  EXPECT_EQ(Process().LogText(), std::string(kHeader) + "Processing a...");
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
}

// ---- The capped view

TEST_F(ProcessDialogTest, ALongBatchKeepsTheViewCappedAndTheLogComplete) {
  std::vector<std::string> paths;
  std::string lines;
  for (int i = 0; i < 600; ++i) {
    // The long names fill the view quickly. With a number of three digits a log line has 120
    // characters, line end included, so 600 files give about 72,000, well over the cap of about
    // 40,000.
    const std::string name = "photo_" + std::to_string(i) + "_" + std::string(80, 'n');
    paths.push_back(NotAJpeg(name + ".jpg"));
    lines += "Processing " + name + "...Unknown header\r\n";
  }
  StartBatch(paths);
  ASSERT_TRUE(WaitForBatchEnd());

  const ProcessLog& log = Process().Log();
  EXPECT_LE(log.ViewLength(), 40002u);
  // The view drops whole lines from its top, so it may fall short of the cap by up to about one
  // line. The lower bound leaves room for that and still catches a view cut far too short.
  EXPECT_GT(log.ViewLength(), 39800u);
  // The widget shows exactly the capped view; the header has scrolled out of it.
  EXPECT_EQ(ConsoleText(), Qt(log.ViewText()));
  EXPECT_FALSE(ConsoleText().startsWith(QStringLiteral("KAVREL95")));
  // ... and keeps its newest lines in sight.
  auto* console = Find<QPlainTextEdit>("Console");
  Settle();
  // Blocks are counted from 0, and the text ends with a newline, so the last block is empty. With
  // 300 blocks the empty one is 299 and the newest line with text is 298, which is blockCount() -
  // 2.
  EXPECT_GE(console->cursorForPosition(QPoint(4, console->viewport()->height() - 4)).blockNumber(),
            console->document()->blockCount() - 2);
  EXPECT_TRUE(ConsoleText().startsWith(QStringLiteral("Processing photo_")));
  EXPECT_TRUE(std::regex_search(
      ConsoleText().toStdString(),
      std::regex(R"(\nProcessed 600 file\(s\), 0 of them cleaned, 600 error\(s\)\.\n)"
                 R"(Cleaned total of 0 byte\(s\) in \d+:\d\d:\d\d\.\n$)")));
  // The log keeps everything.
  EXPECT_EQ(WithoutTimes(Process().LogText()),
            std::string(kHeader) + lines +
                "\r\nProcessed 600 file(s), 0 of them cleaned, 600 error(s).\r\n"
                "Cleaned total of 0 byte(s) in H:MM:SS.\r\n");
  const std::string saved = folder_ / "long.log";
  dialogs_.AnswerSaveFile(Qt(saved));
  Button("SaveLog")->click();
  EXPECT_EQ(FileText(saved), Process().LogText());
}

TEST_F(ProcessDialogTest, TheViewKeepsItsNewestLineInSightUnlessTheUserScrolledUp) {
  auto* console = Find<QPlainTextEdit>("Console");
  // The last line the view shows, by what its lowest pixel row holds.
  const auto lowestShownLine = [console] {
    return console->cursorForPosition(QPoint(4, console->viewport()->height() - 4)).blockNumber();
  };
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(AlreadyClean("p" + std::to_string(i) + ".jpg"));
  StartBatch(paths);
  ASSERT_TRUE(WaitForBatchEnd());
  Settle();
  // Number of the empty block after the final newline; the check below also accepts the last line
  // of text just above it.
  const int lastLine = console->document()->blockCount() - 1;
  EXPECT_GE(lowestShownLine(), lastLine - 1);
  EXPECT_EQ(console->verticalScrollBar()->value(), console->verticalScrollBar()->maximum());

  // Scrolled to the top, the view stays there while lines come in.
  Button("Cancel")->click();
  files_.HoldAt(Call::kOpen, "p20.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  // The worker can reach the gate before the dialog has handled the lines it sent. Without this
  // wait, the scroll position set below could be overtaken by text still on its way.
  ASSERT_TRUE(
      WaitUntil([&] { return ConsoleText().endsWith(QStringLiteral("Processing p20...")); }));
  EXPECT_GE(lowestShownLine(), console->document()->blockCount() - 2);  // while it runs too
  // Leaving the bottom tells the view that the user is reading; the remaining lines must then be
  // added without moving it.
  console->verticalScrollBar()->setValue(0);
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  Settle();
  EXPECT_EQ(console->verticalScrollBar()->value(), 0);
}

TEST_F(ProcessDialogTest, ALineBeingReadStaysInPlaceWhileOlderLinesGo) {
  auto* console = Find<QPlainTextEdit>("Console");
  QScrollBar* bar = console->verticalScrollBar();
  std::vector<std::string> paths;
  for (int i = 0; i < 600; ++i) {
    paths.push_back(NotAJpeg("photo_" + std::to_string(i) + "_" + std::string(80, 'n') + ".jpg"));
  }
  files_.HoldAt(Call::kOpen, "photo_400_" + std::string(80, 'n') + ".jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  ASSERT_TRUE(WaitUntil([&] {
    return ConsoleText().endsWith(QStringLiteral("Processing photo_400_") + QString(80, u'n') +
                                  QStringLiteral("..."));
  }));
  ASSERT_GT(Process().Log().ViewLength(), 39000u);  // full: every new line pushes one out
  // The scroll bar of a QPlainTextEdit counts displayed lines, so this is 20 rows above the end.
  // The view holds some 330 log lines and 199 files are still to come, so the line being read
  // moves up within the text but is not dropped itself.
  bar->setValue(bar->maximum() - 20);
  // The text is remembered and not the scroll value, because the value has to change as lines
  // above are removed if the same line is to stay in place.
  const QString read = console->cursorForPosition(QPoint(4, 4)).block().text();
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  Settle();
  EXPECT_EQ(console->cursorForPosition(QPoint(4, 4)).block().text(), read);
  // The view did not jump to the end either, although new lines arrived there.
  EXPECT_LT(bar->value(), bar->maximum());
}

// ---- Saving the log

TEST_F(ProcessDialogTest, SaveLogCompletesTheNameAndProposesItNextTime) {
  StartBatch({AlreadyClean("a.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  // Add Files has already asked a question, so the later counts are measured from here.
  const std::size_t asked = dialogs_.Questions().size();

  // A name without an extension gets ".log", a lone dot at the end is completed to ".log" and not
  // doubled, and an extension the user gave is kept.
  const struct {
    std::string chosen;
    std::string saved;
  } saves[] = {
      {folder_ / "report", folder_ / "report.log"},
      {folder_ / "second.", folder_ / "second.log"},
      {folder_ / "third.txt", folder_ / "third.txt"},
  };
  QString proposed = QStringLiteral("kavrel.log");
  for (const auto& save : saves) {
    dialogs_.AnswerSaveFile(Qt(save.chosen));
    Button("SaveLog")->click();
    const ScriptedDialogs::Question& question = dialogs_.Questions().back();
    EXPECT_EQ(question.kind, ScriptedDialogs::Question::Kind::kSaveFile);
    EXPECT_EQ(question.title, QStringLiteral("Save Log"));
    EXPECT_EQ(question.detail, QStringLiteral("Log Files (*.log;*.txt)|*.log;*.txt"));
    EXPECT_EQ(question.proposed, proposed) << save.chosen;
    EXPECT_EQ(FileText(save.saved), Process().LogText()) << save.chosen;
    // The next proposal is the completed name and not the one typed: after "report" it is the path
    // ending in "report.log".
    proposed = Qt(save.saved);
  }
  EXPECT_FALSE(Exists(folder_ / "report"));
  EXPECT_FALSE(Exists(folder_ / "second."));
  EXPECT_EQ(dialogs_.Questions().size(), asked + 3);  // no message box came up

  // Cancelling saves nothing and keeps the name.
  dialogs_.AnswerSaveFile(std::nullopt);
  // A cancelled dialog adds just its own question. That the proposal equals the last saved name
  // shows that the earlier cancel or save did not reset it.
  Button("SaveLog")->click();
  EXPECT_EQ(dialogs_.Questions().back().proposed, proposed);
  EXPECT_EQ(dialogs_.Questions().size(), asked + 4);
}

TEST_F(ProcessDialogTest, ALogThatCannotBeSavedIsReportedWithItsNameAndReason) {
  StartBatch({AlreadyClean("a.jpg")});
  ASSERT_TRUE(WaitForBatchEnd());
  const std::string log = Process().LogText();
  // The folder "missing" does not exist, so the file cannot be created. The name also has no
  // extension, which shows that the message gives the completed name.
  const std::string failing = folder_ / "missing/report";
  dialogs_.AnswerSaveFile(Qt(failing));
  Button("SaveLog")->click();

  const ScriptedDialogs::Question& box = dialogs_.Questions().back();
  EXPECT_EQ(box.kind, ScriptedDialogs::Question::Kind::kStopMessage);
  EXPECT_EQ(box.title, QStringLiteral("Save Log"));
  EXPECT_EQ(box.detail,
            Qt("The log could not be saved to " + failing + ".log:\n") +
                testing::SystemWords(ENOENT, "The system cannot find the path specified"));
  // The dialog and the log are as they were, and the log can be saved again.
  EXPECT_TRUE(Button("SaveLog")->isEnabled());
  EXPECT_EQ(Button("Cancel")->text(), QStringLiteral("&Close"));
  EXPECT_EQ(Process().LogText(), log);
  // Once the folder exists, the same name works. The last question recorded is then the file
  // dialog itself, which means no error box followed it.
  std::filesystem::create_directory(folder_ / "missing");
  dialogs_.AnswerSaveFile(Qt(failing + ".log"));
  Button("SaveLog")->click();
  EXPECT_EQ(dialogs_.Questions().back().kind, ScriptedDialogs::Question::Kind::kSaveFile);
  EXPECT_EQ(FileText(failing + ".log"), log);
}

// ---- Minimising

TEST_F(ProcessDialogTest, MinimizeTakesTheWholeProgramDownAndRestoringBringsItBack) {
  // The worker is held so that the batch is surely still running through minimising and restoring.
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch({Cleanable("a.jpg")});
  ASSERT_TRUE(files_.WaitUntilHeld());
  Button("Button1")->click();
  EXPECT_TRUE(Main().isMinimized());
  EXPECT_TRUE(Process().isMinimized());
  EXPECT_TRUE(Process().Running());  // the batch goes on
  Main().showNormal();               // restored from the taskbar
  Settle();
  EXPECT_FALSE(Main().isMinimized());
  EXPECT_FALSE(Process().isMinimized());
  EXPECT_TRUE(Process().isVisible());
  // Showing it again was the system's doing: no second batch started.
  EXPECT_EQ(Process().LogText(), std::string(kHeader) + "Processing a...");
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
}

// ---- The disabled main window

TEST_F(ProcessDialogTest, ClosingTheDisabledMainWindowDuringABatchEndsNothing) {
  const std::vector<std::string> paths = {Cleanable("a.jpg"), Cleanable("b.jpg")};
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch(paths);
  ASSERT_TRUE(files_.WaitUntilHeld());
  // The message loop runs as in the program; the close box of the greyed window is clicked
  // (the window system asks the window to close).
  bool stillThere = false;
  // Runs only once exec() below has started its loop, so the close request is handled as it would
  // be in the running program.
  QTimer::singleShot(0, &Main(), [&] { Main().windowHandle()->close(); });
  QTimer::singleShot(300, &Main(), [&] {
    // Everything is sampled before the release, while the batch must still be running. The results
    // are kept in a variable because the program may already have ended if the close was wrongly
    // obeyed.
    stillThere = Main().isVisible() && Process().isVisible() && Process().Running() &&
                 QApplication::activeWindow() == &Process();
    files_.Release();
  });
  QTimer::singleShot(400, &Main(), [&] {
    if (WaitForBatchEnd()) QCoreApplication::exit(7);
  });
  // Ends the loop if the batch hangs, so that the test fails with 99 and does not wait forever.
  QTimer::singleShot(8000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 7);  // 0: the program ended
  EXPECT_TRUE(stillThere);
  // The batch ran to its end, with its summary.
  EXPECT_EQ(files_.OpenedByWorker(), paths);
  EXPECT_NE(Process().LogText().find("Processed 2 file(s), 2 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
  // The end of the batch alone does not free the main window; the dialog has to be closed first.
  EXPECT_FALSE(Main().isEnabled());
  Button("Cancel")->click();  // Close: the window is given back, and closes as ever
  EXPECT_TRUE(Main().isEnabled());
  QTimer::singleShot(0, &Main(), [&] { Main().windowHandle()->close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(ProcessDialogTest, ActivatingTheDisabledMainWindowGivesTheKeyboardToTheDialog) {
  files_.HoldAt(Call::kOpen, "a.jpg");
  StartBatch({Cleanable("a.jpg"), Cleanable("b.jpg")});
  ASSERT_TRUE(files_.WaitUntilHeld());
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Process(); }));
  // A click on the greyed window, or on its taskbar button: the window system activates it,
  // and it hands the keyboard on.
  Main().activateWindow();
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeWindow(), &Process());

  // Minimised and restored from the taskbar: the dialog has the keyboard, and Esc stops.
  Button("Button1")->click();
  ASSERT_TRUE(WaitUntil([&] { return Main().isMinimized() && Process().isMinimized(); }));
  Main().showNormal();
  Main().activateWindow();
  QTest::qWait(100);
  EXPECT_FALSE(Process().isMinimized());
  ASSERT_EQ(QApplication::activeWindow(), &Process());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->window(), &Process());
  // The key goes to the control that really has the focus and not straight to the dialog, so the
  // test also shows that Esc reaches Stop from there.
  QTest::keyClick(focus, Qt::Key_Escape);
  files_.Release();
  ASSERT_TRUE(WaitForBatchEnd());
  // Stop was pressed while a.jpg was held, so that file is finished and b.jpg is not begun: 1
  // processed, not 2.
  EXPECT_NE(Process().LogText().find("Processed 1 file(s), 1 of them cleaned, 0 error(s).\r\n"),
            std::string::npos);
}

// ---- The program's end

class ProgramEndTest : public ProcessDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramEndTest, EndingTheProgramWaitsForTheFileBeingWritten) {
  // There are two ways to end: destroying the windows, or asking the dialog to stop and wait. Both
  // must return only after the worker has ended, and both are held to the same checks below.
  const bool destroyWindows = GetParam();
  const std::string a = Cleanable("a.jpg");
  const std::string b = Cleanable("b.jpg");
  files_.HoldAt(Call::kCreate, "a.TMP");  // a.jpg's cleaned copy is about to be written
  StartBatch({a, b});
  ASSERT_TRUE(files_.WaitUntilHeld());
  // Set on a timer because either way of ending blocks this thread until the worker is through;
  // nothing after it could open the gate.
  files_.ReleaseAfter(150ms);
  if (destroyWindows) {
    windows_ = Kavrel95Windows{};
  } else {
    Process().StopAndWaitForWorker();
  }
  // Checked with no further wait, so the file must be complete on return: the temporary copy is
  // gone, the original is kept as a.BAK and a.jpg is the smaller, cleaned one.
  EXPECT_FALSE(Exists(folder_ / "a.TMP"));
  EXPECT_EQ(ReadFile(folder_ / "a.BAK"), CameraLikeJpeg());
  EXPECT_LT(std::filesystem::file_size(a), CameraLikeJpeg().size());
  EXPECT_EQ(ReadFile(b), CameraLikeJpeg());  // not started
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // GoogleTest needs a distinct name for each parameter, made of letters,
                           // digits and underscores; these replace the bare numbers 0 and 1 in the
                           // results.
                           return info.param ? "WindowsDestroyed" : "QuitWaitsForTheWorker";
                         });

}  // namespace
}  // namespace kavrel::testing
