// kavrel32.exe under Wine with names outside the ANSI code page: every name is found, opened
// and renamed as it is, the file cleaned is the one named and no other, and the names show
// as they are, as UTF-8 when the output is redirected and on a console.
#include <clocale>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/jpeg_builder.h"
#include "tests/win32/wine_test_fixture.h"

namespace kavrel::testing {
namespace {

ChildOptions InLocale(const std::string& locale) {
  ChildOptions options;
  options.environment = {"LANG=" + locale, "LC_ALL="};
  return options;
}

// A UTF-8 locale whose ANSI code page is Windows-1252 under Wine: no CJK name fits it.
const ChildOptions kWesternLocale = InLocale("C.UTF-8");
// One whose ANSI code page is 932, where many double-byte characters end in 0x5C, the
// backslash.
const ChildOptions kJapaneseLocale = InLocale("ja_JP.UTF-8");

class WineNamesTest : public WineTest {
 protected:
  // Writes a cleanable file under `name` whose first kept marker is at `keptAt`, so every
  // file is told from every other by its content; returns its bytes.
  Bytes Photo(const std::string& name, int keptAt) {
    const Bytes bytes = FileKeptAt(keptAt);
    WriteFile(folder_ / name, bytes);
    return bytes;
  }

  void ExpectCleaned(const std::string& name, const Bytes& original, int keptAt) {
    const std::string stem = name.substr(0, name.rfind('.'));
    EXPECT_EQ(ReadFile(folder_ / name), ExpectedCleaned(original, keptAt)) << name;
    EXPECT_EQ(ReadFile(folder_ / (stem + ".BAK")), original) << name;
  }
};

TEST_F(WineNamesTest, ANameOutsideTheCodePageCleansThatFileOnly) {
  // The ANSI form of each name would be "??.jpg" or the like, which matches the other file.
  struct Row {
    std::string name;
    std::string other;
  };
  const Row rows[] = {
      {"\u5199\u771F.jpg", "ab.jpg"},                              // 写真
      {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1.jpg", "abcdef.jpg"},  // Greek
      {"\U0001F600.jpg", "ab.jpg"},  // outside the basic plane: a surrogate pair
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all(folder_.Path());
    std::filesystem::create_directory(folder_.Path());
    const Bytes named = Photo(row.name, 1254);
    const Bytes other = Photo(row.other, 1300);

    const ChildEnd run = Kavrel32({row.name}, kWesternLocale);

    EXPECT_EQ(run.output, Lines(Kavrel32Transcript(
                              row.name, Concat(CleanedBlock(row.name), Summary(1, 1, 0, 1234)))))
        << row.name;
    ExpectCleaned(row.name, named, 1254);
    EXPECT_EQ(ReadFile(folder_ / row.other), other) << row.name;
    const std::string stem = row.name.substr(0, row.name.rfind('.'));
    EXPECT_EQ(ListFolder(folder_.Path()),
              (std::vector<std::string>{row.other, stem + ".BAK", row.name}));
  }
}

TEST_F(WineNamesTest, UnderCodePage932ATrailByteIsNoBackslash) {
  if (std::setlocale(LC_ALL, "ja_JP.UTF-8") == nullptr) {
    GTEST_SKIP() << "no ja_JP.UTF-8 locale on this machine (scripts/test-windows makes it)";
  }
  std::setlocale(LC_ALL, "C");
  Child codePage(ProbeProgram(), {"codepage"}, folder_.Path(), kJapaneseLocale);
  ASSERT_EQ(codePage.ReadLine(), "932") << "Wine takes the code page from the locale";
  codePage.Wait();

  // 表 is 95 5C in code page 932, ソ is 83 5C; ゾ (83 5D) and the rest must stay as they are.
  const Bytes table = Photo("\u8868.jpg", 1254);
  const Bytes so1 = Photo("\u30BDa.jpg", 1260);
  const Bytes so2 = Photo("\u30BDb.jpg", 1270);
  const Bytes zo = Photo("\u30BE.jpg", 1280);
  const Bytes plain = Photo("a.jpg", 1290);

  EXPECT_EQ(Kavrel32({"\u8868.jpg"}, kJapaneseLocale).output,
            Lines(Kavrel32Transcript(
                "\u8868.jpg", Concat(CleanedBlock("\u8868.jpg", 1254), Summary(1, 1, 0, 1234)))));
  EXPECT_EQ(
      Kavrel32({"\u30BD*.jpg"}, kJapaneseLocale).output,
      Lines(Kavrel32Transcript("\u30BD*.jpg", Concat(Concat(CleanedBlock("\u30BDa.jpg", 1260),
                                                            CleanedBlock("\u30BDb.jpg", 1270)),
                                                     Summary(2, 2, 0, 1240 + 1250)))));

  ExpectCleaned("\u8868.jpg", table, 1254);
  ExpectCleaned("\u30BDa.jpg", so1, 1260);
  ExpectCleaned("\u30BDb.jpg", so2, 1270);
  EXPECT_EQ(ReadFile(folder_ / "\u30BE.jpg"), zo);
  EXPECT_EQ(ReadFile(folder_ / "a.jpg"), plain);
  EXPECT_EQ(ListFolder(folder_.Path()).size(), 8u) << "three backups, nothing else";
}

TEST_F(WineNamesTest, AQuestionMarkStandsForOneCharacter) {
  const Bytes a = Photo("a.jpg", 1254);
  const Bytes one = Photo("\u5199.jpg", 1260);
  const Bytes two = Photo("ab.jpg", 1270);

  EXPECT_EQ(Kavrel32({"?.jpg"}, kWesternLocale).output,
            Lines(Kavrel32Transcript("?.jpg", Concat(Concat(CleanedBlock("a.jpg", 1254),
                                                            CleanedBlock("\u5199.jpg", 1260)),
                                                     Summary(2, 2, 0, 1234 + 1240)))));
  ExpectCleaned("a.jpg", a, 1254);
  ExpectCleaned("\u5199.jpg", one, 1260);
  EXPECT_EQ(ReadFile(folder_ / "ab.jpg"), two);
}

TEST_F(WineNamesTest, AFolderOutsideTheCodePageIsSearchedAndOpened) {
  std::filesystem::create_directory(folder_ / "\u5199\u771F");
  const Bytes photo = Photo("\u5199\u771F/a.jpg", 1254);
  const std::string mask = "\u5199\u771F\\*.jpg";

  EXPECT_EQ(Kavrel32({mask}, kWesternLocale).output,
            Lines(Kavrel32Transcript(
                mask, Concat(CleanedBlock("\u5199\u771F\\a.jpg"), Summary(1, 1, 0, 1234)))));
  ExpectCleaned("\u5199\u771F/a.jpg", photo, 1254);
}

// What a terminal shows of Wine's console: the text, with the cursor moves that stand for
// blanks put back as blanks and every other control sequence and carriage return left out.
std::string ShownText(const std::string& terminalBytes) {
  std::string text = terminalBytes;
  const std::regex forward("\x1B\\[([0-9]*)C");
  std::smatch move;
  while (std::regex_search(text, move, forward)) {
    const int count = move[1].length() == 0 ? 1 : std::stoi(move[1].str());
    text.replace(static_cast<std::size_t>(move.position(0)),
                 static_cast<std::size_t>(move.length(0)), std::string(count, ' '));
  }
  text = std::regex_replace(text, std::regex("\x1B\\[[0-9;?]*[A-Za-z]|\x1B\\][^\x07]*\x07"), "");
  std::erase(text, '\r');
  return text;
}

TEST_F(WineNamesTest, AConsoleShowsTheNamesAsTheyAre) {
  const Bytes photo = Photo("\u5199\u771F.jpg", 1254);
  ChildOptions onTerminal = kWesternLocale;
  onTerminal.onTerminal = true;

  const std::string shown = ShownText(Kavrel32({"\u5199\u771F.jpg"}, onTerminal).output);

  EXPECT_NE(shown.find("Locating file(s) \u5199\u771F.jpg...OK\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Opening file \u5199\u771F.jpg...OK\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Cleaning JPEG...Cleaned 1234 bytes.\n"), std::string::npos) << shown;
  ExpectCleaned("\u5199\u771F.jpg", photo, 1254);
}

}  // namespace
}  // namespace kavrel::testing
