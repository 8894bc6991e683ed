// The folder locks of one kavrel run, shared by its threads.
//
// Another Kavrel process (kavrel32, kavrel95, another kavrel) never cleans a file of a folder
// while this run holds the folder's lock, and the other way round. The lock belongs to the
// process, so the threads of one run share it: the first thread to work in a folder takes it,
// the last to leave lets it go, and the threads in between work side by side.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_services.h"

namespace kavrel::cli {

class FolderLocks {
 public:
  explicit FolderLocks(FileServices& services) : services_(services) {}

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
    // The lock was taken for this hold, and this run never held the folder before: no
    // other Kavrel process is at work in it, nor has this run been. False when the host keeps
    // no locks there.
    bool firstHold = false;

   private:
    friend class FolderLocks;
    FolderLocks* owner_ = nullptr;
    std::string folder_;
  };

  // Waits, up to the bound of the file services, while another process holds the folder.
  Hold Acquire(const std::string& folder);

 private:
  struct Entry {
    int holders = 0;
    bool acquiring = false;
    bool everHeld = false;
    int attempts = 0;                // how often the lock was asked for
    IoResult lastFailure = io::kOk;  // what the last attempt got
    std::unique_ptr<FolderLock> lock;
  };
  void Release(const std::string& folder);

  FileServices& services_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kavrel::cli
