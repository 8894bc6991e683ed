// Names between UTF-8 inside the programs and UTF-16 at the Win32 calls: every sequence of
// units the system may show comes back exactly, and no two texts name the same units.
#include "platform/win32/utf16_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrel {
namespace {

using win32::CompleteUtf8Length;
using win32::Utf16FromUtf8;
using win32::Utf8FromUtf16;

// Both forms are built from plain literals, so a zero in one would cut it short; zero units are
// covered by the test of unit pairs instead.
struct TextRow {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16Text, BothWays) {
  const TextRow rows[] = {
      {"empty", "", u""},
      {"ASCII", "IMG_0001.jpg", u"IMG_0001.jpg"},
      {"two-byte characters", "\xC3\xA9t\xC3\xA9.jpg", u"\u00E9t\u00E9.jpg"},
      {"CJK, whose cp932 form has a 0x5C trail byte", "\xE8\xA1\xA8.jpg", u"\u8868.jpg"},
      {"katakana", "\xE3\x82\xBD*.jpg", u"\u30BD*.jpg"},
      {"outside the basic plane: a surrogate pair", "\xF0\x9F\x98\x80.jpg", u"\U0001F600.jpg"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a lone high surrogate", "a\xED\xA0\x80.jpg", std::u16string{u'a', 0xD800} + u".jpg"},
      {"a lone low surrogate", "\xED\xB0\x80", std::u16string{0xDC00}},
      {"a low surrogate before a high one", "\xED\xB0\x80\xED\xA0\x80",
       std::u16string{0xDC00, 0xD800}},
      {"a high surrogate at the end after a pair", "\xF0\x9F\x98\x80\xED\xA0\xBD",
       std::u16string{0xD83D, 0xDE00, 0xD83D}},
  };
  for (const TextRow& row : rows) {
    // The conversion gives an optional, and an empty optional equals no string: a refused text
    // fails here, and the empty row must give an empty string rather than nothing.
    EXPECT_EQ(Utf16FromUtf8(row.utf8), row.utf16) << row.what;
    // A lone surrogate has to come out in three-byte form, as D800 does in ED A0 80, or the first
    // conversion could not restore it.
    EXPECT_EQ(Utf8FromUtf16(row.utf16), row.utf8) << row.what;
  }
}

TEST(Utf16Text, TextsThatAreNoUtf8NameNothing) {
  // Accepting such forms would give one name two spellings: C0 AF would decode to 2F, the plain
  // slash, and ED A0 BD ED B8 80 to D83D DE00, which F0 9F 98 80 already stands for.
  const std::pair<const char*, std::string> rows[] = {
      {"a Latin-1 byte", "\xE9t\xE9.jpg"},
      {"a stray continuation byte", "a\x80"},
      {"a sequence cut at the end", "\xE8\xA1"},
      {"a sequence cut by an ASCII byte", "\xE8\xA1.jpg"},
      {"an over-long slash", "\xC0\xAF"},
      {"an over-long three-byte form", "\xE0\x80\xAF"},
      {"an over-long four-byte form", "\xF0\x80\x80\xAF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80"},
      {"a pair written as two surrogates", "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const auto& [what, text] : rows) {
    EXPECT_EQ(Utf16FromUtf8(text), std::nullopt) << what;
  }
}

TEST(Utf16Text, EveryUnitSequenceOfTwoComesBack) {
  // Pairs of units around the surrogate range and the borders of the byte lengths.
  const char16_t units[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                            0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
  // All 169 ordered pairs are tried, since order matters: D800 DC00 is one character of four
  // bytes, while DC00 D800 is two lone surrogates of three bytes each.
  for (const char16_t first : units) {
    for (const char16_t second : units) {
      // The braces make a text of these two units, zero included; parentheses would mean a count
      // and a fill character.
      const std::u16string text{first, second};
      EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(text)), text)
          << std::hex << static_cast<int>(first) << " " << static_cast<int>(second);
    }
  }
}

TEST(Utf16Text, CompleteLengthHoldsBackACutSequence) {
  // E8 announces three bytes, so after "ab" it is held back until both others are there, and the
  // length goes from 2 to 5.
  const std::pair<std::string, std::size_t> rows[] = {
      {"", 0},
      {"abc", 3},
      {"ab\xE8", 2},
      {"ab\xE8\xA1", 2},
      {"ab\xE8\xA1\xA8", 5},
      {"\xF0\x9F\x98", 0},
      {"\xF0\x9F\x98\x80", 4},
      {"a\xC3", 1},
      {"a\x80", 2},  // no sequence to wait for: the conversion refuses it
  };
  for (const auto& [text, complete] : rows) {
    EXPECT_EQ(CompleteUtf8Length(text), complete) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kavrel
