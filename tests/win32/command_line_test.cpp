// The Win32 command line as kavrel32 splits it: the program's name first, then parameters
// separated by characters up to 32, double quotes grouping a stretch and dropped, empty pairs
// of quotes passed over before a parameter.
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrel {
namespace {

struct SplitRow {
  const char* what;
  std::string commandLine;
  // std::nullopt means that no parameter was found, which differs from an empty string: a row
  // expecting nullopt fails if the splitter returns "".
  std::optional<std::string> first;
};

TEST(FirstWin32Parameter, Table) {
  // The doubled backslashes and \" are C++ escapes, so the splitter sees single ones. In the row
  // with "a b"c d, the quoted blank is kept, the c joins the same parameter, and the next blank
  // ends it, giving a bc. A hex escape runs on as long as hex digits follow: \x01 ends at the
  // asterisk and \xE9 at the t or the dot, but a letter from a to f there would be swallowed.
  const SplitRow rows[] = {
      {"the program name alone", "kavrel32.exe", std::nullopt},
      {"blanks after the name", "kavrel32.exe   ", std::nullopt},
      {"an empty line", "", std::nullopt},
      {"a mask", "kavrel32.exe *.jpg", "*.jpg"},
      {"only the first parameter", "kavrel32.exe a.jpg /?", "a.jpg"},
      {"a help switch", "kavrel32.exe /?", "/?"},
      {"a quoted program name with blanks", "\"C:\\Program Files\\kavrel32.exe\" *.jpg", "*.jpg"},
      {"a quoted parameter keeps its blanks", "kavrel32.exe \"My Photos\\*.jpg\" x",
       "My Photos\\*.jpg"},
      {"quotes inside a parameter", "kavrel32.exe My\" \"Photos\\*.jpg", "My Photos\\*.jpg"},
      {"text right after the closing quote", "kavrel32.exe \"a b\"c d", "a bc"},
      {"two quoted stretches in one parameter", "kavrel32.exe \"a\"\" b\"", "a b"},
      {"an empty pair inside a parameter", "kavrel32.exe a\"\"b", "ab"},
      {"a quote left open runs to the end", "kavrel32.exe \"a b", "a b"},
      {"an empty pair of quotes is no parameter", "kavrel32.exe \"\"", std::nullopt},
      {"nor are several", "kavrel32.exe \"\" \"\"  ", std::nullopt},
      {"an empty pair before the first parameter", "kavrel32.exe \"\" a.jpg", "a.jpg"},
      {"an empty pair right before it", "kavrel32.exe \"\"a.jpg", "a.jpg"},
      {"an empty pair before the program name", "\"\" kavrel32.exe a.jpg", "a.jpg"},
      {"tabs and other control characters separate", "kavrel32.exe\t\x01*.jpg\r\n", "*.jpg"},
      {"bytes above 127 are ordinary characters", "kavrel32.exe \xE9t\xE9.jpg", "\xE9t\xE9.jpg"},
      {"a quoted blank is a parameter", "kavrel32.exe \" \"", " "},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's description names the
  // one that failed.
  for (const SplitRow& row : rows) {
    EXPECT_EQ(FirstWin32Parameter(row.commandLine), row.first) << row.what;
  }
}

}  // namespace
}  // namespace kavrel
