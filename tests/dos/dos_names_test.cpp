// DOS names of host files: which host names keep theirs, the aliases of the others, and the
// table of one folder's names for a run.
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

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
      {"photo.jpg", "PHOTO.JPG", "PHOTO~1.JPG"},
      {"PHOTO.JPG", "PHOTO.JPG", "PHOTO~1.JPG"},
      {"README", "README", "README~1"},
      {"a", "A", "A~1"},
      {"12345678.123", "12345678.123", "123456~1.123"},
      {"{x}~1!#$.%&'", "{X}~1!#$.%&'", "{X}~1!~1.%&'"},
      {"()-@^_`.~", "()-@^_`.~", "()-@^_~1.~"},
      {"beach_sunset.jpg", std::nullopt, "BEACH_~1.JPG"},  // name longer than eight
      {"photo.jpeg", std::nullopt, "PHOTO~1.JPE"},          // extension longer than three
      {"Holiday photo.jpeg", std::nullopt, "HOLIDA~1.JPE"},  // a blank
      {"a.b.c", std::nullopt, "AB~1.C"},                     // several dots: the last counts
      {"photo.tmp.jpg", std::nullopt, "PHOTOT~1.JPG"},
      {"photo.", std::nullopt, "PHOTO~1"},                   // a dot without an extension
      {".profile", std::nullopt, "PROFIL~1"},                // leading dots are passed over
      {".hidden.jpg", std::nullopt, "HIDDEN~1.JPG"},
      {"a+b,c;d=e[f].jpg", std::nullopt, "ABCDEF~1.JPG"},    // characters DOS does not allow
      {"\"q\".jpg", std::nullopt, "Q~1.JPG"},
      {"x.j p", std::nullopt, "X~1.JP"},
      {"caf\xc3\xa9.jpg", std::nullopt, "CAF~1.JPG"},  // bytes outside ASCII
      {"\xe6\x97\xa5\xe6\x9c\xac.jpg", std::nullopt, "~1.JPG"},
      {"...", std::nullopt, "~1"},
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

TEST(DosNames, AliasNumbersShortenTheName) {
  const struct {
    int number;
    std::optional<std::string> alias;
  } rows[] = {
      {1, "SUMMER~1.JPG"},     {9, "SUMMER~9.JPG"},      {10, "SUMME~10.JPG"},
      {99, "SUMME~99.JPG"},    {100, "SUMM~100.JPG"},    {999999, "S~999999.JPG"},
      {0, std::nullopt},       {1000000, std::nullopt},  {-3, std::nullopt},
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

TEST(FolderAliases, EveryEntryGetsOneNameAndNoTwoShareIt) {
  FolderAliases names;
  // Given out of order: the table sorts, so the names do not depend on the host's order.
  names.Update(Listing({"summer_house.jpg", "photo~1.jpg", "photo.jpg", "README",
                        "summer_holiday.jpg", "PHOTO.JPG", "Holiday photo.jpeg", ".profile"}));
  EXPECT_EQ(Shown(names), (std::vector<std::string>{
                              "PROFIL~1=.profile",
                              "HOLIDA~1.JPE=Holiday photo.jpeg",
                              "PHOTO.JPG=PHOTO.JPG",
                              // The case twin gets an alias, and not the one a host file has.
                              "PHOTO~2.JPG=photo.jpg",
                              "PHOTO~1.JPG=photo~1.jpg",
                              "README=README",
                              "SUMMER~1.JPG=summer_holiday.jpg",
                              "SUMMER~2.JPG=summer_house.jpg",
                          }));
}

TEST(FolderAliases, ManyLongNamesWithTheSameStart) {
  std::vector<std::string> hostNames;
  for (int i = 0; i < 150; ++i) hostNames.push_back("IMG_2024_" + std::to_string(1000 + i) + ".jpg");
  FolderAliases names;
  names.Update(Listing(hostNames));
  std::set<std::string> seen;
  for (const FolderAliases::Entry* entry : names.Present()) {
    EXPECT_LE(entry->dosName.size(), kDosMatchNameLength) << entry->dosName;
    EXPECT_EQ(DosNameOf(entry->dosName), entry->dosName);
    EXPECT_TRUE(seen.insert(entry->dosName).second) << "twice: " << entry->dosName;
  }
  EXPECT_EQ(seen.size(), hostNames.size());
  EXPECT_EQ(names.Find("IMG_20~9.JPG")->hostName, "IMG_2024_1008.jpg");
  EXPECT_EQ(names.Find("IMG_2~10.JPG")->hostName, "IMG_2024_1009.jpg");
  EXPECT_EQ(names.Find("IMG_~150.JPG")->hostName, "IMG_2024_1149.jpg");
}

TEST(FolderAliases, FindsByDosNameInAnyCaseOrByHostName) {
  FolderAliases names;
  names.Update(Listing({"Holiday photo.jpeg", "a.jpg"}));
  EXPECT_EQ(names.Find("HOLIDA~1.JPE")->hostName, "Holiday photo.jpeg");
  EXPECT_EQ(names.Find("holida~1.jpe")->hostName, "Holiday photo.jpeg");
  EXPECT_EQ(names.Find("Holiday photo.jpeg")->dosName, "HOLIDA~1.JPE");
  EXPECT_EQ(names.Find("A.JPG")->hostName, "a.jpg");
  EXPECT_EQ(names.Find("HOLIDA~2.JPE"), nullptr);
  EXPECT_EQ(names.Find("holiday photo.jpeg"), nullptr) << "host names are case-sensitive";
}

TEST(FolderAliases, ANameStaysReservedForItsHostFile) {
  FolderAliases names;
  names.Update(Listing({"Holiday photo.jpeg"}));
  // The file is renamed away and a new long name with the same start comes.
  names.Vacate("Holiday photo.jpeg");
  names.Occupy("Holiday party.jpeg");
  EXPECT_EQ(names.Find("HOLIDA~2.JPE")->hostName, "Holiday party.jpeg");
  const FolderAliases::Entry* reserved = names.Find("HOLIDA~1.JPE");
  ASSERT_NE(reserved, nullptr);
  EXPECT_FALSE(reserved->present);
  EXPECT_EQ(reserved->hostName, "Holiday photo.jpeg");
  // The name comes back: it is shown under its old alias again.
  names.Occupy("Holiday photo.jpeg");
  EXPECT_TRUE(names.Find("HOLIDA~1.JPE")->present);
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"HOLIDA~2.JPE=Holiday party.jpeg",
                                                    "HOLIDA~1.JPE=Holiday photo.jpeg"}));
}

TEST(FolderAliases, ANewFileTakesTheNameAsGivenOrAnAlias) {
  FolderAliases names;
  names.Update(Listing({"photo.jpg"}));
  names.Occupy("PHOTO.TMP");
  names.Occupy("Another long name.jpg");
  names.Occupy("PHOTO.jpg");  // a case twin of a file that is there
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"ANOTHE~1.JPG=Another long name.jpg",
                                                    "PHOTO~1.JPG=PHOTO.jpg",
                                                    "PHOTO.JPG=photo.jpg",
                                                    "PHOTO.TMP=PHOTO.TMP"}));
}

TEST(FolderAliases, AListingBringsTheTableUpToDate) {
  FolderAliases names;
  names.Update(Listing({"a.jpg", "b.jpg", "summer_holiday.jpg"}));
  // Outside the program b.jpg went, summer_holiday.jpg came back as SUMMER_HOLIDAY.JPG and
  // a B.JPG in another case came.
  names.Update(Listing({"a.jpg", "B.jpg", "SUMMER_HOLIDAY.JPG"}));
  EXPECT_EQ(Shown(names), (std::vector<std::string>{"A.JPG=a.jpg", "B.JPG=B.jpg",
                                                    "SUMMER~2.JPG=SUMMER_HOLIDAY.JPG"}));
  EXPECT_EQ(names.Find("b.jpg")->hostName, "B.jpg") << "a name only reserved is taken over";
  EXPECT_FALSE(names.Find("SUMMER~1.JPG")->present) << "an alias stays with its host name";
}

}  // namespace
}  // namespace kavrel
