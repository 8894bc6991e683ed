/*
 * Pins down file name matching and ordering: matching ignores ASCII case and must cover the whole
 * name, and ordering goes by the upper-cased names before the raw bytes.
 */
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
  // "*.*" is expected to match a name without a dot, so its dot cannot be taken literally. The
  // lone byte E9 is not valid UTF-8 and still counts as one character.
  const Row rows[] = {
      {"*.jpg", "a.jpg", true},
      {"*.jpg", "A.JPG", true},
      {"*.jpg", "a.jpgx", false},
      {"*.jpg", ".jpg", true},
      {"*.jpg", "a.jpeg", false},
      {"a?c.jpg", "abc.jpg", true},
      {"a?c.jpg", "ac.jpg", false},
      {"*", "anything", true},
      {"*.*", "noextension", true},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxaxxbxxc", false},
      {"photo.jpg", "PHOTO.jpg", true},
      {"photo.jpg", "photo.jp", false},
      {"", "a", false},
      // '?' is one character, also where it takes several bytes; '*' never stops inside one.
      {"?.jpg", "\u5199.jpg", true},
      {"??.jpg", "\u5199.jpg", false},
      {"*??.jpg", "\u5199.jpg", false},
      {"*?.jpg", "\u5199\u771F.jpg", true},
      {"?.jpg", "\U0001F600.jpg", true},
      {"\u30BD*.jpg", "\u30BDa.jpg", true},
      {"\u30BD*.jpg", "\u30BE.jpg", false},
      {"?.jpg", "\xE9.jpg", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MatchesWildcard(row.pattern, row.name), row.matches)
        << row.pattern << " / " << row.name;
  }
}

TEST(NameOrderLess, UpperCasedThenBytes) {
  // A.jpg, a.JPG and a.jpg tie once upper-cased, so the bytes decide. '_' (0x5F) lies between 'Z'
  // and 'a': it comes last only when folding goes upwards.
  std::vector<std::string> names = {"b.jpg", "A.jpg", "a.jpg", "_x.jpg", "C.jpg", "a.JPG"};
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return NameOrderLess(a, b); });
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.jpg", "a.JPG", "a.jpg", "b.jpg", "C.jpg", "_x.jpg"}));
}

}  // namespace
}  // namespace kavrel
