// DOS names of host files: which host names keep theirs, the aliases of the others, and the
// table of one folder's names for a run.
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/folder_aliases.h"

namespace kavrel {
namespace {

struct NameRow {
  std::string host;
  std::optional<std::string> dosName;  // none: the host name needs an alias
  std::string firstAlias;
};

TEST(DosNames, OwnNameOrAlias) {
  const NameRow rows[] = {
      {"photo.jpg", "PHOTO.JPG", "PH3F7F~1.JPG"},
      {"PHOTO.JPG", "PHOTO.JPG", "PHF4AE~1.JPG"},  // each spelling its own checksum
      {"README", "README", "RE0BE5~1"},
      {"a", "A", "ACD20~1"},
      {"12345678.123", "12345678.123", "1220E1~1.123"},
      {"{x}~1!#$.%&'", "{X}~1!#$.%&'", "{XB71E~1.%&'"},
      {"()-@^_`.~", "()-@^_`.~", "()5FE3~1.~"},
      {"beach_sunset.jpg", std::nullopt, "BE71D7~1.JPG"},    // name longer than eight
      {"photo.jpeg", std::nullopt, "PHE6BA~1.JPE"},          // extension longer than three
      {"Holiday photo.jpeg", std::nullopt, "HOFF80~1.JPE"},  // a blank
      {"a.b.c", std::nullopt, "AB8501~1.C"},                 // several dots: the last counts
      {"photo.tmp.jpg", std::nullopt, "PH57C1~1.JPG"},
      {"photo.", std::nullopt, "PHF93F~1"},    // a dot without an extension
      {".profile", std::nullopt, "PR6839~1"},  // leading dots are passed over
      {".hidden.jpg", std::nullopt, "HI655A~1.JPG"},
      {"a+b,c;d=e[f].jpg", std::nullopt, "AB3718~1.JPG"},  // characters DOS does not allow
      {"\"q\".jpg", std::nullopt, "Q634A~1.JPG"},
      {"x.j p", std::nullopt, "XF1BC~1.JP"},
      {"caf\xc3\xa9.jpg", std::nullopt, "CA36AF~1.JPG"},  // bytes outside ASCII
      {"\xe6\x97\xa5\xe6\x9c\xac.jpg", std::nullopt, "229D~1.JPG"},
      {"...", std::nullopt, "16DA~1"},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(DosNameOf(row.host), row.dosName) << row.host;
    const std::optional<std::string> alias = DosAlias(row.host, 1);
    EXPECT_EQ(alias, row.firstAlias) << row.host;
    // Every alias is a DOS name itself.
    ASSERT_TRUE(alias.has_value());
    EXPECT_EQ(DosNameOf(*alias), *alias) << row.host;
  }
}

// The backups of folders cleaned by earlier versions are found under aliases made with this
// checksum: it must never change.
TEST(DosNames, TheChecksumIsFixed) {
  const struct {
    const char* host;
    std::uint16_t checksum;
  } rows[] = {
      {"", 0x1CD9},  // the FNV-1a offset basis 811C9DC5, folded
      {"photo.jpg", 0x3F7F},
      {"PHOTO.JPG", 0xF4AE},
      {"Holiday photo.jpeg", 0xFF80},
      {"\xe6\x97\xa5\xe6\x9c\xac.jpg", 0x229D},
  };
  for (const auto& row : rows) EXPECT_EQ(DosAliasChecksum(row.host), row.checksum) << row.host;
}

TEST(DosNames, AliasNumbersShortenTheName) {
  const struct {
    int number;
    std::optional<std::string> alias;
  } rows[] = {
      {1, "SUACE7~1.JPG"},      {9, "SUACE7~9.JPG"},   {10, "SACE7~10.JPG"},
      {99, "SACE7~99.JPG"},     {100, "ACE7~100.JPG"}, {1000, "ACE~1000.JPG"},
      {999999, "A~999999.JPG"}, {0, std::nullopt},     {1000000, std::nullopt},
      {-3, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DosAlias("summer_holiday.jpg", row.number), row.alias) << row.number;
  }
}

TEST(DosNames, CharactersDosAllows) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const bool punctuation = std::string_view("!#$%&'()-@^_`{}~").find(ch) != std::string::npos;
    EXPECT_EQ(IsDosNameCharacter(ch), letterOrDigit || (c != 0 && punctuation)) << c;
  }
}

// --- The names of one folder ----------------------------------------------------------------

std::vector<FoundEntry> Listing(const std::vector<std::string>& names) {
  std::vector<FoundEntry> listing;
  for (const std::string& name : names) {
    FoundEntry entry;
    entry.name = name;
    entry.attributes = attr::kArchive;
    listing.push_back(entry);
  }
  return listing;
}

// The present entries as "DOS name=host name", in listing order.
std::vector<std::string> Shown(const FolderAliases& names) {
  std::vector<std::string> shown;
  for (const FolderAliases::Entry* entry : names.Present()) {
    shown.push_back(entry->dosName + "=" + entry->hostName);
  }
  return shown;
}

// The four hex digits an alias carries for a host name.
std::string Checksum(std::string_view hostName) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", DosAliasChecksum(hostName));
  return digits;
}

TEST(FolderAliases, EveryEntryGetsOneNameAndNoTwoShareIt) {
  const std::vector<std::string> shown = {
      "PR6839~1=.profile",
      "HOFF80~1.JPE=Holiday photo.jpeg",
      // Case twins are both shown under their aliases, and not under one a host file has.
      "PHF4AE~1.JPG=PHOTO.JPG",
      "PH3F7F~1.JPG=photo.jpg",
      "PHOTO~1.JPG=photo~1.jpg",
      "README=README",
      "SUACE7~1.JPG=summer_holiday.jpg",
      "SU7E99~1.JPG=summer_house.jpg",
  };
  std::vector<std::string> hostNames = {
      "summer_house.jpg",   "photo~1.jpg", "photo.jpg",          "README",
      "summer_holiday.jpg", "PHOTO.JPG",   "Holiday photo.jpeg", ".profile"};
  // In whatever order the host lists them, the folder gets the same names.
  for (int turn = 0; turn < 3; ++turn) {
    FolderAliases names;
    names.Update(Listing(hostNames));
    EXPECT_EQ(Shown(names), shown) << "turn " << turn;
    std::rotate(hostNames.begin(), hostNames.begin() + 3, hostNames.end());
    std::reverse(hostNames.begin(), hostNames.end());
  }
}

TEST(FolderAliases, ManyLongNamesWithTheSameStart) {
  std::vector<std::string> hostNames;
  for (int i = 0; i < 150; ++i)
    hostNames.push_back("IMG_2024_" + std::to_string(1000 + i) + ".jpg");
  FolderAliases names;
  names.Update(Listing(hostNames));
  std::set<std::string> seen;
  for (const FolderAliases::Entry* entry : names.Present()) {
    EXPECT_LE(entry->dosName.size(), kDosMatchNameLength) << entry->dosName;
    EXPECT_EQ(DosNameOf(entry->dosName), entry->dosName);
    EXPECT_TRUE(entry->dosName.starts_with("IM")) << entry->dosName;
    EXPECT_TRUE(seen.insert(entry->dosName).second) << "twice: " << entry->dosName;
  }
  EXPECT_EQ(seen.size(), hostNames.size());
}

// The names of one folder, one run after another, as files come and go outside the program.
TEST(FolderAliases, AnAliasDependsOnTheLongNameAlone) {
  auto holiday = [](int i) { return "Holiday 2023 " + std::to_string(100 + i) + ".jpg"; };
  std::vector<std::string> firstFolder;
  for (int i = 0; i < 40; ++i) firstFolder.push_back(holiday(i));
  FolderAliases first;
  first.Update(Listing(firstFolder));

  // Every fourth photo goes; other long names with the same start come, before and after
  // the old ones in listing order, and short names beside them.
  std::vector<std::string> secondFolder;
  std::set<std::string> removedAliases;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 1) {
      removedAliases.insert(first.Find(holiday(i))->dosName);
    } else {
      secondFolder.push_back(holiday(i));
    }
  }
  for (int i = 40; i < 60; ++i) secondFolder.push_back(holiday(i));
  for (const char* name : {"Holiday 2023 0.jpg", "Holiday.jpg", "HOLIDA~1.JPG", "a.jpg"}) {
    secondFolder.push_back(name);
  }
  FolderAliases second;
  second.Update(Listing(secondFolder));

  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 1) continue;
    EXPECT_EQ(second.Find(holiday(i))->dosName, first.Find(holiday(i))->dosName) << holiday(i);
  }
  for (int i = 40; i < 60; ++i) {
    // A new file never gets the alias of a removed one, and with it its old backup.
    EXPECT_FALSE(removedAliases.contains(second.Find(holiday(i))->dosName)) << holiday(i);
  }
  // Within a run too: others renamed away and back, deleted and created leave it alone.
  second.Vacate(holiday(0));
  second.Vacate(holiday(2));
  second.Occupy("Holiday 2023 999.jpg");
  second.Occupy(holiday(0));
  second.Update(Listing({holiday(0), holiday(3), "Holiday 2023 999.jpg"}));
  EXPECT_EQ(second.Find(holiday(3))->dosName, first.Find(holiday(3))->dosName);
  EXPECT_EQ(second.Find(holiday(0))->dosName, first.Find(holiday(0))->dosName);
}

// summer_1609.jpg and summer_1791.jpg give the same alias, SUF9BD~1.JPG; so do
// summer_1000.jpg, summer_170312.jpg and summer_213609.jpg, SUD514~1.JPG.
TEST(FolderAliases, NamesThatGiveTheSameAliasAreNumbered) {
  ASSERT_EQ(DosAlias("summer_1609.jpg", 1), DosAlias("summer_1791.jpg", 1));
  const struct {
    std::vector<std::string> folder;
    std::vector<std::string> shown;
  } rows[] = {
      {{"summer_1791.jpg"}, {"SUF9BD~1.JPG=summer_1791.jpg"}},
      {{"summer_1791.jpg", "summer_1609.jpg"},
       {"SUF9BD~1.JPG=summer_1609.jpg", "SUF9BD~2.JPG=summer_1791.jpg"}},
      {{"summer_213609.jpg", "summer_1000.jpg", "summer_170312.jpg", "summer_1609.jpg"},
       {"SUD514~1.JPG=summer_1000.jpg", "SUF9BD~1.JPG=summer_1609.jpg",
        "SUD514~2.JPG=summer_170312.jpg", "SUD514~3.JPG=summer_213609.jpg"}},
      // A host file named like the alias keeps its own name.
      {{"summer_1609.jpg", "suf9bd~1.jpg", "summer_1791.jpg"},
       {"SUF9BD~1.JPG=suf9bd~1.jpg", "SUF9BD~2.JPG=summer_1609.jpg",
        "SUF9BD~3.JPG=summer_1791.jpg"}},
  };
  for (const auto& row : rows) {
    FolderAliases names;
    names.Update(Listing(row.folder));
    EXPECT_EQ(Shown(names), row.shown) << row.folder.front();
  }
}

TEST(FolderAliases, CaseTwinsAreShownUnderTheirAliases) {
  const struct {
    std::vector<std::string> folder;
    std::vector<std::string> shown;
  } rows[] = {
      {{"photo.jpg"}, {"PHOTO.JPG=photo.jpg"}},
      {{"PHOTO.JPG"}, {"PHOTO.JPG=PHOTO.JPG"}},
      {{"photo.jpg", "PHOTO.JPG"}, {"PHF4AE~1.JPG=PHOTO.JPG", "PH3F7F~1.JPG=photo.jpg"}},
      {{"Photo.jpg", "photo.jpg", "PHOTO.jpg", "photo.jpeg"},
       {"PHE6BA~1.JPE=photo.jpeg", "PH4828~1.JPG=PHOTO.jpg", "PHB6D9~1.JPG=Photo.jpg",
        "PH3F7F~1.JPG=photo.jpg"}},
      // Long names that differ only in case are no twins: they have aliases anyway.
      {{"Beach day.jpeg", "beach day.jpeg"},
       {"BE4C61~1.JPE=Beach day.jpeg",
        "BE" + Checksum("beach day.jpeg") + "~1.JPE=beach day.jpeg"}},
  };
  for (const auto& row : rows) {
    FolderAliases names;
    names.Update(Listing(row.folder));
    EXPECT_EQ(Shown(names), row.shown) << row.folder.front();
  }
}

TEST(FolderAliases, FindsByDosNameInAnyCaseOrByHostName) {
  FolderAliases names;
  names.Update(Listing({"Holiday photo.jpeg", "a.jpg"}));
  EXPECT_EQ(names.Find("HOFF80~1.JPE")->hostName, "Holiday photo.jpeg");
  EXPECT_EQ(names.Find("hoff80~1.jpe")->hostName, "Holiday photo.jpeg");
  EXPECT_EQ(names.Find("Holiday photo.jpeg")->dosName, "HOFF80~1.JPE");
  EXPECT_EQ(names.Find("A.JPG")->hostName, "a.jpg");
  EXPECT_EQ(names.Find("HOFF80~2.JPE"), nullptr);
  EXPECT_EQ(names.Find("holiday photo.jpeg"), nullptr) << "host names are case-sensitive";
}

TEST(FolderAliases, ANameStaysReservedForItsHostFile) {
  FolderAliases names;
  names.Update(Listing({"summer_1609.jpg"}));
  // The file is renamed away and a new long name with the same alias comes.
  names.Vacate("summer_1609.jpg");
  names.Occupy("summer_1791.jpg");
  EXPECT_EQ(names.Find("SUF9BD~2.JPG")->hostName, "summer_1791.jpg");
  const FolderAliases::Entry* reserved = names.Find("SUF9BD~1.JPG");
  ASSERT_NE(reserved, nullptr);
  EXPECT_FALSE(reserved->present);
  EXPECT_EQ(reserved->hostName, "summer_1609.jpg");
  // The name comes back: it is shown under its old alias again.
  names.Occupy("summer_1609.jpg");
  EXPECT_TRUE(names.Find("SUF9BD~1.JPG")->present);
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"SUF9BD~1.JPG=summer_1609.jpg",
                                                    "SUF9BD~2.JPG=summer_1791.jpg"}));
}

TEST(FolderAliases, ANewFileTakesTheNameAsGivenOrAnAlias) {
  FolderAliases names;
  names.Update(Listing({"photo.jpg"}));
  names.Occupy("PHOTO.TMP");
  names.Occupy("Another long name.jpg");
  // A case twin of a file that is there gets its alias; the file there keeps its name.
  names.Occupy("PHOTO.jpg");
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"AN6399~1.JPG=Another long name.jpg",
                                                    "PH4828~1.JPG=PHOTO.jpg", "PHOTO.JPG=photo.jpg",
                                                    "PHOTO.TMP=PHOTO.TMP"}));
  // So does one that a later listing brings.
  names.Update(Listing({"photo.jpg", "Photo.jpg"}));
  EXPECT_EQ(Shown(names),
            (std::vector<std::string>{"PHB6D9~1.JPG=Photo.jpg", "PHOTO.JPG=photo.jpg"}));
}

TEST(FolderAliases, AListingBringsTheTableUpToDate) {
  FolderAliases names;
  names.Update(Listing({"a.jpg", "b.jpg", "summer_holiday.jpg"}));
  // Outside the program b.jpg went, summer_holiday.jpg came back as SUMMER_HOLIDAY.JPG and
  // a B.JPG in another case came.
  names.Update(Listing({"a.jpg", "B.jpg", "SUMMER_HOLIDAY.JPG"}));
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"A.JPG=a.jpg", "B.JPG=B.jpg",
                                                    "SU8455~1.JPG=SUMMER_HOLIDAY.JPG"}));
  EXPECT_EQ(names.Find("b.jpg")->hostName, "B.jpg") << "a name only reserved is taken over";
  EXPECT_FALSE(names.Find("SUACE7~1.JPG")->present) << "an alias stays with its host name";
}

}  // namespace
}  // namespace kavrel
