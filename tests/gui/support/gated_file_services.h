// File services that hold the batch's worker at a chosen call until the test lets it go on,
// so that a test can act while the worker is inside a given file: pause, stop, close the
// dialog, start the next batch, end the program.
//
// Only calls made on other threads than the one that created the services are held; the
// main window's own calls (counting, file information) pass straight through.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/forwarding_file_services.h"

namespace kavrel::testing {

class GatedFileServices final : public ForwardingFileServices {
 public:
  enum class Call { kOpen, kCreate };

  using ForwardingFileServices::ForwardingFileServices;
  ~GatedFileServices() override {
    Release();
    for (std::thread& releaser : releasers_) releaser.join();
  }

  // Holds the next call of `call` whose path ends in `suffix`.
  void HoldAt(Call call, std::string suffix) {
    const std::lock_guard lock(mutex_);
    call_ = call;
    suffix_ = std::move(suffix);
    armed_ = true;
    held_ = false;
  }
  // Waits until the worker is being held; false after 5 seconds without.
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return held_; });
  }
  bool Held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  // Lets the held call go on (and disarms the gate).
  void Release() {
    const std::lock_guard lock(mutex_);
    armed_ = false;
    held_ = false;
    changed_.notify_all();
  }
  // Lets it go on from another thread after `delay`, for a test whose own thread is about to
  // wait for the worker.
  void ReleaseAfter(std::chrono::milliseconds delay) {
    releasers_.emplace_back([this, delay] {
      std::this_thread::sleep_for(delay);
      Release();
    });
  }
  // The pictures the worker opened, in order: its Open calls of names ending in ".jpg" (the
  // engine also opens backup names to see whether they exist).
  std::vector<std::string> OpenedByWorker() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> pictures;
    for (const std::string& path : opened_) {
      if (path.ends_with(".jpg")) pictures.push_back(path);
    }
    return pictures;
  }

  OpenResult Open(std::string_view path, OpenMode mode) override {
    Gate(Call::kOpen, path);
    return ForwardingFileServices::Open(path, mode);
  }
  OpenResult Create(std::string_view path, const FileAccess& access) override {
    Gate(Call::kCreate, path);
    return ForwardingFileServices::Create(path, access);
  }

 private:
  void Gate(Call call, std::string_view path) {
    if (std::this_thread::get_id() == owner_) return;
    std::unique_lock lock(mutex_);
    if (call == Call::kOpen) opened_.emplace_back(path);
    if (!armed_ || call != call_ || !path.ends_with(suffix_)) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !armed_; });
  }

  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool held_ = false;
  Call call_ = Call::kOpen;
  std::string suffix_;
  std::vector<std::string> opened_;
  std::vector<std::thread> releasers_;
};

}  // namespace kavrel::testing
