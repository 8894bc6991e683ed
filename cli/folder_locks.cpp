#include "cli/folder_locks.h"

#include <thread>
#include <utility>

namespace kavrel::cli {

FolderLocks::Hold::Hold(Hold&& other) noexcept
    : code(other.code),
      owner_(std::exchange(other.owner_, nullptr)),
      folder_(std::move(other.folder_)) {}

FolderLocks::Hold& FolderLocks::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    if (owner_ != nullptr) owner_->Release(folder_);
    code = other.code;
    owner_ = std::exchange(other.owner_, nullptr);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

FolderLocks::Hold::~Hold() {
  if (owner_ != nullptr) owner_->Release(folder_);
}

FolderLocks::Hold FolderLocks::Acquire(const std::string& folder, const std::string& lockPath) {
  const std::string& where = lockPath.empty() ? folder : lockPath;
  std::unique_lock guard(mutex_);
  Entry& entry = entries_[folder];
  // Another thread of this run is taking the lock: its answer serves this one too, so that a
  // folder held elsewhere costs one wait, not one per file.
  const int attemptsBefore = entry.attempts;
  changed_.wait(guard, [&] { return !entry.acquiring && !entry.handingOn; });
  Hold hold;
  if (entry.holders == 0 && entry.attempts != attemptsBefore && entry.lastFailure != io::kOk) {
    hold.code = entry.lastFailure;
    return hold;
  }
  if (entry.holders > 0) {
    if (Clock::now() - entry.heldSince < slice_) {
      entry.holders += 1;
      hold.owner_ = this;
      hold.folder_ = folder;
      return hold;
    }
    // Held for a whole slice: the threads at work finish their files, the lock goes for a
    // moment, and another Kavrel program waiting for the folder gets its turn.
    entry.handingOn = true;
    changed_.wait(guard, [&] { return entry.holders == 0; });
    guard.unlock();
    std::this_thread::sleep_for(kHandOnPause);
    guard.lock();
  }
  entry.handingOn = false;
  entry.acquiring = true;
  guard.unlock();
  LockResult taken = services_.LockFolder(where);
  // The other threads wait while `acquiring`: the first hold's work is done before they
  // join.
  if (taken.code == io::kOk && taken.lock != nullptr && firstHold_) {
    guard.lock();
    const bool first = !entry.everHeld;
    entry.everHeld = true;
    guard.unlock();
    if (first) firstHold_(where);
  }
  guard.lock();
  entry.acquiring = false;
  entry.attempts += 1;
  entry.lastFailure = taken.code;
  changed_.notify_all();
  if (taken.code != io::kOk) {
    hold.code = taken.code;
    return hold;
  }
  entry.lock = std::move(taken.lock);
  entry.holders = 1;
  entry.heldSince = Clock::now();
  hold.owner_ = this;
  hold.folder_ = folder;
  return hold;
}

void FolderLocks::Release(const std::string& folder) {
  std::lock_guard guard(mutex_);
  auto found = entries_.find(folder);
  if (found == entries_.end()) return;
  if (--found->second.holders == 0) {
    found->second.lock.reset();
    changed_.notify_all();
  }
}

}  // namespace kavrel::cli
