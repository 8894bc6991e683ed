#include "gui/processing/process_thread.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <utility>

#include "engine/designed/clean_jpg.h"
#include "engine/reporter.h"
#include "gui/processing/batch_texts.h"
#include "gui/processing/process_event.h"

namespace kavrel {

namespace {

std::uint64_t NextThreadId() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// The engine's texts, handed to the dialog as log notices.
class NoticeReporter final : public Reporter {
 public:
  explicit NoticeReporter(WorkerNotices& notices) : notices_(notices) {}

  void Write(std::string_view text) override {
    notices_.Add({WorkerNotice::Kind::kWrite, std::string(text)});
  }
  void WriteLn(std::string_view text) override {
    notices_.Add({WorkerNotice::Kind::kWriteLn, std::string(text)});
  }
  // The desktop edition reports failed steps in its own words; the engine never asks it for
  // a numbered error line.
  void ShowIOError(IoResult) override {}

 private:
  WorkerNotices& notices_;
};

}  // namespace

TProcessThread::TProcessThread(QObject& dialog, FileServices& files, CleanTotals& totals,
                               Batch batch)
    : dialog_(dialog),
      files_(files),
      totals_(totals),
      batch_(std::move(batch)),
      threadId_(NextThreadId()),
      notices_([this] {
        QCoreApplication::postEvent(&dialog_,
                                    new ProcessEvent(NoticesPostedEventType(), threadId_));
      }) {}

TProcessThread::~TProcessThread() {
  RequestStop();
  wait();
}

void TProcessThread::RequestStop() {
  stop_.store(true);
  // Under the pause's lock, so that a worker about to wait sees the request.
  const QMutexLocker lock(&pauseMutex_);
  pauseLifted_.wakeAll();
}

void TProcessThread::StopAtNextBlock() {
  files_.Interrupt();
  RequestStop();
}

void TProcessThread::SetPaused(bool paused) {
  const QMutexLocker lock(&pauseMutex_);
  paused_ = paused;
  if (!paused) pauseLifted_.wakeAll();
}

bool TProcessThread::Paused() const {
  const QMutexLocker lock(&pauseMutex_);
  return paused_;
}

bool TProcessThread::WaitWhilePaused() {
  QMutexLocker lock(&pauseMutex_);
  while (paused_ && !stop_.load()) pauseLifted_.wait(&pauseMutex_);
  return !stop_.load();
}

void TProcessThread::Notify(WorkerNotice::Kind kind, std::string text) {
  notices_.Add({kind, std::move(text)});
}

void TProcessThread::run() {
  Execute();
  // Last, after every other notice of the batch.
  QCoreApplication::postEvent(&dialog_, new ProcessEvent(ProcessDoneEventType(), threadId_));
}

void TProcessThread::Execute() {
  NoticeReporter reporter(notices_);
  const std::size_t count = batch_.paths.size();
  try {
    CleanEngine engine(Edition::kGui, files_, reporter, totals_, batch_.options);
    for (std::size_t i = 0; i < count; ++i) {
      if (stop_.load()) break;
      if (!WaitWhilePaused()) break;
      Notify(WorkerNotice::Kind::kElapsed,
             ElapsedText(std::chrono::steady_clock::now() - batch_.startTime));
      Notify(WorkerNotice::Kind::kFileName, FileLabelText(batch_.paths[i]));
      engine.CleanJPG(batch_.paths[i]);
      Notify(WorkerNotice::Kind::kPercent,
             PercentText(static_cast<std::int64_t>(i) + 1, static_cast<std::int64_t>(count)));
      Notify(WorkerNotice::Kind::kStep);
    }
    // The batch's files are on the medium before the dialog says it is done.
    engine.SyncFileSystems();
  } catch (...) {
    // An unexpected failure while one file was processed ends the batch; the completion
    // notice follows all the same and the summary reports what was finished.
  }
}

}  // namespace kavrel
