// The worker on its own: its notices in order, the completion notice last, pause and stop
// between files, an unexpected failure, and its end never cutting a file off.
#include "gui/processing/process_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/host_services.h"
#include "gui/processing/process_event.h"
#include "tests/gui/support/event_wait.h"
#include "tests/gui/support/gated_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using namespace std::chrono_literals;
using Kind = WorkerNotice::Kind;
using Call = testing::GatedFileServices::Call;

// Stands in for the dialog: keeps the events the worker posts, in order.
class Receiver final : public QObject {
 public:
  // Copied out while the event is being handled, since Qt deletes a posted event once it has been
  // delivered.
  struct Received {
    bool done;  // the completion notice; otherwise a wake-up for notices
    std::uint64_t threadId;
  };
  // Runs on the thread this object lives on, not on the worker, because Qt delivers posted events
  // in the receiver's thread. The list therefore needs no lock.
  bool event(QEvent* event) override {
    if (event->type() == ProcessDoneEventType() || event->type() == NoticesPostedEventType()) {
      received.push_back(
          {event->type() == ProcessDoneEventType(), static_cast<ProcessEvent*>(event)->ThreadId()});
      return true;
    }
    return QObject::event(event);
  }
  // Looks at the newest event alone. A wake-up posted after the completion notice would make this
  // false again, so waiting on it also leans on the notice coming last.
  bool Done() const { return !received.empty() && received.back().done; }
  std::vector<Received> received;
};

// The engine's file services, failing unexpectedly (by throwing) on one name.
class ThrowingFileServices final : public ForwardingFileServices {
 public:
  using ForwardingFileServices::ForwardingFileServices;
  // Throws on the worker's thread, from within the engine's own call, instead of reporting the
  // failure through the returned result.
  OpenResult Open(std::string_view path, OpenMode mode) override {
    if (path.ends_with("boom.jpg")) throw std::runtime_error("unexpected");
    return ForwardingFileServices::Open(path, mode);
  }
};

// A test's worker is a local of the test body, so it ends before the receiver, totals and file
// services handed to it. gated_ wraps disk_ and must be declared after it.
class ProcessThreadTest : public ::testing::Test {
 protected:
  ~ProcessThreadTest() override { gated_.Release(); }

  std::string Cleanable(const std::string& name) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, testing::CameraLikeJpeg());
    return path;
  }
  // A hundred bytes of 0x42 lack the FF D8 that a JPEG begins with, so the engine answers with
  // "Unknown header".
  std::string NotAJpeg(const std::string& name) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, std::vector<std::uint8_t>(100, 0x42));
    return path;
  }
  TProcessThread::Batch MakeBatch(std::vector<std::string> paths) {
    return {std::move(paths), CleanOptions{}, std::chrono::steady_clock::now()};
  }
  static std::vector<WorkerNotice> Take(TProcessThread& worker) { return worker.TakeNotices(); }

  testing::TempFolder folder_;
  HostFileServices disk_;
  testing::GatedFileServices gated_{disk_};
  Receiver receiver_;
  CleanTotals totals_;
};

TEST_F(ProcessThreadTest, HandsOverEveryFileInOrderAndPostsTheCompletionNoticeLast) {
  const std::string a = Cleanable("a.jpg");
  const std::string b = NotAJpeg("b.jpeg");
  // Taken before the worker starts, because cleaning replaces a.jpg under the same name.
  const std::int64_t sizeBefore = std::filesystem::file_size(a);
  TProcessThread worker(receiver_, disk_, totals_, MakeBatch({a, b}));
  worker.start();
  // The events arrive as this thread processes them. The join on the next line comes before the
  // file size and the totals are read, so that neither can still change.
  ASSERT_TRUE(testing::WaitUntil([&] { return receiver_.Done(); }));
  ASSERT_TRUE(worker.wait(5000));

  const std::int64_t removed = sizeBefore - std::filesystem::file_size(a);
  ASSERT_GT(removed, 0);
  const std::vector<WorkerNotice> notices = Take(worker);
  // Two files with six notices each: 2 * 6 = 12.
  ASSERT_EQ(notices.size(), 12u);
  // Per file: elapsed time, name, the engine's texts, percentage, one step.
  EXPECT_EQ(notices[0].kind, Kind::kElapsed);
  // The text is fixed for the first file alone, as the batch was stamped a moment ago. The second
  // file's time, in notices[6], depends on the machine, so just its kind is checked.
  EXPECT_EQ(notices[0].text, "0:00:00");
  // The file name notice keeps the extension while the log text drops it: "a.jpg" here,
  // "Processing a..." in the next notice.
  EXPECT_EQ(notices[1], (WorkerNotice{Kind::kFileName, "a.jpg"}));
  EXPECT_EQ(notices[2], (WorkerNotice{Kind::kWrite, "Processing a..."}));
  EXPECT_EQ(notices[3],
            (WorkerNotice{Kind::kWriteLn, "Cleaned " + std::to_string(removed) + " bytes"}));
  // One of two files done is 50%; the second brings it to 100%.
  EXPECT_EQ(notices[4], (WorkerNotice{Kind::kPercent, "50%"}));
  EXPECT_EQ(notices[5], (WorkerNotice{Kind::kStep}));
  EXPECT_EQ(notices[6].kind, Kind::kElapsed);
  EXPECT_EQ(notices[7], (WorkerNotice{Kind::kFileName, "b.jpeg"}));
  EXPECT_EQ(notices[8], (WorkerNotice{Kind::kWrite, "Processing b..."}));
  EXPECT_EQ(notices[9], (WorkerNotice{Kind::kWriteLn, "Unknown header"}));
  EXPECT_EQ(notices[10], (WorkerNotice{Kind::kPercent, "100%"}));
  EXPECT_EQ(notices[11], (WorkerNotice{Kind::kStep}));
  // a.jpg counts as cleaned and b.jpeg as an error; the removed bytes come from a.jpg alone.
  EXPECT_EQ(totals_, (CleanTotals{1, 1, removed}));

  // A wake-up came first, the completion notice last and once; all name this worker.
  ASSERT_GE(receiver_.received.size(), 2u);
  EXPECT_FALSE(receiver_.received.front().done);
  int completions = 0;
  for (const Receiver::Received& event : receiver_.received) {
    EXPECT_EQ(event.threadId, worker.ThreadID());
    completions += event.done;
  }
  EXPECT_EQ(completions, 1);
}

TEST_F(ProcessThreadTest, WorkersHaveIdentifiersNoLaterWorkerRepeats) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 5; ++i) {
    TProcessThread worker(receiver_, disk_, totals_, MakeBatch({}));
    worker.start();
    // Joins without processing events: a worker's end must not depend on the receiver having
    // handled what was posted.
    ASSERT_TRUE(worker.wait(5000));
    ids.push_back(worker.ThreadID());
  }
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  EXPECT_NE(ids.front(), 0u);  // 0 names no worker
}

TEST_F(ProcessThreadTest, APauseTakesEffectBeforeTheNextFileAndAStopEndsTheWait) {
  const std::string a = Cleanable("a.jpg");
  const std::string b = Cleanable("b.jpg");
  // Holding the worker inside the open of a.jpg puts the pause in the middle of a file whatever
  // the machine's speed.
  gated_.HoldAt(Call::kOpen, "a.jpg");
  TProcessThread worker(receiver_, gated_, totals_, MakeBatch({a, b}));
  worker.start();
  ASSERT_TRUE(gated_.WaitUntilHeld());
  // Paused in the middle of a.jpg: the file is finished all the same.
  worker.SetPaused(true);
  EXPECT_TRUE(worker.Paused());
  gated_.Release();
  std::vector<WorkerNotice> notices;
  ASSERT_TRUE(testing::WaitUntil([&] {
    // Taking the notices empties the worker's queue, so each poll adds to what earlier polls took.
    // A step is the last notice of a file, which is why it ends the wait.
    for (WorkerNotice& notice : Take(worker)) notices.push_back(std::move(notice));
    return !notices.empty() && notices.back().kind == Kind::kStep;
  }));
  EXPECT_EQ(totals_.FilesCleaned, 1);
  // It waits now, before b.jpg.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(worker.isRunning());
  // A paused worker sends nothing, not even a new elapsed time.
  EXPECT_TRUE(Take(worker).empty());
  EXPECT_EQ(gated_.OpenedByWorker(), (std::vector<std::string>{a}));

  // The pause is not lifted first: the stop request alone has to wake the waiting worker, or the
  // waits below run out.
  worker.RequestStop();
  ASSERT_TRUE(testing::WaitUntil([&] { return receiver_.Done(); }));
  ASSERT_TRUE(worker.wait(5000));
  EXPECT_EQ(gated_.OpenedByWorker(), (std::vector<std::string>{a}));
  EXPECT_EQ(totals_.FilesCleaned, 1);
}

TEST_F(ProcessThreadTest, LiftingThePauseGoesOnWithTheNextFile) {
  const std::string a = Cleanable("a.jpg");
  const std::string b = Cleanable("b.jpg");
  TProcessThread worker(receiver_, gated_, totals_, MakeBatch({a, b}));
  worker.SetPaused(true);  // before the first file
  worker.start();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(gated_.OpenedByWorker().empty());
  worker.SetPaused(false);
  ASSERT_TRUE(testing::WaitUntil([&] { return receiver_.Done(); }));
  EXPECT_EQ(gated_.OpenedByWorker(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(totals_.FilesCleaned, 2);
}

TEST_F(ProcessThreadTest, AStopBeforeTheFirstFileStillPostsTheCompletionNotice) {
  TProcessThread worker(receiver_, gated_, totals_, MakeBatch({Cleanable("a.jpg")}));
  // Requested before start(), so the request must survive the start and be seen before the first
  // file is opened.
  worker.RequestStop();
  worker.start();
  ASSERT_TRUE(testing::WaitUntil([&] { return receiver_.Done(); }));
  EXPECT_TRUE(Take(worker).empty());
  EXPECT_TRUE(gated_.OpenedByWorker().empty());
}

TEST_F(ProcessThreadTest, AnUnexpectedFailureEndsTheLoopAndTheCompletionNoticeFollows) {
  ThrowingFileServices throwing(disk_);
  const std::string a = Cleanable("a.jpg");
  const std::string boom = Cleanable("boom.jpg");
  const std::string c = Cleanable("c.jpg");
  // The throwing file stands between two cleanable ones, which tells a loop that ends at the
  // failure from one that skips the file and goes on.
  TProcessThread worker(receiver_, throwing, totals_, MakeBatch({a, boom, c}));
  worker.start();
  ASSERT_TRUE(testing::WaitUntil([&] { return receiver_.Done(); }));
  int steps = 0;
  for (const WorkerNotice& notice : Take(worker)) steps += notice.kind == Kind::kStep;
  EXPECT_EQ(steps, 1);  // only a.jpg was finished
  EXPECT_EQ(totals_.FilesCleaned, 1);
  EXPECT_EQ(testing::ReadFile(c), testing::CameraLikeJpeg());  // never reached
}

TEST_F(ProcessThreadTest, EndingAWorkerWaitsForTheFileItIsWriting) {
  const std::string a = Cleanable("a.jpg");
  const std::string b = Cleanable("b.jpg");
  gated_.HoldAt(Call::kCreate, "a.TMP");  // a.jpg's cleaned copy is about to be written
  {
    TProcessThread worker(receiver_, gated_, totals_, MakeBatch({a, b}));
    worker.start();
    ASSERT_TRUE(gated_.WaitUntilHeld());
    // Released with a delay, so that the destructor at the closing brace meets a worker still busy
    // with a.jpg and has to wait for it.
    gated_.ReleaseAfter(150ms);
  }  // the worker is destroyed here, as at the program's end
  // a.jpg was finished whole: cleaned in place, its original under the backup name, no
  // temporary file left; b.jpg was not started.
  EXPECT_FALSE(testing::Exists(folder_ / "a.TMP"));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), testing::CameraLikeJpeg());
  EXPECT_LT(std::filesystem::file_size(a), testing::CameraLikeJpeg().size());
  EXPECT_EQ(totals_.FilesCleaned, 1);
  EXPECT_EQ(testing::ReadFile(b), testing::CameraLikeJpeg());
  EXPECT_FALSE(testing::Exists(folder_ / "b.BAK"));
}

}  // namespace
}  // namespace kavrel
