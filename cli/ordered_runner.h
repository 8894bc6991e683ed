// Runs a list of jobs on several threads and hands their results back in list order.
//
// Each job names the things it touches as keys (hashes of names and file identities). Two
// jobs that share a key never run at the same time, and the earlier of them in the list runs
// first, so every job sees the world a one-thread run would show it: the results are the same
// whatever the number of threads. A job that waits for another does not hold up the jobs
// after it that share nothing with it.
//
// The results are delivered on the calling thread, in list order, as soon as each one and
// all before it are done; `idle` is called at least every `tick` while the calling thread
// waits, for a progress display. On one thread the jobs run on the calling thread itself,
// each delivered as it ends, and nobody waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kavrel::cli {

using JobKeys = std::vector<std::uint64_t>;

// For each job the later jobs that must wait for it, and how many earlier ones it waits for.
struct JobOrder {
  std::vector<std::vector<std::uint32_t>> followers;
  std::vector<std::uint32_t> waitsFor;
};

// The order that keys impose: each job waits for the last earlier job that shares a key
// with it (which in turn waits for the one before, and so on).
JobOrder OrderByKeys(const std::vector<JobKeys>& keys);

template <typename Result>
class OrderedRunner {
 public:
  using Work = std::function<Result(std::size_t)>;
  using Deliver = std::function<void(std::size_t, Result&&)>;
  using Idle = std::function<void()>;

  // Runs work(i) for every job i, on `threads` threads, and calls deliver(i, result) in
  // order of i on the calling thread.
  static void Run(
      const std::vector<JobKeys>& keys, int threads, const Work& work, const Deliver& deliver,
      const Idle& idle = [] {}, std::chrono::milliseconds tick = std::chrono::milliseconds(100)) {
    const std::size_t count = keys.size();
    if (count == 0) return;
    // One thread: the jobs run one after the other on the calling thread, in list order,
    // which is every order the keys ask for, and no thread waits for another.
    if (threads <= 1) {
      for (std::size_t job = 0; job < count; ++job) deliver(job, work(job));
      return;
    }
    OrderedRunner runner(keys, work);
    const auto workers = static_cast<std::size_t>(std::max(1, threads));
    std::vector<std::jthread> pool;
    for (std::size_t i = 0; i < std::min(workers, count); ++i) {
      pool.emplace_back([&runner] { runner.WorkerLoop(); });
    }
    runner.DeliverInOrder(deliver, idle, tick);
  }

 private:
  OrderedRunner(const std::vector<JobKeys>& keys, const Work& work)
      : order_(OrderByKeys(keys)), work_(work), results_(keys.size()) {
    for (std::uint32_t job = 0; job < keys.size(); ++job) {
      if (order_.waitsFor[job] == 0) ready_.push(job);
    }
  }

  void WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
      jobReady_.wait(lock, [&] { return !ready_.empty() || started_ == results_.size(); });
      if (ready_.empty()) return;  // every job has been started
      const std::uint32_t job = ready_.top();
      ready_.pop();
      started_ += 1;
      lock.unlock();
      Result result = work_(job);
      lock.lock();
      results_[job] = std::make_unique<Result>(std::move(result));
      bool released = false;
      for (const std::uint32_t follower : order_.followers[job]) {
        if (--order_.waitsFor[follower] == 0) {
          ready_.push(follower);
          released = true;
        }
      }
      order_.followers[job] = {};
      if (released || started_ == results_.size()) jobReady_.notify_all();
      if (job == next_) resultReady_.notify_one();
    }
  }

  void DeliverInOrder(const Deliver& deliver, const Idle& idle, std::chrono::milliseconds tick) {
    std::unique_lock lock(mutex_);
    while (next_ < results_.size()) {
      if (!results_[next_]) {
        resultReady_.wait_for(lock, tick, [&] { return results_[next_] != nullptr; });
        if (!results_[next_]) {
          lock.unlock();
          idle();
          lock.lock();
          continue;
        }
      }
      const std::unique_ptr<Result> result = std::move(results_[next_]);
      const std::size_t job = next_++;
      lock.unlock();
      deliver(job, std::move(*result));
      lock.lock();
    }
  }

  JobOrder order_;
  const Work& work_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable resultReady_;
  // The jobs free to start, lowest first: the results come close to list order.
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready_;
  std::size_t started_ = 0;
  // A result waiting to be delivered; a pointer, so that the jobs not done yet cost little.
  std::vector<std::unique_ptr<Result>> results_;
  std::size_t next_ = 0;  // the next result to deliver
};

}  // namespace kavrel::cli
