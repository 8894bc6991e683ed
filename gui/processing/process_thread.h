// TProcessThread: the worker that runs one batch, handing each path to the engine in list
// order.
//
// It reads only its own copies of the paths and the settings, and touches no window: label
// texts, progress steps and log text go to the dialog as notices (WorkerNotices), the
// completion notice WM_PROCESSDONE last, after the loop however it ended. Before each file
// it checks the stop request and waits while a pause is requested, so a pause or a stop
// takes effect between files, never in the middle of one. Only a program that has to end
// now stops a file's copy at its next block (StopAtNextBlock): the engine then removes the
// partial copy and the photo stays as it was.
//
// Create it, let its owner note it as the current worker, then start() it.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/clean_options.h"
#include "gui/processing/interruptible_file_services.h"
#include "gui/processing/worker_notices.h"

namespace kavrel {

class FileServices;

class TProcessThread final : public QThread {
 public:
  struct Batch {
    std::vector<std::string> paths;
    CleanOptions options;
    // The moment the batch started; the elapsed-time label counts from it.
    std::chrono::steady_clock::time_point startTime;
  };

  // Notices and the completion notice go to `dialog`. `files` serves the engine on this
  // worker's thread; `totals` are advanced by it alone while it runs.
  TProcessThread(QObject& dialog, FileServices& files, CleanTotals& totals, Batch batch);
  // Asks the worker to stop and waits until it has ended, so that a file being written is
  // finished first.
  ~TProcessThread() override;

  // Names this worker in its notices. Unique for the program's run: a system thread
  // identifier can be handed to a later thread once this one has ended, and a late notice
  // of this worker must never pass for one of the next.
  std::uint64_t ThreadID() const { return threadId_; }

  // The UI thread's requests; any thread may make them.
  void RequestStop();
  // A stop that does not wait for the file being copied: its copy fails at the next block.
  void StopAtNextBlock();
  void SetPaused(bool paused);
  bool Paused() const;

  // The notices made so far, oldest first (the UI thread takes them).
  std::vector<WorkerNotice> TakeNotices() { return notices_.TakeAll(); }

 protected:
  void run() override;

 private:
  void Execute();
  // Waits while a pause is requested; false when a stop was requested.
  bool WaitWhilePaused();
  void Notify(WorkerNotice::Kind kind, std::string text = {});

  QObject& dialog_;
  InterruptibleFileServices files_;
  CleanTotals& totals_;
  const Batch batch_;
  const std::uint64_t threadId_;
  WorkerNotices notices_;

  std::atomic<bool> stop_{false};
  mutable QMutex pauseMutex_;
  QWaitCondition pauseLifted_;
  bool paused_ = false;  // guarded by pauseMutex_
};

}  // namespace kavrel
