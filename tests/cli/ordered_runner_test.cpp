// The runner on jobs that record when they run: results in list order, jobs sharing a key
// never side by side and in list order, the others truly at the same time.
#include "cli/ordered_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace kavrel::cli {
namespace {

using namespace std::chrono_literals;

// Keys 1, 2 and 3 stand for a, b and c. Job 2 waits for jobs 0 and 1. Job 4 waits for job 2 alone,
// the last holder of its key, since job 2 has already waited for job 0. Job 5 names its key twice,
// yet waits once for job 3 and never for itself.
TEST(OrderByKeysTest, EachJobWaitsForTheLastEarlierOneSharingAKey) {
  // 0:{a}  1:{b}  2:{a,b}  3:{c}  4:{a}  5:{c,c}
  const JobOrder order = OrderByKeys({{1}, {2}, {1, 2}, {3}, {1}, {3, 3}});
  EXPECT_EQ(order.waitsFor, (std::vector<std::uint32_t>{0, 0, 2, 0, 1, 1}));
  EXPECT_EQ(order.followers[0], std::vector<std::uint32_t>{2});
  EXPECT_EQ(order.followers[1], std::vector<std::uint32_t>{2});
  EXPECT_EQ(order.followers[2], std::vector<std::uint32_t>{4});
  EXPECT_EQ(order.followers[3], std::vector<std::uint32_t>{5});
  // Two keys shared with one earlier job make one wait.
  const JobOrder twice = OrderByKeys({{1, 2}, {1, 2}});
  EXPECT_EQ(twice.waitsFor, (std::vector<std::uint32_t>{0, 1}));
}

// All key lists are empty, so no job waits for another. The pauses vary with the index: job 0
// sleeps 1800 microseconds and job 6 not at all. delivered has no lock, so the test relies on
// deliveries not overlapping.
TEST(OrderedRunnerTest, DeliversInListOrderWhateverTheFinishingOrder) {
  constexpr std::size_t kJobs = 300;
  std::vector<JobKeys> keys(kJobs);
  std::vector<std::size_t> delivered;
  OrderedRunner<std::size_t>::Run(
      keys, 8,
      [](std::size_t job) {
        // Later jobs often finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((kJobs - job) % 7 * 300));
        return job * 10;
      },
      [&](std::size_t job, std::size_t&& result) {
        EXPECT_EQ(result, job * 10);
        delivered.push_back(job);
      });
  ASSERT_EQ(delivered.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(delivered[i], i);
}

TEST(OrderedRunnerTest, JobsSharingAKeyRunAloneAndInListOrder) {
  constexpr std::size_t kJobs = 400;
  constexpr std::uint64_t kKeys = 5;
  // The fixed seed gives the same keys in every run. With five keys for 400 jobs collisions are
  // frequent, and the second key drawn may equal the first.
  std::mt19937 random(7);
  std::vector<JobKeys> keys(kJobs);
  for (JobKeys& jobKeys : keys) {
    jobKeys.push_back(random() % kKeys);
    if (random() % 3 == 0) jobKeys.push_back(random() % kKeys);
  }
  std::mutex mutex;
  std::map<std::uint64_t, int> running;          // jobs at work per key
  std::map<std::uint64_t, std::size_t> lastRun;  // the last job started per key
  std::map<std::uint64_t, bool> anyRun;
  std::atomic<int> violations{0};
  OrderedRunner<int>::Run(
      keys, 8,
      [&](std::size_t job) {
        {
          std::lock_guard guard(mutex);
          for (const std::uint64_t key : keys[job]) {
            // A job that lists a key twice raises the counter twice by itself; the count keeps its
            // own second step from passing for an overlap.
            if (running[key]++ > 0 && std::count(keys[job].begin(), keys[job].end(), key) == 1) {
              violations++;
            }
            if (anyRun[key] && lastRun[key] > job) violations++;
            anyRun[key] = true;
            lastRun[key] = job;
          }
        }
        // Sleeps with the mutex released, so that a second job on the same key could get in and be
        // noticed.
        std::this_thread::sleep_for(50us);
        std::lock_guard guard(mutex);
        for (const std::uint64_t key : keys[job]) running[key]--;
        return 0;
      },
      [](std::size_t, int&&) {});
  EXPECT_EQ(violations.load(), 0);
}

TEST(OrderedRunnerTest, JobsThatShareNothingRunAtTheSameTime) {
  // Four jobs that each wait until all four have started: they finish only side by side.
  std::atomic<int> started{0};
  std::atomic<bool> allMet{true};
  OrderedRunner<bool>::Run(
      {{1}, {2}, {3}, {4}}, 4,
      [&](std::size_t) {
        started++;
        // The deadline turns a runner that does not start all four into a failed test instead of a
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (started.load() < 4) {
          if (std::chrono::steady_clock::now() > deadline) return false;
          std::this_thread::sleep_for(1ms);
        }
        return true;
      },
      [&](std::size_t, bool&& met) { allMet = allMet && met; });
  EXPECT_TRUE(allMet.load());
}

TEST(OrderedRunnerTest, IdleIsCalledWhileAJobTakesLong) {
  int idleCalls = 0;
  OrderedRunner<int>::Run(
      {{}, {}}, 2,
      [](std::size_t) {
        std::this_thread::sleep_for(200ms);
        return 1;
      },
      [](std::size_t, int&&) {}, [&] { idleCalls++; }, 20ms);
  // A job of 200 ms leaves room for about ten intervals of 20 ms; asking for 3 leaves slack on a
  // busy machine.
  EXPECT_GE(idleCalls, 3);
}

TEST(OrderedRunnerTest, OneThreadRunsTheJobsOnTheCallingThreadInOrder) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> order;
  OrderedRunner<bool>::Run(
      {{1}, {}, {1}}, 1, [&](std::size_t) { return std::this_thread::get_id() == caller; },
      [&](std::size_t job, bool&& onCaller) {
        EXPECT_TRUE(onCaller);
        order.push_back(job);
      });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(OrderedRunnerTest, NoJobsIsNoWork) {
  bool called = false;
  OrderedRunner<int>::Run(
      {}, 4, [&](std::size_t) { return called = true, 0; }, [&](std::size_t, int&&) {});
  // The job sets the flag through a comma expression that still yields the int the runner expects.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace kavrel::cli
