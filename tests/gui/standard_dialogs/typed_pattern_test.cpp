// What a pattern typed into a file dialog's name field asks for.
#include "gui/standard_dialogs/typed_pattern.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/gui/support/qt_printing.h"

namespace kavrel {
namespace {

TEST(ParseTypedPattern, TakesWildcardsAfterAnOptionalFolder) {
  const struct {
    const char* typed;
    std::optional<TypedPattern> pattern;
  } rows[] = {
      {"*", TypedPattern{{}, {"*"}}},
      {" *.png ", TypedPattern{{}, {"*.png"}}},
      {"*.png;*.gif", TypedPattern{{}, {"*.png", "*.gif"}}},
      {"photo?.jpg", TypedPattern{{}, {"photo?.jpg"}}},
      {"sub/*.png", TypedPattern{"sub", {"*.png"}}},
      {"/photos/holiday/*", TypedPattern{"/photos/holiday", {"*"}}},
      {"/*", TypedPattern{"/", {"*"}}},
      {"e.png", std::nullopt},
      {"", std::nullopt},
      {"sub/", std::nullopt},
      {"/proc/x.log", std::nullopt},
      {"*/photo.jpg", std::nullopt},  // a wildcard in the folder names no folder
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseTypedPattern(QString::fromLatin1(row.typed)), row.pattern) << row.typed;
  }
}

}  // namespace
}  // namespace kavrel
