#include "gui/processing/processing_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "engine/product.h"
#include "gui/common/application_identity.h"
#include "gui/common/controls.h"
#include "gui/common/help_context.h"
#include "gui/common/path_text.h"
#include "gui/common/system_error_text.h"
#include "gui/common/system_shell.h"
#include "gui/common/ui_fonts.h"
#include "gui/common/ui_text.h"
#include "gui/common/window_frame.h"
#include "gui/processing/batch_texts.h"
#include "gui/processing/log_file.h"
#include "gui/processing/process_event.h"
#include "gui/processing/process_texts.h"
#include "gui/processing/process_thread.h"
#include "gui/processing/program_minimizer.h"
#include "gui/standard_dialogs/dialogs.h"

namespace kavrel {

namespace {

namespace texts = process_texts;

// Design positions and sizes in the 312 x 221 client area.
constexpr QSize kClientSize{312, 221};
constexpr QPoint kProcFileCaptionPosition{8, 8};
constexpr QPoint kProcFilePosition{88, 8};
constexpr QRect kTotalProgressGeometry{8, 32, 296, 25};
constexpr QPoint kTotalTimeCaptionPosition{8, 61};
constexpr QPoint kTotalTimePosition{78, 61};
constexpr QPoint kTotalPercentCaptionPosition{180, 61};
constexpr QPoint kTotalPercentPosition{277, 61};
constexpr QRect kConsoleGeometry{8, 80, 296, 97};
constexpr QRect kSaveLogGeometry{8, 188, 75, 23};
constexpr QRect kCancelGeometry{120, 188, 75, 23};
constexpr QRect kPauseGeometry{230, 188, 75, 23};
constexpr QRect kMinimizeGeometry{230, 4, 75, 23};

// The value labels end where the next control begins: the file name before the Minimize
// button, the elapsed time before the percentage's caption, the percentage at the edge.
constexpr int kGap = 4;
constexpr int kProcFileWidth = kMinimizeGeometry.left() - kProcFilePosition.x() - kGap;
constexpr int kTotalTimeWidth = kTotalPercentCaptionPosition.x() - kTotalTimePosition.x() - kGap;
constexpr int kTotalPercentWidth = kClientSize.width() - kTotalPercentPosition.x();

// While a batch runs, the widgets show what the worker reports at most this often: the
// labels and the log view change faster than anyone can read, and every refresh costs the
// window a repaint.
constexpr qint64 kRefreshIntervalMs = 40;

// Lines the log view takes off its top in place; more, and it is shown afresh.
constexpr std::size_t kMostLinesDroppedInPlace = 32;
// A point inside the log view's first visible line.
constexpr QPoint kTopOfView{4, 4};

// Help context numbers.
constexpr int kTotalProgressHelp = 101;
constexpr int kConsoleHelp = 102;
constexpr int kSaveLogHelp = 103;
constexpr int kCancelHelp = 104;
constexpr int kPauseHelp = 105;
constexpr int kMinimizeHelp = 106;

// Log text reaches the user as the file names in it are spelt on this system.
QString LogViewText(std::string_view text) { return PathText(text); }

// Sets a flag for as long as it lives, and gives it its former value back.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = before_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool before_;
};

void SetTextWhenChanged(QLabel* label, const std::string& text) {
  SetValueText(label, PathText(text));
}

}  // namespace

TProcess::TProcess(QWidget& owner, FileServices& files, Dialogs& dialogs)
    // A dialog border (fixed, on Windows a thin one) with a close box and a help button.
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      owner_(owner),
      files_(files),
      dialogs_(dialogs),
      beep_(SystemBeep),
      saveLogName_(UiText(texts::kDefaultLogName)) {
  setObjectName(QStringLiteral("Process"));
  setWindowTitle(UiText(texts::kCaption));
  setFont(ControlFont());
  setFixedSize(kClientSize);

  procFileCaption_ = MakeLabel(this, "ProcFile", texts::kProcFile, kProcFileCaptionPosition);
  procFile_ = MakeValueLabel(this, "Proc_File", kProcFilePosition, kProcFileWidth);

  totalProgress_ = Named(new QProgressBar(this), "TotalProgress");
  totalProgress_->setGeometry(kTotalProgressGeometry);
  totalProgress_->setTextVisible(false);
  totalProgress_->setRange(0, 1);
  totalProgress_->setValue(0);
  SetHelpContext(totalProgress_, kTotalProgressHelp);

  totalTimeCaption_ = MakeLabel(this, "Total_Time", texts::kTotalTime, kTotalTimeCaptionPosition);
  totalTime_ = MakeValueLabel(this, "TotalTime", kTotalTimePosition, kTotalTimeWidth);
  totalPercentCaption_ =
      MakeLabel(this, "TotalPercent", texts::kTotalPercent, kTotalPercentCaptionPosition);
  totalPercent_ = MakeValueLabel(this, "Total_Percent", kTotalPercentPosition, kTotalPercentWidth);

  console_ = Named(new QPlainTextEdit(this), "Console");
  console_->setGeometry(kConsoleGeometry);
  console_->setReadOnly(true);
  console_->setUndoRedoEnabled(false);
  console_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  console_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  console_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  console_->setAccessibleName(UiText(texts::kConsoleName));
  // The view follows the newest line until the user scrolls away from the end, and again once
  // they scroll back to it. Long lines wrap, and the view learns how many display lines a
  // line takes only as it lays it out, after the text has changed: while it follows, every
  // growth of the scroll range keeps it at the end.
  QScrollBar* bar = console_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
    if (!scrollingLog_) followLog_ = bar->value() >= bar->maximum();
  });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
    if (followLog_) ScrollLogTo(bar->maximum());
  });
  totalProgress_->setAccessibleName(UiText(texts::kTotalProgressName));
  TieCaption(procFileCaption_, procFile_);
  TieCaption(totalTimeCaption_, totalTime_);
  TieCaption(totalPercentCaption_, totalPercent_);
  SetHelpContext(console_, kConsoleHelp);

  saveLog_ = MakeButton(this, "SaveLog", texts::kSaveLog, kSaveLogGeometry, kSaveLogHelp);
  saveLog_->setEnabled(false);
  cancel_ = MakeButton(this, "Cancel", texts::kStop, kCancelGeometry, kCancelHelp);
  pause_ = MakeButton(this, "Pause", texts::kPause, kPauseGeometry, kPauseHelp);
  pause_->setEnabled(false);
  minimize_ = MakeButton(this, "Button1", texts::kMinimize, kMinimizeGeometry, kMinimizeHelp);
  // No button is the dialog's default: Enter in the log must not save it or close the
  // dialog. Enter on a button still presses it (keyPressEvent).
  for (QPushButton* button : {saveLog_, cancel_, pause_, minimize_}) button->setAutoDefault(false);
  minimizer_ = new ProgramMinimizer(this);
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  connect(refreshTimer_, &QTimer::timeout, this, &TProcess::RefreshWidgets);

  connect(saveLog_, &QPushButton::clicked, this, &TProcess::SaveLogClick);
  connect(cancel_, &QPushButton::clicked, this, &TProcess::CancelClick);
  connect(pause_, &QPushButton::clicked, this, &TProcess::PauseClick);
  connect(minimize_, &QPushButton::clicked, this, &TProcess::Button1Click);
}

TProcess::~TProcess() { StopAndWaitForWorker(); }

void TProcess::TakeBatch(std::vector<std::string> paths, CleanOptions options, bool beepWhenDone) {
  paths_ = std::move(paths);
  options_ = std::move(options);
  beepWhenDone_ = beepWhenDone;
}

// ---- The log

void TProcess::Write(std::string_view text) {
  log_.Write(text);
  ShowLog();
}

void TProcess::WriteLn(std::string_view text) {
  log_.WriteLn(text);
  ShowLog();
}

void TProcess::ShowLog() {
  const LogViewChange change = log_.TakeViewChange();
  if (change.Empty()) return;
  QScrollBar* bar = console_->verticalScrollBar();
  // The newest line stays in sight unless the user has scrolled up to read; an emptied view
  // has nothing to read above.
  if (log_.ViewLength() == 0) followLog_ = true;
  const bool followingEnd = followLog_;
  // What the text's change does to the scroll bar (lines taken off the top move it) is the
  // program's doing, not the user's.
  const FlagScope changing(scrollingLog_);
  // Taking many lines off the top of a text widget costs far more than showing the view
  // afresh, which is never longer than the cap; a reader's place is kept exactly, though.
  if (change.rebuild || (followingEnd && change.droppedLines > kMostLinesDroppedInPlace)) {
    console_->setPlainText(LogViewText(log_.ViewText()));
    ScrollLogTo(followingEnd ? bar->maximum() : 0);
    return;
  }
  // Where the reader is: the line at the top of the view, and how far into it (long lines
  // wrap, and the scroll bar counts display lines).
  const QTextBlock top = console_->cursorForPosition(kTopOfView).block();
  const int topLine = top.blockNumber();
  const int intoTopLine = bar->value() - top.firstLineNumber();
  QTextCursor cursor(console_->document());
  cursor.beginEditBlock();
  if (change.droppedLines > 0) {
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                        static_cast<int>(change.droppedLines));
    cursor.removeSelectedText();
  }
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(LogViewText(change.appended));
  cursor.endEditBlock();
  if (followingEnd) {
    ScrollLogTo(bar->maximum());
    return;
  }
  // Had the reader's line itself to go, the view shows the oldest line left.
  const int dropped = static_cast<int>(change.droppedLines);
  const bool topLineKept = topLine >= dropped;
  const QTextBlock kept =
      console_->document()->findBlockByNumber(topLineKept ? topLine - dropped : 0);
  ScrollLogTo(kept.firstLineNumber() + (topLineKept ? intoTopLine : 0));
}

void TProcess::ScrollLogTo(int line) {
  // The program's own scrolling tells nothing of whether the user follows the end.
  const FlagScope scrolling(scrollingLog_);
  console_->verticalScrollBar()->setValue(line);
}

// ---- Batch start

void TProcess::showEvent(QShowEvent* event) {
  // A window restored from the taskbar is shown again by the system; only the program's
  // own showing starts a batch.
  if (!event->spontaneous()) {
    if (!shownBefore_) {
      shownBefore_ = true;
      if (QWindow* window = windowHandle(); window && owner_.windowHandle()) {
        window->setTransientParent(owner_.windowHandle());
      }
      // Centred by its outer size: the frame the window manager draws counts.
      CentreOver(*this, owner_);
    }
    FormShow();
  }
  QDialog::showEvent(event);
}

void TProcess::FormShow() {
  // 1. A worker of a batch closed while it ran may still be finishing its file: it ends
  //    first, and its last texts and summary go into the log.
  if (thread_) {
    StopBatch();
    thread_->wait();
    CompleteBatch();
  }
  // 2.-7.
  startTime_ = std::chrono::steady_clock::now();
  cancel_->setText(UiText(texts::kStop));
  saveLog_->setEnabled(false);
  log_.ClearView();
  ShowLog();
  const int count = static_cast<int>(paths_.size());
  // A bar whose maximum is 0 shows Qt's busy animation; a batch without paths shows an
  // empty bar instead.
  totalProgress_->setRange(0, std::max(count, 1));
  totalProgress_->setValue(0);
  filesFinished_ = 0;
  pending_ = {};
  refreshTimer_->stop();
  SetValueText(totalPercent_, {});
  SetPauseCaption(false);
  totals_ = {};
  WriteLn(TitleLine(PathBytes(ApplicationTitle())));
  WriteLn(product::kCopyrightNotice);
  WriteLn("");
  pause_->setEnabled(true);
  // 8.-9. The worker takes its own copies, and is the current one before it runs.
  TProcessThread::Batch batch{paths_, options_, startTime_};
  thread_ = std::make_unique<TProcessThread>(*this, files_, totals_, std::move(batch));
  running_ = true;
  thread_->start();
}

// ---- The worker's notices and completion

bool TProcess::event(QEvent* event) {
  if (event->type() == ProcessDoneEventType()) {
    WMProcessDone(static_cast<ProcessEvent*>(event)->ThreadId());
    return true;
  }
  if (event->type() == NoticesPostedEventType()) {
    if (thread_ && static_cast<ProcessEvent*>(event)->ThreadId() == thread_->ThreadID()) {
      ApplyNotices();
    }
    return true;
  }
  return QDialog::event(event);
}

void TProcess::ApplyNotices() {
  std::vector<WorkerNotice> notices = thread_->TakeNotices();
  if (notices.empty()) return;
  for (WorkerNotice& notice : notices) {
    switch (notice.kind) {
      case WorkerNotice::Kind::kFileName:
        pending_.fileName = std::move(notice.text);
        break;
      case WorkerNotice::Kind::kElapsed:
        pending_.elapsed = std::move(notice.text);
        break;
      case WorkerNotice::Kind::kPercent:
        pending_.percent = std::move(notice.text);
        break;
      case WorkerNotice::Kind::kStep:
        ++filesFinished_;
        break;
      case WorkerNotice::Kind::kWrite:
        log_.Write(notice.text);
        break;
      case WorkerNotice::Kind::kWriteLn:
        log_.WriteLn(notice.text);
        break;
    }
  }
  ScheduleRefresh();
}

void TProcess::ScheduleRefresh() {
  if (refreshTimer_->isActive()) return;
  const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshIntervalMs;
  if (since >= kRefreshIntervalMs) {
    RefreshWidgets();
  } else {
    refreshTimer_->start(static_cast<int>(kRefreshIntervalMs - since));
  }
}

void TProcess::RefreshWidgets() {
  refreshTimer_->stop();
  sinceRefresh_.start();
  // The labels show the last of their texts, the bar the sum of its steps, the log view
  // everything written since, in one edit.
  if (pending_.fileName) SetElidedValueText(procFile_, PathText(*pending_.fileName));
  if (pending_.elapsed) SetTextWhenChanged(totalTime_, *pending_.elapsed);
  if (pending_.percent) SetTextWhenChanged(totalPercent_, *pending_.percent);
  pending_ = {};
  if (totalProgress_->value() != filesFinished_) {
    totalProgress_->setValue(static_cast<int>(filesFinished_));
  }
  ShowLog();
}

void TProcess::WMProcessDone(std::uint64_t threadId) {
  // A notice of an earlier worker, or one that names no worker of this dialog, changes
  // nothing.
  if (!thread_ || thread_->ThreadID() != threadId) return;
  CompleteBatch();
}

void TProcess::CompleteBatch() {
  // The worker has posted its last notice; once it has ended, its totals are final.
  thread_->wait();
  ApplyNotices();
  RefreshWidgets();
  SetElidedValueText(procFile_, {});
  WriteLn("");
  WriteLn(ProcessedLine(filesFinished_, totals_));
  WriteLn(CleanedTotalLine(totals_.BytesRemoved,
                           ElapsedText(std::chrono::steady_clock::now() - startTime_)));
  cancel_->setText(UiText(texts::kClose));
  saveLog_->setEnabled(true);
  if (beepWhenDone_ && beep_) beep_();
  pause_->setEnabled(false);
  running_ = false;
  thread_.reset();
  emit BatchFinished();
}

// ---- Buttons and closing

void TProcess::SetPauseCaption(bool paused) {
  pause_->setText(UiText(paused ? texts::kResume : texts::kPause));
}

void TProcess::StopBatch() {
  if (!thread_) return;
  // The stop first: a paused worker woken by the lifted pause must find it, or it would
  // start the next file.
  thread_->RequestStop();
  if (thread_->Paused()) {
    thread_->SetPaused(false);
    SetPauseCaption(false);
  }
}

void TProcess::CancelClick() {
  if (!running_) {
    close();
    return;
  }
  // The worker finishes the file it is cleaning, then ends; the completion steps follow.
  StopBatch();
}

void TProcess::PauseClick() {
  if (!thread_) return;
  const bool pausing = !thread_->Paused();
  thread_->SetPaused(pausing);
  SetPauseCaption(pausing);
}

void TProcess::Button1Click() { minimizer_->MinimizeAll(); }

void TProcess::keyPressEvent(QKeyEvent* event) {
  // Esc presses the Stop/Close button: during a batch it stops, it does not close.
  if (event->matches(QKeySequence::Cancel)) {
    cancel_->click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
      button->click();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void TProcess::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TProcess::FormClose() {
  // A running batch stops after its current file; its completion is handled later, on the
  // hidden dialog. The main window is given back at once.
  if (running_) StopBatch();
  emit Closed();
}

void TProcess::StopAndWaitForWorker() {
  if (!thread_) return;
  StopBatch();
  thread_->wait();
}

void TProcess::AbandonBatch() {
  if (!thread_) return;
  thread_->StopAtNextBlock();
  thread_->wait();
}

// ---- Saving the log

void TProcess::SaveLogClick() {
  const std::optional<QString> chosen = dialogs_.ChooseSaveFile(
      this, UiText(texts::kSaveLogTitle), UiText(texts::kSaveLogFilter), saveLogName_);
  if (!chosen) return;
  const std::string name = CompletedLogName(PathBytes(*chosen));
  saveLogName_ = PathText(name);
  const IoResult saved = SaveLogFile(files_, name, log_.LogText());
  if (saved == io::kOk) return;
  dialogs_.ShowStopMessage(this, UiText(texts::kSaveLogTitle),
                           UiText(texts::kSaveFailed) + saveLogName_ +
                               UiText(texts::kSaveFailedReason) + SystemErrorText(saved));
}

}  // namespace kavrel
