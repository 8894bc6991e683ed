// The demo folder cleaned by KAVREL and by kavrel32 side by side: the same outcomes line for
// line, apart from the banner and the names KAVREL shows as DOS names, and the same bytes
// under the same host names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/photo_generator.h"
#include "platform/dos/folder_aliases.h"
#include "tests/console/program_runner.h"
#include "tests/support/temp_folder.h"

#ifndef KAVREL_DOS_PROGRAM
#error "KAVREL_DOS_PROGRAM must name the program under test"
#endif
#ifndef KAVREL32_PROGRAM
#error "KAVREL32_PROGRAM must name kavrel32"
#endif

namespace kavrel {
namespace {

constexpr std::string_view kOpening = "Opening file ";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

// "Opening file NAME...rest" as NAME and rest.
std::pair<std::string, std::string> OpenedName(const std::string& line) {
  const std::string rest = line.substr(kOpening.size());
  const std::size_t dots = rest.find("...");
  return {rest.substr(0, dots), rest.substr(dots)};
}

TEST(KavrelDosDemo, CleansTheDemoFolderAsKavrel32Does) {
  testing::TempFolder dos;
  testing::TempFolder win32;
  ASSERT_TRUE(gen::WriteDemoFolder(dos.Path()).ok());
  ASSERT_TRUE(gen::WriteDemoFolder(win32.Path()).ok());
  // The DOS names of the demo folder, as KAVREL's layer gives them out.
  FolderAliases names;
  std::vector<FoundEntry> listing;
  for (const std::string& name : testing::ListFolder(dos.Path())) {
    listing.push_back({.name = name, .attributes = attr::kArchive, .size = 0, .modified = {}});
  }
  names.Update(listing);

  const testing::ProgramRun dosRun = testing::RunProgram(KAVREL_DOS_PROGRAM, {"*.jpg"}, dos.Path());
  const testing::ProgramRun win32Run =
      testing::RunProgram(KAVREL32_PROGRAM, {"*.jpg"}, win32.Path());
  EXPECT_EQ(dosRun.exitCode, 0);
  const std::vector<std::string> dosLines = SplitLines(dosRun.output);
  const std::vector<std::string> win32Lines = SplitLines(win32Run.output);
  ASSERT_EQ(dosLines.size(), win32Lines.size()) << dosRun.output << win32Run.output;
  ASSERT_FALSE(dosLines.empty());
  EXPECT_EQ(dosLines[0], "KAVREL - Kavrel v1.9/DOS");

  int opened = 0;
  int cleaned = 0;
  for (std::size_t i = 1; i < dosLines.size(); ++i) {
    if (!win32Lines[i].starts_with(kOpening)) {
      EXPECT_EQ(dosLines[i], win32Lines[i]) << "line " << i + 1;
      cleaned += dosLines[i].starts_with("Cleaning JPEG...Cleaned ") ? 1 : 0;
      continue;
    }
    ++opened;
    ASSERT_TRUE(dosLines[i].starts_with(kOpening)) << dosLines[i];
    const auto [hostName, win32Rest] = OpenedName(win32Lines[i]);
    const auto [dosName, dosRest] = OpenedName(dosLines[i]);
    EXPECT_EQ(dosRest, win32Rest) << hostName;
    const FolderAliases::Entry* entry = names.Find(hostName);
    ASSERT_NE(entry, nullptr) << hostName;
    EXPECT_EQ(dosName, entry->dosName) << hostName;
  }
  EXPECT_GT(opened, 5);
  EXPECT_GT(cleaned, 1) << "the demo folder has photos to clean";

  // Every host file holds the same bytes; each backup is where the DOS names put it.
  const std::vector<std::string> win32Files = testing::ListFolder(win32.Path());
  EXPECT_EQ(testing::ListFolder(dos.Path()).size(), win32Files.size());
  for (const std::string& file : win32Files) {
    if (!file.ends_with(".BAK")) {
      EXPECT_EQ(testing::ReadFile(dos / file), testing::ReadFile(win32 / file)) << file;
      continue;
    }
    const FolderAliases::Entry* source = names.Find(file.substr(0, file.size() - 4) + ".jpg");
    ASSERT_NE(source, nullptr) << file;
    const std::string dosBackup = source->dosName.substr(0, source->dosName.find('.')) + ".BAK";
    EXPECT_EQ(testing::ReadFile(dos / dosBackup), testing::ReadFile(win32 / file)) << file;
  }
}

}  // namespace
}  // namespace kavrel
