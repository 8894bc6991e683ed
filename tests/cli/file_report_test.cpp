// The report's forms: names shown safely, JSON strings valid whatever the bytes, the lines of
// the text report.
#include "cli/file_report.h"

#include <gtest/gtest.h>

namespace kavrel::cli {
namespace {

// One row of the table below. The row's json is the whole literal JsonString returns, with the
// quotes around it.
struct JsonCase {
  // It also becomes the last part of the test's name, so it must be unique and hold no spaces or
  // punctuation.
  const char* name;
  // Raw bytes, not necessarily UTF-8. A plain literal converts only up to its first zero byte.
  std::string text;
  std::string json;
};

// ctest lists each row by its name.
void PrintTo(const JsonCase& row, std::ostream* out) { *out << row.name; }

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, EscapesWhatJsonForbids) {
  EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonStringTest,
    ::testing::Values(JsonCase{"Plain", "photo.jpg", R"("photo.jpg")"},
                      JsonCase{"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
                      JsonCase{"NewlineTabReturn", "a\nb\tc\rd", R"("a\nb\tc\rd")"},
                      JsonCase{"OtherControls", std::string("a\x01\x1f\x7f", 4),
                               R"("a\u0001\u001f\u007f")"},
                      JsonCase{"Utf8AsItIs", "K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x93\xB7",
                               "\"K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x93\xB7\""},
                      JsonCase{"Latin1Byte", "K\xE4se", R"("K\ufffdse")"},
                      JsonCase{"StrayContinuation", "\x80x", R"("\ufffdx")"},
                      JsonCase{"Overlong", "\xC0\xAF", R"("\ufffd\ufffd")"},
                      JsonCase{"Surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
                      JsonCase{"CutSequence", "\xE2\x82", R"("\ufffd\ufffd")"},
                      JsonCase{"PastUnicode", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}),
    [](const auto& info) { return info.param.name; });

// Base64 turns three bytes into four characters, so one byte left over ends in two equals signs,
// two bytes in one, and three in none.
TEST(ReportTest, Base64OfEveryTailLength) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // 4B E4 73 65 splits into the six-bit values 18, 62, 17, 51, 25 and 16. The 62 shows the plus
  // sign of the standard alphabet, and E4 fails if a signed char is shifted without a cast.
  EXPECT_EQ(Base64("K\xE4se"), "S+RzZQ==");
}

// Only control characters are rewritten. Bytes that are not UTF-8 pass through, unlike in
// JsonString, so the printed name still matches the one on disk.
TEST(ReportTest, ShownNameKeepsBytesButNotControls) {
  EXPECT_EQ(ShownName("my photo \xC3\xA4.jpg"), "my photo \xC3\xA4.jpg");
  EXPECT_EQ(ShownName("K\xE4se.jpg"), "K\xE4se.jpg");
  EXPECT_EQ(ShownName("two\nlines\t.jpg"), "two\\nlines\\t.jpg");
  // Only the ESC byte is replaced. Without it the rest of the sequence is ordinary text to a
  // terminal.
  EXPECT_EQ(ShownName("esc\x1b[2J.jpg"), "esc\\x1B[2J.jpg");
  // The C1 controls in UTF-8 (C2 80 to C2 9F): U+009B is a terminal's CSI.
  EXPECT_EQ(ShownName("csi\xC2\x9B"
                      "2J.jpg"),
            "csi\\xC2\\x9B2J.jpg");
  // The first and the last code of the C1 range, so a bound that is off by one shows here.
  EXPECT_EQ(ShownName("\xC2\x80\xC2\x9F.jpg"), "\\xC2\\x80\\xC2\\x9F.jpg");
  // Letters next to them stay: U+00A0 and U+00E9 (C2 A0, C3 A9), and a C4 80 (U+0100) whose
  // second byte alone looks like a C1 code.
  EXPECT_EQ(ShownName("\xC2\xA0\xC3\xA9\xC4\x80.jpg"), "\xC2\xA0\xC3\xA9\xC4\x80.jpg");
  // C2 begins a C1 code only when a second byte follows. At the end of the name there is none to
  // look at, and the byte stays.
  EXPECT_EQ(ShownName("ends with \xC2"), "ends with \xC2");
}

TEST(ReportTest, InvalidNamesCarryTheirBytesInBase64) {
  FileReport report;
  report.path = "K\xE4se.jpg";
  report.outcome = Outcome::kNotJpeg;
  report.message = "not a JPEG file";
  const std::string json = JsonReport(report);
  // The replacement character loses which byte stood there; the base64 of all eight bytes of the
  // name keeps it.
  EXPECT_NE(json.find(R"("path":"K\ufffdse.jpg","path_base64":"S+RzZS5qcGc=")"), std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("error":"not a JPEG file")"), std::string::npos) << json;
  EXPECT_EQ(json.back(), '\n');
  EXPECT_EQ(json.find('\n'), json.size() - 1);  // one object, one line

  // Only the path changes here. A valid name is already exact in "path", so the second key must
  // go.
  report.path = "valid \xC3\xA4.jpg";
  EXPECT_EQ(JsonReport(report).find("path_base64"), std::string::npos);
}

// The numbers fit together: 1750 bytes kept and 20 written make 1770, and 20000 less 1770 is the
// 18230 in the first line.
TEST(ReportTest, DryRunListsEverySegmentWithItsFate) {
  FileReport report;
  report.path = "a.jpg";
  report.outcome = Outcome::kWouldClean;
  report.bytesBefore = 20000;
  report.bytesAfter = 1770;
  report.segments = {{2, 18230, "APP1 Exif", SegmentKind::kExif, false},
                     {18232, 1750, "DQT", SegmentKind::kImage, true}};
  report.written = {{"SOI, APP0 JFIF", 20, "normalised header"}};
  EXPECT_EQ(TextReport(report, true),
            "a.jpg: would remove 18230 of 20000 B, leaving 1770 B\n"
            "  APP1 Exif 18230 B: removed\n"
            "  DQT 1750 B: kept\n"
            "  SOI, APP0 JFIF 20 B: written (normalised header)\n");
  // An outcome that is no problem gives an empty string, not an empty line.
  EXPECT_EQ(ErrorLine(report), "");
}

// A problem has text in ErrorLine and none in TextReport. The newline in the name is escaped, so
// one problem stays one line.
TEST(ReportTest, ProblemsGoToStandardErrorOnly) {
  FileReport report;
  report.path = "bad\n.jpg";
  report.outcome = Outcome::kDamaged;
  report.message = "damaged JPEG, left alone: the scan runs past the end";
  EXPECT_EQ(TextReport(report, false), "");
  EXPECT_EQ(ErrorLine(report),
            "kavrel: bad\\n.jpg: damaged JPEG, left alone: the scan runs past the end\n");
}

// A plan before anything is written: each status gives its outcome and message, a plan to
// carry out its written pieces, named and explained.
TEST(ReportTest, PlannedReportGivesEachStatusItsOutcome) {
  // Twenty bytes: two for SOI, two for the APP0 marker, and the 16 that the length field counts,
  // itself included.
  const std::vector<std::uint8_t> header{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                                         0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
  // Ten bytes that hold the Exif signature but no orientation tag, so the note checked below has
  // to come from the orientation field of the result.
  const std::vector<std::uint8_t> orientation{0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0};
  PolicyResult cleanable;
  cleanable.status = PolicyStatus::kCleanable;
  cleanable.inputSize = 500;
  cleanable.orientation = 6;
  cleanable.plan.Write(header, SegmentKind::kJfif, "SOI, APP0 JFIF");
  cleanable.plan.Write(orientation, SegmentKind::kExif, "APP1 Exif");
  cleanable.plan.Write(std::vector<std::uint8_t>(30, 0xFF), SegmentKind::kMpf, "APP2 MPF");
  // Offset 100, length 400: the same range as the kept segment below.
  cleanable.plan.Copy({100, 400});
  cleanable.segments = {{0, 100, "APP1 Exif", SegmentKind::kExif, false},
                        {100, 400, "scan data", SegmentKind::kImage, true}};
  const FileReport report = PlannedReport(cleanable, {});
  EXPECT_EQ(report.outcome, Outcome::kWouldClean);
  EXPECT_EQ(report.bytesBefore, 500);
  // 20 + 10 + 30 bytes written and 400 copied.
  EXPECT_EQ(report.bytesAfter, 460);
  EXPECT_EQ(report.segments, cleanable.segments);
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(report.written.size(), 3u);
  EXPECT_EQ(report.written[0].name, "SOI, APP0 JFIF");
  EXPECT_EQ(report.written[0].note, "normalised header");
  EXPECT_EQ(report.written[1].name, "APP1 Exif");
  EXPECT_EQ(report.written[1].note, "orientation 6");
  EXPECT_EQ(report.written[2].name, "APP2 MPF");
  // A written piece without an explanation still gets its row, with an empty note.
  EXPECT_EQ(report.written[2].note, "");
  EXPECT_EQ(report.written[2].length, 30);

  struct Case {
    PolicyStatus status;
    bool designed;
    Outcome outcome;
    std::string message;
  };
  // PolicyStatus::kBroken stands here twice: with the same status, the policy's designed flag
  // alone changes both outcome and message.
  for (const Case& c : {Case{PolicyStatus::kNotJpeg, false, Outcome::kNotJpeg, "not a JPEG file"},
                        Case{PolicyStatus::kBroken, false, Outcome::kDamaged,
                             "damaged JPEG, left alone: cut short"},
                        Case{PolicyStatus::kBroken, true, Outcome::kNotCleanable,
                             "the designed cut leaves it alone: cut short"},
                        Case{PolicyStatus::kAlreadyClean, false, Outcome::kAlreadyClean, ""}}) {
    PolicyResult planned;
    planned.status = c.status;
    // Set for every case, so the rows for kNotJpeg and kAlreadyClean also prove that the problem
    // text stays out of their messages.
    planned.problem = "cut short";
    planned.inputSize = 70;
    Policy policy;
    policy.designed = c.designed;
    const FileReport left = PlannedReport(planned, policy);
    EXPECT_EQ(left.outcome, c.outcome);
    EXPECT_EQ(left.message, c.message);
    // A file that is left alone keeps its size, so nothing counts as removed.
    EXPECT_EQ(left.bytesAfter, 70);
    EXPECT_TRUE(left.written.empty());
  }
}

TEST(ReportTest, SummaryCountsEachOutcome) {
  RunTotals totals;
  FileReport cleaned;
  cleaned.outcome = Outcome::kCleaned;
  cleaned.bytesBefore = 100;
  cleaned.bytesAfter = 60;
  FileReport clean;
  clean.outcome = Outcome::kAlreadyClean;
  FileReport linked;
  linked.outcome = Outcome::kHardLinked;
  // Pointers let the same report be counted twice: 2 x (100 - 60) gives the 80 bytes. The
  // hard-linked file falls under "not cleaned".
  for (const FileReport* report : {&cleaned, &cleaned, &clean, &linked}) totals.Count(*report);
  EXPECT_EQ(SummaryLine(totals, false),
            "kavrel: 4 files: 2 cleaned, 1 already clean, 1 not cleaned; 80 bytes removed\n");
  // The same totals again: the flag changes only the wording, not the counts.
  EXPECT_EQ(SummaryLine(totals, true),
            "kavrel: 4 files: 2 would be cleaned, 1 already clean, 1 not cleaned; 80 bytes would "
            "be removed\n");
}

}  // namespace
}  // namespace kavrel::cli
