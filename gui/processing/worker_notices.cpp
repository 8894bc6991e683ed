/*
 * Collects notices under a mutex and wakes the receiver when the list stops being empty.
 */
#include "gui/processing/worker_notices.h"

#include <utility>

namespace kavrel {

WorkerNotices::WorkerNotices(std::function<void()> wake) : wake_(std::move(wake)) {}

void WorkerNotices::Add(WorkerNotice notice) {
  bool wasEmpty = false;
  {
    const std::lock_guard lock(mutex_);
    wasEmpty = notices_.empty();
    notices_.push_back(std::move(notice));
  }
  // Called after the lock is released, so a wake that calls TakeAll directly cannot deadlock.
  if (wasEmpty && wake_) wake_();
}

std::vector<WorkerNotice> WorkerNotices::TakeAll() {
  std::vector<WorkerNotice> taken;
  const std::lock_guard lock(mutex_);
  taken.swap(notices_);
  return taken;
}

}  // namespace kavrel
