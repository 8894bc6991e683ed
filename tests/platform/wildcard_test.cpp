#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavrel {
namespace {

TEST(MatchesWildcard, Table) {
  struct Row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Row rows[] = {
      {"*.jpg", "a.jpg", true},         {"*.jpg", "A.JPG", true},
      {"*.jpg", "a.jpgx", false},       {"*.jpg", ".jpg", true},
      {"*.jpg", "a.jpeg", false},       {"a?c.jpg", "abc.jpg", true},
      {"a?c.jpg", "ac.jpg", false},     {"*", "anything", true},
      {"*.*", "noextension", true},     {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxaxxbxxc", false},     {"photo.jpg", "PHOTO.jpg", true},
      {"photo.jpg", "photo.jp", false}, {"", "a", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MatchesWildcard(row.pattern, row.name), row.matches)
        << row.pattern << " / " << row.name;
  }
}

TEST(NameOrderLess, UpperCasedThenBytes) {
  std::vector<std::string> names = {"b.jpg", "A.jpg", "a.jpg", "_x.jpg", "C.jpg", "a.JPG"};
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return NameOrderLess(a, b); });
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.jpg", "a.JPG", "a.jpg", "b.jpg", "C.jpg", "_x.jpg"}));
}

}  // namespace
}  // namespace kavrel
