// The worker's notices to the UI thread: label texts, progress steps and log text, in the
// order they were made.
//
// The worker adds notices without waiting for the UI thread (a short lock keeps the list
// whole); the first notice added to an empty list calls `wake`, which posts the event that
// makes the UI thread take them all at once. So every notice is followed by a wake-up event
// that has not been handled yet, and a notice made before the worker's completion notice is
// always taken before it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kavrel {

struct WorkerNotice {
  enum class Kind {
    kFileName,  // the file label's text
    kElapsed,   // the elapsed-time label's text
    kPercent,   // the percentage label's text
    kStep,      // one more file finished: the progress bar steps by 1
    kWrite,     // log text for the current line
    kWriteLn,   // log text that ends the line
  };
  Kind kind = Kind::kStep;
  std::string text{};
  friend bool operator==(const WorkerNotice&, const WorkerNotice&) = default;
};

class WorkerNotices {
 public:
  explicit WorkerNotices(std::function<void()> wake);

  // Any thread.
  void Add(WorkerNotice notice);
  // The UI thread: every notice added so far, oldest first; the list is empty afterwards.
  std::vector<WorkerNotice> TakeAll();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<WorkerNotice> notices_;
};

}  // namespace kavrel
