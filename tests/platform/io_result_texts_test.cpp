// The one table of what the programs say of each I/O result code: its numbers, its named
// constants and its texts, as the console and the desktop on Windows have always said them.
#include "platform/io_result_texts.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace kavrel {
namespace {

// Compares the shared table row by row with a second copy written out here, then checks the
// lookups built from single columns of it. Both lists are in the same order, so one index walks
// them together. A null text means that column has nothing for the code; Text turns it into
// "(none)", so a missing text can be compared and printed like any other without building a string
// from a null pointer.
std::string Text(const char* text) { return text != nullptr ? text : "(none)"; }

TEST(IoResultTexts, EveryCodeHasItsNumberItsConstantAndItsTexts) {
  struct Row {
    IoResult constant;
    IoResult number;
    const char* consoleText;
    const char* systemWords;
  };
  const Row expected[] = {
      {io::kFileNotFound, 2, "File not found.", "The system cannot find the file specified"},
      {io::kPathNotFound, 3, "Path not found.", "The system cannot find the path specified"},
      {io::kTooManyOpenFiles, 4, "Too many open files.", "The system cannot open the file"},
      {io::kAccessDenied, 5, "Access denied.", "Access is denied"},
      {io::kInvalidHandle, 6, nullptr, "The handle is invalid"},
      {io::kInvalidDrive, 15, "Drive error.", nullptr},
      {io::kNoMoreFiles, 18, "File not found.", "There are no more files"},
      {io::kWriteProtected, 19, "Disk is write protected.", "The media is write protected"},
      {io::kUnknownUnit, 20, "Unknown drive.", nullptr},
      {io::kDriveNotReady, 21, "Drive is not ready.", "The device is not ready"},
      {io::kCrcError, 23, "CRC Error.", nullptr},
      {io::kSeekError, 25, "Seek error.",
       "The drive cannot locate a specific area or track on the disk"},
      {io::kUnknownMedia, 26, "Unknown media type.", nullptr},
      {io::kSectorNotFound, 27, "Sector not found.", nullptr},
      {io::kGeneralFailure, 31, nullptr, "A device attached to the system is not functioning"},
      {io::kSharingViolation, 32, nullptr,
       "The process cannot access the file because it is being used by another process"},
      {io::kNotSupported, 50, nullptr, "The request is not supported"},
      {io::kDiskFull, 101, "Disk full.", "There is not enough space on the disk"},
      {io::kFileNotOpen, 103, "File is not open.", "The file is not open"},
      {io::kDosWriteProtected, 150, "Disk is write protected.", "The media is write protected"},
      {io::kDosDriveNotReady, 152, "Drive is not ready.", "The device is not ready"},
      {io::kAlreadyExists, 183, nullptr, "Cannot create a file when that file already exists"},
  };
  // A difference in length must end the test here, because the loop below indexes both arrays up
  // to the length of expected.
  ASSERT_EQ(std::size(kIoResultTexts), std::size(expected));
  std::set<IoResult> seen;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Row& want = expected[i];
    const IoResultTexts& row = kIoResultTexts[i];
    EXPECT_EQ(want.constant, want.number);
    EXPECT_EQ(row.code, want.number);
    EXPECT_EQ(Text(row.consoleText), Text(want.consoleText)) << want.number;
    EXPECT_EQ(Text(row.systemWords), Text(want.systemWords)) << want.number;
    EXPECT_TRUE(row.consoleText != nullptr || row.systemWords != nullptr) << want.number;
    // The second member of insert's result is false for a code already in the set, so a duplicate
    // fails even if both lists hold it.
    EXPECT_TRUE(seen.insert(row.code).second) << "code " << row.code << " twice";
  }

  // Each program's column holds the texts of its own column and no others.
  constexpr auto console = TextColumn<&IoResultTexts::consoleText>();
  constexpr auto words = TextColumn<&IoResultTexts::systemWords>();
  // Of the 22 rows, five have no console text (6, 31, 32, 50, 183) and five others no system words
  // (15, 20, 23, 26, 27), which leaves 17 in each column.
  static_assert(console.size() == 17 && words.size() == 17);
  for (const Row& want : expected) {
    EXPECT_EQ(Text(TextFor(console, want.number)), Text(want.consoleText)) << want.number;
    EXPECT_EQ(Text(TextFor(words, want.number)), Text(want.systemWords)) << want.number;
  }
  // These fall before the first row (0, 1), in the gap between 21 and 23, and beyond the last
  // code, 183. An unknown code must give null, not a neighbour's text.
  for (const IoResult unknown : {0, 1, 22, 255, 1392}) {
    EXPECT_EQ(TextFor(console, unknown), nullptr) << unknown;
    EXPECT_EQ(TextFor(words, unknown), nullptr) << unknown;
  }
}

}  // namespace
}  // namespace kavrel
