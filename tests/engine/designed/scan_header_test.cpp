// The header scan on real files, one fixture per case: the outcome, where the kept data
// starts, and the texts the console and the desktop editions write for it.
#include "engine/designed/scan_header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/cleaning_plan.h"
#include "engine/colour_signs.h"
#include "engine/policy/block_reader.h"
#include "engine/policy/marker_walk.h"
#include "engine/policy/span_file.h"
#include "platform/posix/posix_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;
using testing::JpegBuilder;

struct ScanCase {
  const char* name;
  Bytes file;
  ScanOutcome outcome;
  std::int64_t keptFrom;  // offset of the first kept marker (P - 2); 0 when none
  // Console output after "OK\r\n": "Checking header..." and what follows it.
  std::string console;
  // The desktop edition's log text for the outcome, with MoreInfo.
  std::string gui;
};

void PrintTo(const ScanCase& row, std::ostream* out) { *out << row.name; }

// SOI, a 16-byte JFIF APP0 ending at 20, then a 14-byte APP1 ending at 34.
JpegBuilder WithApp1() { return JpegBuilder().StartOfImage().App0Jfif().Segment(0xE1, 10); }

std::string Found(std::int64_t offset) {
  return "Checking header...JFIF v1.1\r\nSearching for JPEG data...Found at " +
         std::to_string(offset) + "\r\n";
}

const std::string kJfifThenSearching = "Checking header...JFIF v1.1\r\nSearching for JPEG data...";

std::vector<ScanCase> Cases() {
  return {
      {"EmptyFile",
       {},
       ScanOutcome::kNotJpeg,
       0,
       "Checking header...Unknown\r\n",
       "Unknown header\r\n"},
      {"OneByte",
       {0xFF},
       ScanOutcome::kNotJpeg,
       0,
       "Checking header...Unknown\r\n",
       "Unknown header\r\n"},
      {"NotAJpeg",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0},
       ScanOutcome::kNotJpeg,
       0,
       "Checking header...Unknown\r\n",
       "Unknown header\r\n"},
      {"OnlyStartOfImage",
       {0xFF, 0xD8},
       ScanOutcome::kHeaderNotFound,
       0,
       "Checking header...Not found\r\n",
       "Header not found\r\n"},
      {"NoApp0AnywhereWalksToTheEnd",
       JpegBuilder()
           .StartOfImage()
           .Segment(0xE1, 10)
           .Dqt()
           .Sof0()
           .Dht()
           .Sos()
           .ScanData(300)
           .EndOfImage()
           .Get(),
       ScanOutcome::kHeaderNotFound, 0, "Checking header...Not found\r\n", "Header not found\r\n"},
      {"App0CutInsideItsIdentifier",
       {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'},
       ScanOutcome::kNotJfif,
       0,
       "Checking header...Unknown\r\n",
       "Unknown header\r\n"},
      {"JfifWithoutItsZeroByte",
       JpegBuilder()
           .StartOfImage()
           .Segment(0xE0, Bytes{'J', 'F', 'I', 'F', 'X', 1, 1, 0, 0, 1, 0, 1, 0, 0})
           .Dqt()
           .Get(),
       ScanOutcome::kNotJfif, 0, "Checking header...Unknown\r\n", "Unknown header\r\n"},
      {"JfifExtensionFirst",
       JpegBuilder()
           .StartOfImage()
           .Segment(0xE0, Bytes{'J', 'F', 'X', 'X', 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0})
           .App0Jfif()
           .Dqt()
           .Get(),
       ScanOutcome::kNotJfif, 0, "Checking header...Unknown\r\n", "Unknown header\r\n"},
      {"AlreadyClean", testing::CleanJpeg(), ScanOutcome::kAlreadyClean, 20,
       Found(20) + "JPEG already clean, nothing to do\r\n", "Already clean\r\n"},
      {"FrameHeaderRightAfterApp0IsClean",
       JpegBuilder().StartOfImage().App0Jfif().Sof0().Dqt().Get(), ScanOutcome::kAlreadyClean, 20,
       Found(20) + "JPEG already clean, nothing to do\r\n", "Already clean\r\n"},
      {"App1BeforeApp0IsDropped",
       JpegBuilder().StartOfImage().Segment(0xE1, 100).App0Jfif().Dqt().Get(),
       ScanOutcome::kCleanable, 124, Found(124), ""},
      {"ThumbnailInApp0IsDropped",
       JpegBuilder()
           .StartOfImage()
           .App0Jfif({.thumbnailWidth = 2, .thumbnailHeight = 1})
           .Dqt()
           .Get(),
       ScanOutcome::kCleanable, 26, Found(26), ""},
      {"QuantisationTableFirst", WithApp1().Dqt().Sof0().Dht().Get(), ScanOutcome::kCleanable, 34,
       Found(34), ""},
      {"HuffmanTableBeforeQuantisation", WithApp1().Dht().Dqt().Get(), ScanOutcome::kCleanable, 34,
       Found(34), ""},
      {"FrameBeforeHuffmanBeforeQuantisation", WithApp1().Sof0().Dht().Dqt().Get(),
       ScanOutcome::kCleanable, 34, Found(34), ""},
      {"CommentBetweenTwoHuffmanTablesStays", WithApp1().Dht().Comment("x").Dht().Dqt().Get(),
       ScanOutcome::kCleanable, 34, Found(34), ""},
      {"ZeroPairsArePassedOver", WithApp1().Raw({0, 0, 0, 0}).Dqt().Get(), ScanOutcome::kCleanable,
       38, Found(38), ""},
      {"SingleZeroBeforeMarker", WithApp1().Raw({0}).Dqt().Get(), ScanOutcome::kDataNotFound, 0,
       kJfifThenSearching + "Not found\r\n", "Not found\r\n"},
      {"QuantisationAfterScan", WithApp1().Sof0().Dht().Sos().ScanData(50).Dqt().Get(),
       ScanOutcome::kDataNotFound, 0, kJfifThenSearching + "Not found\r\n", "Not found\r\n"},
      {"SegmentsEndAtEndOfFile", WithApp1().Get(), ScanOutcome::kErrorInFile, 0,
       kJfifThenSearching + "Error in file\r\n", "Error in file"},
      {"LengthPointsPastEnd", WithApp1().Raw({0xFF, 0xE2, 0x00, 0xFF, 1, 2, 3}).Get(),
       ScanOutcome::kErrorInFile, 0, kJfifThenSearching + "Error in file\r\n", "Error in file"},
      {"EndsInsideMarker", WithApp1().Raw({0xFF}).Get(), ScanOutcome::kErrorInFile, 0,
       kJfifThenSearching + "Error in file\r\n", "Error in file"},
      {"EndsInsideLengthField", WithApp1().Raw({0xFF, 0xE2, 0x00}).Get(), ScanOutcome::kErrorInFile,
       0, kJfifThenSearching + "Error in file\r\n", "Error in file"},
      {"VersionDigitsAreCharacters",
       JpegBuilder()
           .StartOfImage()
           .App0Jfif({.major = 1, .minor = 10})
           .Segment(0xE1, 10)
           .Dqt()
           .Get(),
       ScanOutcome::kCleanable, 34,
       "Checking header...JFIF v1.:\r\nSearching for JPEG data...Found at 34\r\n", ""},
      // An APP0 length of 7 walks into the JFIF fields and meets FF DB at offset 11: data
      // there would overlap the header of the cleaned file, which would grow. The version
      // shown is not the bytes behind the segment: it holds none, so it is 1.1.
      {"TablesInsideTheHeaderAreNotData",
       JpegBuilder()
           .StartOfImage()
           .Raw({0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0, 0xFF, 0xDB, 0, 0, 0, 0, 0, 0, 0})
           .Dqt()
           .Get(),
       ScanOutcome::kDataNotFound, 0,
       "Checking header...JFIF v1.1\r\nSearching for JPEG data...Not found\r\n", "Not found\r\n"},
      // Segments the image needs start the kept data wherever they stand before the tables.
      {"ProgressiveFrameIsKept", WithApp1().Segment(0xC2, 9).Dht().Dqt().Get(),
       ScanOutcome::kCleanable, 34, Found(34), ""},
      {"ArithmeticFrameIsKept", WithApp1().Segment(0xC9, 9).Dqt().Get(), ScanOutcome::kCleanable,
       34, Found(34), ""},
      {"ArithmeticTablesAreKept", WithApp1().Segment(0xCC, 2).Dqt().Get(), ScanOutcome::kCleanable,
       34, Found(34), ""},
      {"RestartIntervalIsKept", WithApp1().Segment(0xDD, Bytes{0, 16}).Dqt().Get(),
       ScanOutcome::kCleanable, 34, Found(34), ""},
      {"OtherApp14IsDropped",
       WithApp1().Segment(0xEE, Bytes{'O', 't', 'h', 'e', 'r', 0, 100, 0, 0, 0, 0, 1}).Dqt().Get(),
       ScanOutcome::kCleanable, 50, Found(50), ""},
  };
}

class ScanHeaderTest : public ::testing::TestWithParam<ScanCase> {
 protected:
  ScannedFile Scan(Edition edition, bool moreInfo = true) {
    const std::string path = folder_ / "photo.jpg";
    testing::WriteFile(path, GetParam().file);
    const ScanSettings settings{RulesFor(edition), files_, reporter_, moreInfo};
    return OpenAndScan(settings, path);
  }

  testing::TempFolder folder_;
  PosixFileServices files_;
  testing::RecordingReporter reporter_;
};

TEST_P(ScanHeaderTest, ConsoleOutcomeOffsetAndTexts) {
  const ScanCase& c = GetParam();
  const ScannedFile scanned = Scan(Edition::kWin32Console);
  const ScanResult& result = scanned.scan;
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(reporter_.Text(), "OK\r\n" + c.console);
  if (c.keptFrom != 0) {
    EXPECT_EQ(result.dataPosition, c.keptFrom + 2);
  }
  if (c.outcome == ScanOutcome::kCleanable) {
    EXPECT_EQ(result.bytesRemoved, c.keptFrom - 20);
    ASSERT_NE(scanned.file, nullptr) << "a cleanable file stays open for the copy";
  } else {
    EXPECT_EQ(scanned.file, nullptr);
  }
}

TEST_P(ScanHeaderTest, DesktopTextsOnlyWithMoreInfo) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(Scan(Edition::kGui).scan.outcome, c.outcome);
  EXPECT_EQ(reporter_.Text(), c.gui);
  reporter_.Clear();
  EXPECT_EQ(Scan(Edition::kGui, /*moreInfo=*/false).scan.outcome, c.outcome);
  EXPECT_EQ(reporter_.Text(), "");
}

TEST_P(ScanHeaderTest, DosEditionScansAlike) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(Scan(Edition::kDosConsole).scan.outcome, c.outcome);
  EXPECT_EQ(reporter_.Text(), "OK\r\n" + c.console);
}

TEST_P(ScanHeaderTest, TheScanAloneReadsOnlyItsReaderAndReportsNothing) {
  const ScanCase& c = GetParam();
  const ScannedFile opened = Scan(Edition::kWin32Console);
  const std::string openedText = reporter_.Text();
  reporter_.Clear();
  SpanFile file(c.file);
  HeaderReader reader(file, static_cast<std::int64_t>(c.file.size()));
  const ScanResult scan = ScanHeader(reader, static_cast<std::int64_t>(c.file.size()));
  EXPECT_EQ(reporter_.Text(), "");
  EXPECT_EQ(scan.outcome, opened.scan.outcome);
  EXPECT_EQ(scan.dataPosition, opened.scan.dataPosition);
  EXPECT_EQ(scan.bytesRemoved, opened.scan.bytesRemoved);
  EXPECT_EQ(scan.adobeSegment, opened.scan.adobeSegment);
  EXPECT_EQ(scan.header, opened.scan.header);
  EXPECT_EQ(scan.readFailure, io::kOk);
  // Its report is what the edition writes after the open's own texts.
  ReportScan({RulesFor(Edition::kWin32Console), files_, reporter_, true}, scan);
  EXPECT_EQ("OK\r\nChecking header..." + reporter_.Text(), openedText);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScanHeaderTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanHeader, ReadOnlyFileCannotBeOpenedByConsoleEditions) {
  testing::TempFolder folder;
  const std::string path = folder / "locked.jpg";
  testing::WriteFile(path, testing::CameraLikeJpeg());
  testing::MakeReadOnly(path);
  PosixFileServices files;
  testing::RecordingReporter reporter;

  for (Edition edition : {Edition::kWin32Console, Edition::kDosConsole}) {
    reporter.Clear();
    const ScanResult result = OpenAndScan({RulesFor(edition), files, reporter, true}, path).scan;
    EXPECT_EQ(result.outcome, ScanOutcome::kCannotOpen);
    EXPECT_EQ(result.openError, io::kAccessDenied);
    EXPECT_EQ(reporter.Text(), "Error #5: Access denied.\r\n");
  }

  // The desktop edition only reads, so it scans the file like any other.
  reporter.Clear();
  const ScanResult result =
      OpenAndScan({RulesFor(Edition::kGui), files, reporter, true}, path).scan;
  EXPECT_EQ(result.outcome, ScanOutcome::kCleanable);
}

TEST(ScanHeader, MissingFileGivesItsErrorNumber) {
  testing::TempFolder folder;
  PosixFileServices files;
  testing::RecordingReporter reporter;
  const ScanResult missing =
      OpenAndScan({RulesFor(Edition::kGui), files, reporter, true}, folder / "gone.jpg").scan;
  EXPECT_EQ(missing.outcome, ScanOutcome::kCannotOpen);
  EXPECT_EQ(reporter.Text(), "Can't open: 2\r\n");

  reporter.Clear();
  const ScanResult noFolder =
      OpenAndScan({RulesFor(Edition::kGui), files, reporter, true}, folder / "no/such.jpg").scan;
  EXPECT_EQ(noFolder.openError, io::kPathNotFound);
  EXPECT_EQ(reporter.Text(), "Can't open: 3\r\n");
}

TEST(ScanHeader, HeaderBeyondTheFirstBlockIsFound) {
  // Camera files can carry more than one block of metadata before the tables.
  const Bytes file = JpegBuilder()
                         .StartOfImage()
                         .App0Jfif()
                         .Segment(0xE1, 60000)
                         .Segment(0xE2, 60000)
                         .Segment(0xE1, 60000)
                         .Dqt()
                         .Sof0()
                         .Get();
  testing::TempFolder folder;
  const std::string path = folder / "big.jpg";
  testing::WriteFile(path, file);
  PosixFileServices files;
  testing::RecordingReporter reporter;
  const ScanResult result =
      OpenAndScan({RulesFor(Edition::kGui), files, reporter, true}, path).scan;
  EXPECT_EQ(result.outcome, ScanOutcome::kCleanable);
  EXPECT_EQ(result.dataPosition - 2, 20 + 3 * 60004);
}

// Adobe's APP14 segment carries the colour transform the image needs: it is carried over on
// its own, right after the new header, and everything else before the tables still goes.
struct AdobeCase {
  const char* name;
  Bytes file;
  ScanOutcome outcome;
  std::int64_t foundAt;  // P - 2
  ByteRange adobe;
  std::int64_t bytesRemoved;
};

void PrintTo(const AdobeCase& row, std::ostream* out) { *out << row.name; }

const Bytes kAdobe = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};  // a 16-byte segment

std::vector<AdobeCase> AdobeCases() {
  auto jfif = [] { return JpegBuilder().StartOfImage().App0Jfif(); };
  return {
      // Camera data with GPS behind the Adobe segment: not clean, the APP1s and APP2 go.
      {"CameraDataBehindTheAdobeSegment",
       jfif()
           .Segment(0xEE, kAdobe)
           .Segment(0xE1, 100)
           .Segment(0xE1, 50)
           .Segment(0xE2, 30)
           .Dqt()
           .Get(),
       ScanOutcome::kCleanable,
       36 + 104 + 54 + 34,
       {20, 16},
       104 + 54 + 34},
      {"AdobeSegmentBehindCameraData",
       WithApp1().Segment(0xEE, kAdobe).Dqt().Get(),
       ScanOutcome::kCleanable,
       50,
       {34, 16},
       14},
      {"AdobeSegmentRightAfterTheHeaderIsClean",
       jfif().Segment(0xEE, kAdobe).Dqt().Get(),
       ScanOutcome::kAlreadyClean,
       36,
       {20, 16},
       0},
      // Before the APP0 it is carried too, behind the new JFIF header.
      {"AdobeSegmentBeforeTheApp0",
       JpegBuilder().StartOfImage().Segment(0xEE, kAdobe).App0Jfif().Segment(0xE1, 10).Dqt().Get(),
       ScanOutcome::kCleanable,
       2 + 16 + 18 + 14,
       {2, 16},
       14},
      {"OnlyTheFirstAdobeSegmentIsCarried",
       jfif().Segment(0xEE, kAdobe).Segment(0xE1, 10).Segment(0xEE, kAdobe).Dqt().Get(),
       ScanOutcome::kCleanable,
       36 + 14 + 16,
       {20, 16},
       30},
      // Between the tables it is part of the kept data anyway.
      {"AdobeSegmentBetweenTheTablesStaysWhereItIs",
       WithApp1().Dht().Segment(0xEE, kAdobe).Dqt().Get(),
       ScanOutcome::kCleanable,
       34,
       {},
       14},
  };
}

class AdobeSegmentTest : public ::testing::TestWithParam<AdobeCase> {};

TEST_P(AdobeSegmentTest, IsCarriedAndCounted) {
  const AdobeCase& c = GetParam();
  testing::TempFolder folder;
  const std::string path = folder / "photo.jpg";
  testing::WriteFile(path, c.file);
  PosixFileServices files;
  testing::RecordingReporter reporter;
  const ScanResult result =
      OpenAndScan({RulesFor(Edition::kWin32Console), files, reporter, true}, path).scan;
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.dataPosition - 2, c.foundAt);
  EXPECT_THAT(reporter.Text(), ::testing::HasSubstr("Found at " + std::to_string(c.foundAt)));
  if (c.outcome == ScanOutcome::kCleanable) {
    EXPECT_EQ(result.adobeSegment, c.adobe);
    EXPECT_EQ(result.bytesRemoved, c.bytesRemoved);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AdobeSegmentTest, ::testing::ValuesIn(AdobeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A JFIF header says its image is YCbCr or grey, and a decoder takes the transform from the
// last whole Adobe segment before the scan. The cut writes a whole JFIF header and carries
// the first Adobe segment it meets: where that shows the picture in other colours, the file
// is no JFIF file the cut can make, and it is left as it is ("Unknown").
Bytes FrameOf(std::initializer_list<std::uint8_t> ids) {
  Bytes payload = {8, 0, 8, 0, 8, static_cast<std::uint8_t>(ids.size())};
  for (const std::uint8_t id : ids) payload.insert(payload.end(), {id, 0x11, 0});
  return JpegBuilder().Segment(0xC0, payload).Get();
}
Bytes ImageWith(std::initializer_list<std::uint8_t> ids) {
  return JpegBuilder().Dqt().Raw(FrameOf(ids)).Dht().Sos().ScanData(40).EndOfImage().Get();
}
Bytes AdobeWith(std::uint8_t transform) {
  return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
}
// An APP0 "JFIF" segment that holds only `size` bytes of its 14: a decoder does not count it.
Bytes ShortJfif(std::size_t size) {
  Bytes payload = {'J', 'F', 'I', 'F', 0, 2, 0, 1, 0, 72, 0, 72, 0, 0};
  payload.resize(size);
  return payload;
}

struct ColourCase {
  const char* name;
  Bytes file;
  ScanOutcome outcome;
};

void PrintTo(const ColourCase& row, std::ostream* out) { *out << row.name; }

std::vector<ColourCase> ColourCases() {
  const std::initializer_list<std::uint8_t> rgb = {'R', 'G', 'B'};
  const std::initializer_list<std::uint8_t> ycc = {1, 2, 3};
  const std::initializer_list<std::uint8_t> four = {1, 2, 3, 4};
  auto start = [](const Bytes& app0) {
    return JpegBuilder().StartOfImage().Segment(0xE0, app0).Comment("SECRET note");
  };
  auto jfif = [] { return JpegBuilder().StartOfImage().App0Jfif(); };
  Bytes truncatedAdobe = AdobeWith(2);
  truncatedAdobe.resize(11);
  return {
      // The cut would give an RGB image a whole header: it would decode as YCbCr.
      {"ShortJfifBeforeAnRgbAdobeImage",
       start(ShortJfif(5)).Segment(0xEE, AdobeWith(0)).Raw(ImageWith(rgb)).Get(),
       ScanOutcome::kNotJfif},
      {"ThirteenJfifBytesBeforeRgbIds", start(ShortJfif(13)).Raw(ImageWith(rgb)).Get(),
       ScanOutcome::kNotJfif},
      {"ShortJfifBeforeAYCbCrImage", start(ShortJfif(5)).Raw(ImageWith(ycc)).Get(),
       ScanOutcome::kCleanable},
      {"ShortJfifBeforeAGreyImage", start(ShortJfif(9)).Raw(ImageWith({1})).Get(),
       ScanOutcome::kCleanable},
      // A whole JFIF header already makes the image YCbCr, whatever the Adobe segment says.
      {"WholeJfifBeforeAnRgbAdobeImage",
       jfif().Segment(0xEE, AdobeWith(0)).Comment("x").Raw(ImageWith(rgb)).Get(),
       ScanOutcome::kCleanable},
      // YCCK: the decoder reads the last Adobe segment, the cut would carry the first.
      {"YcckBehindACmykAdobeSegment",
       jfif()
           .Segment(0xEE, AdobeWith(0))
           .Comment("x")
           .Segment(0xEE, AdobeWith(2))
           .Raw(ImageWith(four))
           .Get(),
       ScanOutcome::kNotJfif},
      // A truncated Adobe segment tells a decoder nothing; carried, it would lose YCCK.
      {"YcckBehindATruncatedAdobeSegment",
       jfif()
           .Comment("x")
           .Segment(0xEE, truncatedAdobe)
           .Segment(0xEE, AdobeWith(2))
           .Raw(ImageWith(four))
           .Get(),
       ScanOutcome::kNotJfif},
      {"TwoAdobeSegmentsThatAgree",
       jfif()
           .Segment(0xEE, AdobeWith(2))
           .Comment("x")
           .Segment(0xEE, AdobeWith(2))
           .Raw(ImageWith(four))
           .Get(),
       ScanOutcome::kCleanable},
      // The last Adobe segment among the kept tables is kept too and still tells YCCK.
      {"LastAdobeSegmentAmongTheTables",
       jfif()
           .Segment(0xEE, AdobeWith(0))
           .Comment("x")
           .Dqt()
           .Segment(0xEE, AdobeWith(2))
           .Raw(FrameOf(four))
           .Dht()
           .Sos()
           .ScanData(40)
           .EndOfImage()
           .Get(),
       ScanOutcome::kCleanable},
      {"CmykWithItsAdobeSegment",
       jfif().Comment("x").Segment(0xEE, AdobeWith(0)).Raw(ImageWith(four)).Get(),
       ScanOutcome::kCleanable},
      {"CmykBehindATruncatedAdobeSegment",
       jfif().Comment("x").Segment(0xEE, truncatedAdobe).Raw(ImageWith(four)).Get(),
       ScanOutcome::kCleanable},
  };
}

ColourSpace ColoursOf(const Bytes& file) {
  BlockReader reader(file);
  return DecodedColourSpace(ReadColourSigns(WalkMarkers(reader).segments));
}

class ScanColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ScanColourTest, TheCutNeverChangesTheColours) {
  const ColourCase& c = GetParam();
  testing::TempFolder folder;
  const std::string path = folder / "photo.jpg";
  testing::WriteFile(path, c.file);
  PosixFileServices files;
  for (Edition edition : {Edition::kWin32Console, Edition::kDosConsole, Edition::kGui}) {
    SCOPED_TRACE(static_cast<int>(edition));
    testing::RecordingReporter reporter;
    const ScannedFile scanned = OpenAndScan({RulesFor(edition), files, reporter, true}, path);
    const ScanResult& scan = scanned.scan;
    ASSERT_EQ(scan.outcome, c.outcome);
    EXPECT_EQ(scan.coloursWouldChange, c.outcome == ScanOutcome::kNotJfif);
    if (c.outcome == ScanOutcome::kCleanable) {
      const Bytes cleaned = ApplyPlan(DesignedPlan(scan), c.file);
      EXPECT_EQ(ColoursOf(cleaned), ColoursOf(c.file));
      EXPECT_LT(cleaned.size(), c.file.size());
      continue;
    }
    EXPECT_EQ(scanned.file, nullptr);
    const std::string text = reporter.Text();
    if (edition == Edition::kGui) {
      EXPECT_EQ(text, "Unknown header\r\n");
    } else {
      EXPECT_THAT(text, ::testing::HasSubstr("Searching for JPEG data...Found at "));
      EXPECT_THAT(text, ::testing::EndsWith("\r\nUnknown\r\n"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScanColourTest, ::testing::ValuesIn(ColourCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The header's fields come from the source's APP0 segment only where it holds them; the
// rest are a header's defaults (1.1, no units, 1 x 1), never the bytes of what follows it.
struct HeaderFieldsCase {
  std::size_t app0Size;  // the APP0 payload's bytes, of the 14 of a whole JFIF header
  Bytes fields;          // the written header's bytes 11 to 17
  std::string version;   // as the console shows it
};

TEST(ScanHeader, HeaderFieldsComeOnlyFromTheApp0Segment) {
  // The source's fields: version 2.0, dots per inch, 72 x 72.
  const std::vector<HeaderFieldsCase> cases = {
      {5, {1, 1, 0, 0, 1, 0, 1}, "1.1"},    {6, {1, 1, 0, 0, 1, 0, 1}, "1.1"},
      {7, {2, 0, 0, 0, 1, 0, 1}, "2.0"},    {8, {2, 0, 1, 0, 1, 0, 1}, "2.0"},
      {9, {2, 0, 1, 0, 1, 0, 1}, "2.0"},    {10, {2, 0, 1, 0, 72, 0, 1}, "2.0"},
      {12, {2, 0, 1, 0, 72, 0, 72}, "2.0"}, {13, {2, 0, 1, 0, 72, 0, 72}, "2.0"},
      {14, {2, 0, 1, 0, 72, 0, 72}, "2.0"},
  };
  for (const HeaderFieldsCase& c : cases) {
    SCOPED_TRACE(c.app0Size);
    // What follows the APP0 segment: a comment that goes, full of bytes that are no fields.
    const Bytes file = JpegBuilder()
                           .StartOfImage()
                           .Segment(0xE0, ShortJfif(c.app0Size))
                           .Segment(0xFE, Bytes(30, 0xFE))
                           .Raw(ImageWith({1, 2, 3}))
                           .Get();
    testing::TempFolder folder;
    const std::string path = folder / "photo.jpg";
    testing::WriteFile(path, file);
    PosixFileServices files;
    testing::RecordingReporter reporter;
    const ScanResult scan =
        OpenAndScan({RulesFor(Edition::kWin32Console), files, reporter, true}, path).scan;
    ASSERT_EQ(scan.outcome, ScanOutcome::kCleanable);
    EXPECT_THAT(reporter.Text(), ::testing::HasSubstr("JFIF v" + c.version + "\r\n"));
    const Bytes cleaned = ApplyPlan(DesignedPlan(scan), file);
    Bytes header = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    header.insert(header.end(), c.fields.begin(), c.fields.end());
    header.insert(header.end(), {0, 0});
    ASSERT_GE(cleaned.size(), header.size());
    EXPECT_EQ(Bytes(cleaned.begin(), cleaned.begin() + 20), header);
    EXPECT_EQ(
        Bytes(cleaned.begin() + 20, cleaned.end()),
        Bytes(file.end() - static_cast<std::ptrdiff_t>(ImageWith({1, 2, 3}).size()), file.end()));
  }
}

// A source whose reads are refused from an offset on.
class RefusingFile final : public File {
 public:
  RefusingFile(const Bytes& bytes, std::int64_t refusedFrom)
      : inner_(bytes), refusedFrom_(refusedFrom) {}
  ReadResult Read(std::span<std::byte> into) override {
    if (position_ >= refusedFrom_) return {io::kGeneralFailure, 0};
    const ReadResult read = inner_.Read(into);
    position_ += read.count;
    return read;
  }
  IoResult Write(std::span<const std::byte>) override { return io::kAccessDenied; }
  IoResult Seek(std::int64_t offset) override {
    position_ = offset;
    return inner_.Seek(offset);
  }
  SizeResult Size() override { return inner_.Size(); }
  TimeResult GetModificationTime() override { return {io::kNotSupported, {}}; }
  IoResult SetModificationTime(FileTime) override { return io::kAccessDenied; }
  IdentityResult Identity() override { return {io::kNotSupported, {}}; }
  FileAccess Access() override { return {}; }
  IoResult Sync() override { return io::kOk; }
  IoResult Close() override { return io::kOk; }

 private:
  SpanFile inner_;
  std::int64_t refusedFrom_;
  std::int64_t position_ = 0;
};

TEST(ScanHeader, ARefusedReadEndsTheScanAndIsReportedWhereItHappened) {
  // The metadata reaches past the reader's first block, whose read succeeds.
  const Bytes source = testing::CameraLikeJpeg(40000);
  const auto size = static_cast<std::int64_t>(source.size());
  RefusingFile file(source, HeaderReader::kBlockSize);
  HeaderReader reader(file, size);
  const ScanResult scan = ScanHeader(reader, size);
  EXPECT_EQ(scan.outcome, ScanOutcome::kErrorInFile);
  EXPECT_EQ(scan.readFailure, io::kGeneralFailure);
  EXPECT_TRUE(scan.jfifRead);

  PosixFileServices files;
  testing::RecordingReporter console;
  ReportScan({RulesFor(Edition::kWin32Console), files, console, true}, scan);
  const std::string text = console.Text();
  const std::size_t version = text.find("JFIF v1.");
  const std::size_t searching = text.find("Searching for JPEG data...");
  const std::size_t error = text.find("Error #31");
  ASSERT_NE(version, std::string::npos) << text;
  ASSERT_NE(searching, std::string::npos) << text;
  ASSERT_NE(error, std::string::npos) << text;
  EXPECT_LT(version, searching);
  EXPECT_LT(searching, error);
  EXPECT_EQ(text.find("Found at"), std::string::npos) << text;

  // The desktop edition reports no failed steps: only its texts.
  testing::RecordingReporter desktop;
  ReportScan({RulesFor(Edition::kGui), files, desktop, true}, scan);
  EXPECT_EQ(desktop.Text().find("Error #"), std::string::npos) << desktop.Text();
}

TEST(StartsKeptData, MarkersThatStartTheKeptData) {
  for (int marker = 0xC0; marker <= 0xCF; ++marker) {
    EXPECT_EQ(StartsKeptData(static_cast<std::uint8_t>(marker)), marker != 0xC8)
        << std::hex << marker;
  }
  EXPECT_TRUE(StartsKeptData(0xDD));
  EXPECT_FALSE(StartsKeptData(0xDB));
  EXPECT_FALSE(StartsKeptData(0xE1));
  EXPECT_FALSE(StartsKeptData(0xEE));  // the Adobe segment is carried, not a start
  EXPECT_FALSE(StartsKeptData(0xFE));
}

TEST(IsAdobeSegment, ByMarkerAndIdentifier) {
  const std::uint8_t adobe[] = {'A', 'd', 'o', 'b', 'e'};
  const std::uint8_t adobi[] = {'A', 'd', 'o', 'b', 'i'};
  EXPECT_TRUE(IsAdobeSegment(0xEE, adobe));
  EXPECT_FALSE(IsAdobeSegment(0xEE, adobi));
  EXPECT_FALSE(IsAdobeSegment(0xEE, {}));
  EXPECT_FALSE(IsAdobeSegment(0xED, adobe));
}

}  // namespace
}  // namespace kavrel
