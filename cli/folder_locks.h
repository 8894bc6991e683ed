// The folder locks of one kavrel run, shared by its threads.
//
// Another Kavrel process (kavrel32, kavrel95, another kavrel) never cleans a file of a folder
// while this run holds the folder's lock, and the other way round. The lock belongs to the
// process, so the threads of one run share it: the first thread to work in a folder takes it,
// the last to leave lets it go, and the threads in between work side by side. A folder the
// run keeps busy is let go for a moment after every slice of time it was held, so that
// another program waiting for it is not held off for the whole run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_services.h"

namespace kavrel::cli {

class FolderLocks {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the threads of a run go on taking files of a held folder before they let it go;
  // the others ask for it again at least every 16 ms, so the pause of 50 ms gives them a turn.
  static constexpr std::chrono::milliseconds kHoldSlice{1000};
  static constexpr std::chrono::milliseconds kHandOnPause{50};

  // Called when this run first holds a folder (and the host keeps locks there), before any
  // thread of the run works in it: no other Kavrel process is at work there, nor has this
  // run been, so what a killed run left behind may go.
  using FirstHold = std::function<void(const std::string& folder)>;

  explicit FolderLocks(FileServices& services, FirstHold firstHold = {},
                       std::chrono::milliseconds slice = kHoldSlice)
      : services_(services), firstHold_(std::move(firstHold)), slice_(slice) {}

  // Holds a folder while it lives; empty (code set) when the folder could not be had.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    IoResult code = io::kOk;

   private:
    friend class FolderLocks;
    FolderLocks* owner_ = nullptr;
    std::string folder_;
  };

  // Waits, up to the bound of the file services, while another process holds the folder.
  // `folder` names the folder for this run; the lock is taken (and the first hold's work
  // done) on `lockPath` where given, a name for the same folder that resolves nothing again.
  Hold Acquire(const std::string& folder, const std::string& lockPath = {});

 private:
  struct Entry {
    int holders = 0;
    bool acquiring = false;
    bool handingOn = false;  // the lock is being let go for a moment
    Clock::time_point heldSince;
    bool everHeld = false;
    int attempts = 0;                // how often the lock was asked for
    IoResult lastFailure = io::kOk;  // what the last attempt got
    std::unique_ptr<FolderLock> lock;
  };
  void Release(const std::string& folder);

  FileServices& services_;
  FirstHold firstHold_;
  std::chrono::milliseconds slice_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kavrel::cli
