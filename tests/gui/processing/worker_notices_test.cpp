// The worker's notices: taken in the order they were made, with a wake-up for every notice
// that finds the list empty.
#include "gui/processing/worker_notices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {

using Kind = WorkerNotice::Kind;

TEST(WorkerNotices, WakesWhenTheFirstNoticeArrivesAndKeepsTheOrder) {
  int wakes = 0;
  WorkerNotices notices([&] { ++wakes; });
  notices.Add({Kind::kFileName, "a.jpg"});
  notices.Add({Kind::kWrite, "Processing a..."});
  notices.Add({Kind::kWriteLn, "Already clean"});
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(notices.TakeAll(), (std::vector<WorkerNotice>{{Kind::kFileName, "a.jpg"},
                                                          {Kind::kWrite, "Processing a..."},
                                                          {Kind::kWriteLn, "Already clean"}}));
  EXPECT_TRUE(notices.TakeAll().empty());
  notices.Add({Kind::kStep});
  EXPECT_EQ(wakes, 2);  // the list was empty again
}

TEST(WorkerNotices, NoticesFromAnotherThreadArriveWholeAndInOrder) {
  // The UI thread takes while the worker adds; every notice it takes follows the ones
  // before it, and each taking was announced by a wake-up.
  std::atomic<int> wakes{0};
  WorkerNotices notices([&] { ++wakes; });
  constexpr int kCount = 200000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) notices.Add({Kind::kWrite, std::to_string(i)});
  });
  std::vector<WorkerNotice> taken;
  int takings = 0;
  while (static_cast<int>(taken.size()) < kCount) {
    std::vector<WorkerNotice> some = notices.TakeAll();
    if (some.empty()) continue;
    ++takings;
    taken.insert(taken.end(), some.begin(), some.end());
  }
  worker.join();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(taken[i].text, std::to_string(i)) << i;
  EXPECT_GE(wakes.load(), takings);
}

}  // namespace
}  // namespace kavrel
