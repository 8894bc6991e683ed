// The folder locks of a run: its threads share a folder, other programs are held off while
// it works there, and get their turn when it keeps the folder busy.
#include "cli/folder_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/posix/posix_file_services.h"
#include "tests/support/temp_folder.h"

namespace kavrel::cli {
namespace {

using namespace std::chrono_literals;
using kavrel::testing::TempFolder;

TEST(FolderLocksTest, ThreadsOfARunShareAFolderThatOthersMustWaitFor) {
  TempFolder folder;
  const std::string path = folder.Path().string();
  PosixFileServices services;
  PosixFileServices other(100ms);  // another program, waiting briefly
  std::vector<std::string> firstHolds;
  FolderLocks locks(services, [&](const std::string& held) { firstHolds.push_back(held); });
  {
    FolderLocks::Hold first = locks.Acquire(path);
    const auto start = std::chrono::steady_clock::now();
    FolderLocks::Hold second = locks.Acquire(path);  // at once, not after the first
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(first.code, io::kOk);
    EXPECT_EQ(second.code, io::kOk);
    EXPECT_EQ(firstHolds, std::vector<std::string>{path});
    first = {};
    EXPECT_EQ(other.LockFolder(path).code, io::kSharingViolation);  // the second holds it
  }
  EXPECT_EQ(other.LockFolder(path).code, io::kOk);
  // Held again later in the run: not the first hold any more.
  EXPECT_EQ(locks.Acquire(path).code, io::kOk);
  EXPECT_EQ(firstHolds, std::vector<std::string>{path});
}

TEST(FolderLocksTest, AFolderKeptBusyIsLetGoForOthersNowAndThen) {
  TempFolder folder;
  const std::string path = folder.Path().string();
  PosixFileServices services;
  std::atomic<int> working{0};
  std::atomic<bool> sweptAlone{true};
  FolderLocks locks(
      services,
      [&](const std::string&) {
        // The first hold's work is done before any thread works in the folder.
        std::this_thread::sleep_for(50ms);
        if (working.load() != 0) sweptAlone = false;
      },
      200ms);
  std::atomic<bool> stop{false};
  std::vector<std::jthread> workers;
  // Four threads that keep files of the folder in work without a gap.
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        const FolderLocks::Hold hold = locks.Acquire(path);
        working++;
        std::this_thread::sleep_for(15ms);
        working--;
      }
    });
  }
  std::this_thread::sleep_for(100ms);
  PosixFileServices other(3000ms);
  const auto start = std::chrono::steady_clock::now();
  const LockResult taken = other.LockFolder(path);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(taken.code, io::kOk);
  EXPECT_LT(waited, 1500ms);
  EXPECT_TRUE(sweptAlone.load());
  stop = true;
}

}  // namespace
}  // namespace kavrel::cli
