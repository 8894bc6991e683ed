/*
 * Turns a finished list of matches into a find-first/find-next search, handing out the first entry
 * at once and keeping the others for later calls.
 */
#include "platform/listed_search.h"

#include <algorithm>
#include <utility>

#include "platform/wildcard.h"

namespace kavrel {

namespace {

class ListedSearch final : public FileSearch {
 public:
  explicit ListedSearch(std::vector<FoundEntry> rest) : rest_(std::move(rest)) {}
  NextResult FindNext() override {
    if (next_ >= rest_.size()) return {io::kNoMoreFiles, {}};
    // Entries can be moved out because next_ only goes forward, so none is delivered twice.
    return {io::kOk, std::move(rest_[next_++])};
  }

 private:
  std::vector<FoundEntry> rest_;
  std::size_t next_ = 0;
};

}  // namespace

FindResult StartListedSearch(std::vector<FoundEntry> matches, IoResult whenEmpty) {
  std::sort(matches.begin(), matches.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return NameOrderLess(a.name, b.name); });
  return StartSearchInOrder(std::move(matches), whenEmpty);
}

FindResult StartSearchInOrder(std::vector<FoundEntry> matches, IoResult whenEmpty) {
  if (matches.empty()) return {whenEmpty, nullptr, {}};
  FoundEntry first = std::move(matches.front());
  // The search keeps only what follows the first entry; otherwise FindNext would deliver that one
  // again.
  matches.erase(matches.begin());
  return {io::kOk, std::make_unique<ListedSearch>(std::move(matches)), std::move(first)};
}

}  // namespace kavrel
