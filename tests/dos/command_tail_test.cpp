// The command tail: the arguments joined by single blanks, at most 127 characters, split at
// blanks and control characters, quotes ordinary.
#include "platform/dos/dos_command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

struct TailRow {
  std::vector<std::string> arguments;
  std::string tail;
  std::vector<std::string> parameters;
};

TEST(DosCommandTail, JoinsCutsAndSplits) {
  const std::string x126(126, 'x');
  const std::string x125(125, 'x');
  const TailRow rows[] = {
      {{}, "", {}},
      {{""}, "", {}},
      {{"", "", "b.jpg"}, "  b.jpg", {"b.jpg"}},
      {{"*.jpg", "/?"}, "*.jpg /?", {"*.jpg", "/?"}},
      // The shell's quotes are gone before DOS sees the line: the blank splits it.
      {{"my photo.jpg"}, "my photo.jpg", {"my", "photo.jpg"}},
      // Quotes that reach the program are characters like any other.
      {{"\"my", "photo.jpg\""}, "\"my photo.jpg\"", {"\"my", "photo.jpg\""}},
      {{"\"\""}, "\"\"", {"\"\""}},
      {{"\t*.jpg\r\n"}, "\t*.jpg\r\n", {"*.jpg"}},
      {{"a\x01"
        "b"},
       "a\x01"
       "b",
       {"a", "b"}},
      {{"\xe9t\xe9.jpg"}, "\xe9t\xe9.jpg", {"\xe9t\xe9.jpg"}},  // bytes above 127 are kept
      {{std::string(200, 'x')}, std::string(127, 'x'), {std::string(127, 'x')}},
      {{x126, "yz"}, x126 + " ", {x126}},
      {{x125, "yz"}, x125 + " y", {x125, "y"}},
      {{x126, "yz", "more"}, x126 + " ", {x126}},
  };
  for (const TailRow& row : rows) {
    const std::string tail = DosCommandTail(row.arguments);
    EXPECT_EQ(tail, row.tail) << row.tail;
    EXPECT_LE(tail.size(), kDosCommandTailLength);
    EXPECT_EQ(DosParameters(tail), row.parameters) << row.tail;
    if (row.parameters.empty()) {
      EXPECT_FALSE(FirstDosParameter(tail).has_value()) << row.tail;
    } else {
      EXPECT_EQ(FirstDosParameter(tail), row.parameters.front()) << row.tail;
    }
  }
}

}  // namespace
}  // namespace kavrel
