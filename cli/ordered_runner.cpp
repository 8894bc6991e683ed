#include "cli/ordered_runner.h"

namespace kavrel::cli {

JobOrder OrderByKeys(const std::vector<JobKeys>& keys) {
  JobOrder order;
  order.followers.resize(keys.size());
  order.waitsFor.assign(keys.size(), 0);
  std::unordered_map<std::uint64_t, std::uint32_t> lastWithKey;
  lastWithKey.reserve(keys.size() * 2);
  for (std::uint32_t job = 0; job < keys.size(); ++job) {
    for (const std::uint64_t key : keys[job]) {
      const auto [found, added] = lastWithKey.try_emplace(key, job);
      if (added) continue;
      const std::uint32_t earlier = found->second;
      found->second = job;
      if (earlier == job) continue;  // the job names one key twice
      std::vector<std::uint32_t>& followers = order.followers[earlier];
      // Two keys shared with the same earlier job make one wait, not two.
      if (!followers.empty() && followers.back() == job) continue;
      followers.push_back(job);
      order.waitsFor[job] += 1;
    }
  }
  return order;
}

}  // namespace kavrel::cli
