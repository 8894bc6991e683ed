// TProcess: the dialog a batch runs behind.
//
// Start in the main window hands it the batch (the list's paths and the settings, copied)
// and shows it without making it modal; showing it starts the batch on one worker thread
// (TProcessThread). While the batch runs the dialog shows the file being cleaned, the
// elapsed time, the percentage, a progress bar and the processing log, and offers Pause and
// Stop; when the worker has ended it writes the summary into the log, offers the log for
// saving and beeps if the main window asks for it. Closing it gives the main window back at
// once, also while a batch runs: that batch stops after its current file, and its summary
// reaches the log of the hidden dialog.
//
// States: Idle (hidden), Running, Paused, Stopping (a stop was asked for; the worker is
// finishing its file), Finished. Running() is true from the worker's creation until its
// completion notice has been handled.
//
// Every control carries its name as its object name. Everything here runs on the UI
// thread, which alone owns the widgets and the log.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clean_options.h"
#include "gui/processing/process_log.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kavrel {

class Dialogs;
class FileServices;
class ProgramMinimizer;
class TProcessThread;

class TProcess : public QDialog {
  Q_OBJECT

 public:
  // `owner` is the window the dialog belongs to: it stands above it and is centred over it
  // the first time. `files` serve the batch's worker thread, so they must be usable from
  // another thread. `dialogs` ask for the log's file and report a failed save.
  TProcess(QWidget& owner, FileServices& files, Dialogs& dialogs);
  // Waits for a worker that is still finishing a file.
  ~TProcess() override;

  // Takes the next batch's inputs: copies, so nothing done in the main window later
  // reaches it. `beepWhenDone` is the main window's Beep When Done box: the dialog beeps
  // when the batch ends if it was ticked. Showing the dialog starts the batch.
  void TakeBatch(std::vector<std::string> paths, CleanOptions options, bool beepWhenDone);
  const std::vector<std::string>& BatchPaths() const { return paths_; }
  const CleanOptions& BatchOptions() const { return options_; }
  bool BatchBeepsWhenDone() const { return beepWhenDone_; }

  // The log: Write appends to the current line, WriteLn appends and ends it. The worker's
  // texts arrive here through its notices.
  void Write(std::string_view text);
  void WriteLn(std::string_view text);
  // Everything the log has held since the program started, as it is saved.
  const std::string& LogText() const { return log_.LogText(); }
  const ProcessLog& Log() const { return log_; }

  bool Running() const { return running_; }
  // The current worker; none between batches.
  const TProcessThread* Thread() const { return thread_.get(); }

  // Before the program ends: a running batch is asked to stop and the call returns once its
  // worker has finished the file it is writing.
  void StopAndWaitForWorker();
  // When the program has to end now (a signal, a lost display): a running batch stops at the
  // next block of the file it copies, that file's partial copy is removed and the photo
  // stays as it was; the call returns once the worker has ended.
  void AbandonBatch();

  // How the dialog beeps when a batch is done (the platform's beep at first).
  void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  // Every closing of the dialog ends here: FormClose, then it hides.
  void done(int result) override;

 public slots:
  void CancelClick();
  void PauseClick();
  void Button1Click();
  void SaveLogClick();

 signals:
  // The dialog has closed: the main window is to be given back.
  void Closed();
  // A batch's completion steps have run: the summary is in the log.
  void BatchFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void WMProcessDone(std::uint64_t threadId);
  void CompleteBatch();
  void StopBatch();
  void ApplyNotices();
  void ScheduleRefresh();
  void RefreshWidgets();
  void ShowLog();
  // Scrolls the log view to display line `line`.
  void ScrollLogTo(int line);
  void SetPauseCaption(bool paused);

  QWidget& owner_;
  FileServices& files_;
  Dialogs& dialogs_;
  std::function<void()> beep_;

  // The controls, by role; each carries its designed name as its object name.
  QLabel* procFileCaption_;      // "ProcFile"
  QLabel* procFile_;             // "Proc_File"
  QProgressBar* totalProgress_;  // "TotalProgress"
  QLabel* totalTimeCaption_;     // "Total_Time"
  QLabel* totalTime_;            // "TotalTime"
  QLabel* totalPercentCaption_;  // "TotalPercent"
  QLabel* totalPercent_;         // "Total_Percent"
  QPlainTextEdit* console_;      // "Console"
  QPushButton* saveLog_;         // "SaveLog"
  QPushButton* cancel_;          // "Cancel": Stop, and Close once the batch is over
  QPushButton* pause_;           // "Pause"
  QPushButton* minimize_;        // "Button1"
  ProgramMinimizer* minimizer_;
  QTimer* refreshTimer_;

  std::vector<std::string> paths_;
  CleanOptions options_;
  bool beepWhenDone_ = false;
  bool shownBefore_ = false;

  // The batch's state, shared with its worker as TProcessThread describes.
  std::chrono::steady_clock::time_point startTime_;
  CleanTotals totals_;
  std::int64_t filesFinished_ = 0;
  // The label texts the worker has reported since the widgets were last refreshed.
  struct PendingLabels {
    std::optional<std::string> fileName;
    std::optional<std::string> elapsed;
    std::optional<std::string> percent;
  };
  PendingLabels pending_;
  QElapsedTimer sinceRefresh_;
  ProcessLog log_;
  bool followLog_ = true;      // the log view keeps its newest line in sight
  bool scrollingLog_ = false;  // the program, not the user, is scrolling the log view
  QString saveLogName_;
  bool running_ = false;
  // Last, so that it goes first: the worker uses the totals above until it has ended.
  std::unique_ptr<TProcessThread> thread_;
};

}  // namespace kavrel
