/*
 * Checks the text ShowIOError writes for result codes, byte for byte against a recording reporter.
 * Codes without a text of their own still give a line with their number, and zero gives nothing.
 */
#include "console/show_io_error.h"

#include <gtest/gtest.h>

#include "tests/support/recording_reporter.h"

namespace kavrel {
namespace {

TEST(ShowIOError, EveryCodeGivesOneLine) {
  struct Row {
    IoResult code;
    const char* line;
  };
  // Several codes share a text, such as 2 and 18 or 19 and 150, so the number must be right too.
  // 1392 does not fit in a byte; cut to one, it would show as 112.
  const Row rows[] = {
      {2, "Error #2: File not found.\r\n"},
      {3, "Error #3: Path not found.\r\n"},
      {4, "Error #4: Too many open files.\r\n"},
      {5, "Error #5: Access denied.\r\n"},
      {15, "Error #15: Drive error.\r\n"},
      {18, "Error #18: File not found.\r\n"},
      {19, "Error #19: Disk is write protected.\r\n"},
      {20, "Error #20: Unknown drive.\r\n"},
      {21, "Error #21: Drive is not ready.\r\n"},
      {22, "Error #22: Unknown Error.\r\n"},
      {23, "Error #23: CRC Error.\r\n"},
      {24, "Error #24: Unknown Error.\r\n"},
      {25, "Error #25: Seek error.\r\n"},
      {26, "Error #26: Unknown media type.\r\n"},
      {27, "Error #27: Sector not found.\r\n"},
      {101, "Error #101: Disk full.\r\n"},
      {103, "Error #103: File is not open.\r\n"},
      {150, "Error #150: Disk is write protected.\r\n"},
      {152, "Error #152: Drive is not ready.\r\n"},
      {255, "Error #255: Unknown Error.\r\n"},
      {1392, "Error #1392: Unknown Error.\r\n"},
  };
  for (const Row& row : rows) {
    testing::RecordingReporter out;
    // The error continues a line already begun, so nothing may come between the two.
    out.Write("Locating file(s) *.gif...");
    ShowIOError(out, row.code);
    EXPECT_EQ(out.Text(), std::string("Locating file(s) *.gif...") + row.line) << row.code;
  }
}

TEST(ShowIOError, ZeroWritesNothing) {
  testing::RecordingReporter out;
  ShowIOError(out, 0);
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace kavrel
