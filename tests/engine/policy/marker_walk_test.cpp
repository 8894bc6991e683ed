// The marker walk on small hand-made files, one row per case: the stretches it finds (their
// type, offset, length and marker) and where a broken file stops it. Every row is walked
// from memory and again through blocks of a few bytes, which puts block edges inside
// markers, stuffed bytes and fill bytes.
#include "engine/policy/marker_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/policy/block_reader.h"
#include "engine/policy/span_file.h"

namespace kavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One stretch as a line: "segment DQT 2+6", with "@7" where the marker does not start the
// stretch (fill bytes before it).
std::string Describe(const WalkedSegment& segment) {
  std::string type;
  switch (segment.type) {
    case StretchType::kMarker:
      type = "marker";
      break;
    case StretchType::kSegment:
      type = "segment";
      break;
    case StretchType::kScanData:
      type = "data";
      break;
    case StretchType::kPadding:
      type = "padding";
      break;
    case StretchType::kTrailer:
      type = "trailer";
      break;
  }
  std::string line = type;
  // Only these two types carry a marker code worth naming, so lines for data, padding and trailer
  // go straight from the type to the offset.
  const bool marked = segment.type == StretchType::kMarker || segment.type == StretchType::kSegment;
  if (marked) line += " " + MarkerName(segment.marker);
  line += " " + std::to_string(segment.offset) + "+" + std::to_string(segment.length);
  // The offset counts from the first fill byte, the marker from its last 0xFF. With data ending at
  // 15 and three fill bytes before EOI, the stretch starts at 15 and the marker at 18, which gives
  // "marker EOI 15+5 @18".
  if (marked && segment.markerOffset != segment.offset) {
    line += " @" + std::to_string(segment.markerOffset);
  }
  return line;
}

// One line per stretch in file order, so a failed comparison prints readable lines and a missing,
// extra or swapped stretch shows up as a difference.
std::vector<std::string> Describe(const MarkerWalk& walk) {
  std::vector<std::string> lines;
  for (const WalkedSegment& segment : walk.segments) lines.push_back(Describe(segment));
  return lines;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The pieces: SOI at 0, DQT at 2 (6 bytes), SOS at 8 (5 bytes); the scan's data starts at 13.
const Bytes kSoi = {0xFF, 0xD8};
// The length 0x0004 counts its own two bytes and the two payload bytes; the marker's two bytes
// come on top, hence 6 in all.
const Bytes kDqt = {0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02};
const Bytes kSos = {0xFF, 0xDA, 0x00, 0x03, 0x01};
const Bytes kEoi = {0xFF, 0xD9};
// Must stay below the three pieces it joins: constants in one source file are initialised in the
// order they are defined, so moving it up would join empty vectors. A change to any piece shifts
// the offsets in kHeadLines and in every row built on them.
const Bytes kHead = Cat({kSoi, kDqt, kSos});
const std::vector<std::string> kHeadLines = {"marker SOI 0+2", "segment DQT 2+6",
                                             "segment SOS 8+5"};

// For rows that start with kHead: the three head lines come first, then the row's own, whose
// offsets start at 13.
std::vector<std::string> HeadAnd(std::initializer_list<std::string> more) {
  std::vector<std::string> lines = kHeadLines;
  lines.insert(lines.end(), more);
  return lines;
}

// The problem text is compared in every row, so rows that are not kBroken leave it empty to state
// that the walk reports none.
struct WalkCase {
  std::string name;
  Bytes bytes;
  MarkerWalk::Result result;
  std::vector<std::string> stretches;
  std::string problem;  // kBroken only
};

void PrintTo(const WalkCase& row, std::ostream* out) { *out << row.name; }

// Offsets are counted by hand from the pieces. In PlainScan the head takes 13 bytes and the data
// 3, so EOI stands at 16. A broken row lists only the stretches completed before the walk stopped:
// a scan cut off in its data yields no data line. Row names become test names, so they must be
// unique and made of letters and digits.
std::vector<WalkCase> WalkCases() {
  using R = MarkerWalk::Result;
  return {
      {"PlainScan", Cat({kHead, {0x11, 0x22, 0x33}, kEoi}), R::kComplete,
       HeadAnd({"data 13+3", "marker EOI 16+2"}), ""},
      {"StuffedZeroByteIsData", Cat({kHead, {0x11, 0xFF, 0x00, 0x22, 0xFF, 0x00}, kEoi}),
       R::kComplete, HeadAnd({"data 13+6", "marker EOI 19+2"}), ""},
      {"RestartMarkersAreData",
       Cat({kHead, {0x11, 0xFF, 0xD0, 0x22, 0xFF, 0xD7, 0x33, 0xFF, 0xFF, 0xD1, 0x44}, kEoi}),
       R::kComplete, HeadAnd({"data 13+11", "marker EOI 24+2"}), ""},
      {"FillBytesBelongToTheMarkerAfterTheData", Cat({kHead, {0x11, 0x22, 0xFF, 0xFF, 0xFF}, kEoi}),
       R::kComplete, HeadAnd({"data 13+2", "marker EOI 15+5 @18"}), ""},
      {"FillBytesBelongToTheSegmentAfterThem",
       Cat({kSoi, {0xFF, 0xFF}, kDqt, kSos, {0x11}, kEoi}),
       R::kComplete,
       {"marker SOI 0+2", "segment DQT 2+8 @4", "segment SOS 10+5", "data 15+1", "marker EOI 16+2"},
       ""},
      {"ZeroBytesBetweenSegmentsArePadding",
       Cat({kSoi, kDqt, {0, 0, 0}, kSos, {0x11}, kEoi}),
       R::kComplete,
       {"marker SOI 0+2", "segment DQT 2+6", "padding 8+3", "segment SOS 11+5", "data 16+1",
        "marker EOI 17+2"},
       ""},
      {"TwoScansWithTablesBetween",
       Cat({kHead, {0x11, 0x22}, kDqt, kSos, {0x33, 0xFF, 0x00}, kEoi}), R::kComplete,
       HeadAnd(
           {"data 13+2", "segment DQT 15+6", "segment SOS 21+5", "data 26+3", "marker EOI 29+2"}),
       ""},
      {"ScanWithoutData", Cat({kHead, kEoi}), R::kComplete, HeadAnd({"marker EOI 13+2"}), ""},
      {"BytesAfterTheEndAreTheTrailer", Cat({kHead, {0x11}, kEoi, {'v', 'i', 'd'}}), R::kComplete,
       HeadAnd({"data 13+1", "marker EOI 14+2", "trailer 16+3"}), ""},
      {"ScanCutOffInItsData", Cat({kHead, {0x11, 0x22, 0x33}}), R::kBroken, kHeadLines,
       "the scan data at offset 13 runs to the end of the file"},
      {"ScanCutOffAfterAStuffedByte", Cat({kHead, {0x11, 0xFF, 0x00}}), R::kBroken, kHeadLines,
       "the scan data at offset 13 runs to the end of the file"},
      {"ScanCutOffInFillBytes", Cat({kHead, {0x11, 0xFF, 0xFF}}), R::kBroken, kHeadLines,
       "the scan data at offset 13 runs to the end of the file"},
      {"ScanCutOffInARestartMarker", Cat({kHead, {0x11, 0xFF}}), R::kBroken, kHeadLines,
       "the scan data at offset 13 runs to the end of the file"},
      {"SegmentRunsPastTheEnd",
       Cat({kSoi, {0xFF, 0xDB, 0x00, 0x10, 0x01}}),
       R::kBroken,
       {"marker SOI 0+2"},
       "the DQT segment at offset 2 runs past the end of the file"},
      {"LengthBelowTwo",
       Cat({kSoi, {0xFF, 0xDB, 0x00, 0x01, 0x01}}),
       R::kBroken,
       {"marker SOI 0+2"},
       "the DQT segment at offset 2 has a length of 1"},
      {"NoMarkerWhereOneBelongs",
       Cat({kSoi, kDqt, {0x12, 0x34}}),
       R::kBroken,
       {"marker SOI 0+2", "segment DQT 2+6"},
       "no marker where one belongs at offset 8"},
      {"EndBeforeTheFirstScan",
       Cat({kSoi, kDqt, kEoi}),
       R::kBroken,
       {"marker SOI 0+2", "segment DQT 2+6"},
       "the image ends before its first scan"},
      {"NoEndOfImage",
       Cat({kSoi, kDqt}),
       R::kBroken,
       {"marker SOI 0+2", "segment DQT 2+6"},
       "the file ends before the end-of-image marker"},
      {"NoStartOfImage", Cat({kDqt, kSos, kEoi}), R::kNotJpeg, {}, ""},
  };
}

class MarkerWalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MarkerWalkTable, FindsTheStretches) {
  const WalkCase& row = GetParam();
  BlockReader reader(row.bytes);
  const MarkerWalk walk = WalkMarkers(reader);
  EXPECT_EQ(walk.result, row.result);
  EXPECT_EQ(Describe(walk), row.stretches);
  EXPECT_EQ(walk.problem, row.problem);
  // Holds for the broken rows too: a malformed file is told through the result and the problem,
  // while this code is kept for reads that fail.
  EXPECT_EQ(walk.failure, io::kOk);
  if (walk.result == MarkerWalk::Result::kComplete) {
    ASSERT_FALSE(walk.segments.empty());
    // The last stretch has to end at the file's size. PlainScan has 13 + 3 + 2 = 18 bytes, and its
    // EOI at 16 with length 2 ends at 18. The assertion above keeps back() off an empty list.
    EXPECT_EQ(walk.segments.back().End(), static_cast<std::int64_t>(row.bytes.size()))
        << "a complete walk covers the whole file";
  }
}

// Compares with the walk from memory instead of the row, so a failure here alone points to the
// reading through blocks and not to the rules of the walk.
TEST_P(MarkerWalkTable, ReadingThroughSmallBlocksWalksTheSame) {
  const WalkCase& row = GetParam();
  BlockReader whole(row.bytes);
  const MarkerWalk expected = WalkMarkers(whole);
  // With blocks of one byte, every two-byte marker and length field is split between blocks; the
  // odd sizes 3 and 5 move the edges to different places within the pieces.
  for (const std::size_t blockSize : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    // A new file and reader for each size, so that no read position or buffered block carries over
    // from the pass before.
    SpanFile file(row.bytes);
    BlockReader reader(file, static_cast<std::int64_t>(row.bytes.size()), blockSize);
    const MarkerWalk walk = WalkMarkers(reader);
    EXPECT_EQ(walk.result, expected.result);
    EXPECT_EQ(Describe(walk), Describe(expected));
    EXPECT_EQ(walk.problem, expected.problem);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MarkerWalkTable, ::testing::ValuesIn(WalkCases()),
                         [](const auto& info) { return info.param.name; });

TEST(MarkerWalk, KeepsTheFirstBytesOfApplicationAndFrameSegments) {
  // Length 7 is its own two bytes plus the five payload bytes, which the test expects back without
  // marker or length.
  const Bytes app1 = {0xFF, 0xE1, 0x00, 0x07, 'E', 'x', 'i', 'f', 0};
  // Length 0x0B is 11: two bytes for itself and nine of payload, from the precision 8 up to the
  // last 0.
  const Bytes sof0 = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
  const Bytes bytes = Cat({kSoi, app1, kDqt, sof0, kSos, {0x11}, kEoi});
  BlockReader reader(bytes);
  const MarkerWalk walk = WalkMarkers(reader);
  ASSERT_EQ(walk.result, MarkerWalk::Result::kComplete);
  // Copies the kept bytes into a vector so they compare by value. The index follows the file's
  // order: 0 is SOI, 1 the APP1, 2 the DQT and 3 the SOF0.
  const auto head = [&](std::size_t index) {
    const auto bytes = walk.segments.at(index).Head();
    return Bytes(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(head(1), Bytes({'E', 'x', 'i', 'f', 0}));
  EXPECT_EQ(head(2), Bytes()) << "a table's payload is not kept";
  EXPECT_EQ(head(3), Bytes({8, 0, 16, 0, 16, 1, 1, 0x11, 0}));
}

// The file gives its first 8 bytes and refuses the rest, although the reader is told the full 16.
// SOI and DQT fill exactly those 8 bytes, so the refusal meets the walk where SOS would start.
TEST(MarkerWalk, ARefusedReadBreaksTheWalkWithTheCode) {
  // A file that says it is longer than the bytes it gives: reads past them are refused.
  class ShortFile final : public File {
   public:
    explicit ShortFile(const Bytes& bytes) : inner_(bytes) {}
    ReadResult Read(std::span<std::byte> into) override {
      if (position_ >= 8) return {io::kGeneralFailure, 0};
      // Cuts a read down so that it never crosses offset 8: one of 4 bytes at offset 6 gives 2.
      // Only a read that starts at 8 or later is refused. The check above also keeps the
      // subtraction from going negative.
      into = into.first(std::min(into.size(), static_cast<std::size_t>(8 - position_)));
      const ReadResult read = inner_.Read(into);
      // Advances by what the inner file really gave, so that position_ stays in step with the
      // inner file's own position; Seek sets both for the same reason.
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
    std::int64_t position_ = 0;
  };
  const Bytes bytes = Cat({kHead, {0x11}, kEoi});
  ShortFile file(bytes);
  BlockReader reader(file, static_cast<std::int64_t>(bytes.size()), 4);
  const MarkerWalk walk = WalkMarkers(reader);
  EXPECT_EQ(walk.result, MarkerWalk::Result::kBroken);
  // The code is the one Read returned, which tells this stop apart from a malformed file, where
  // the result is also kBroken but the failure stays kOk.
  EXPECT_EQ(walk.failure, io::kGeneralFailure);
  EXPECT_EQ(walk.problem, "the file could not be read");
}

TEST(MarkerName, NamesAsTheStandardDoes) {
  // 0xC4, 0xC8 and 0xCC lie in the middle of the SOF range yet have names of their own, so the
  // number after SOF cannot be applied to the whole range. The last row is a code without a name,
  // which comes out as FF and its two hex digits.
  const std::vector<std::pair<std::uint8_t, std::string>> names = {
      {0xC0, "SOF0"},  {0xC2, "SOF2"},  {0xC4, "DHT"},  {0xC8, "JPG"},  {0xCC, "DAC"},
      {0xCF, "SOF15"}, {0xD0, "RST0"},  {0xD7, "RST7"}, {0xD8, "SOI"},  {0xD9, "EOI"},
      {0xDA, "SOS"},   {0xDB, "DQT"},   {0xDD, "DRI"},  {0xE0, "APP0"}, {0xEF, "APP15"},
      {0xF0, "JPG0"},  {0xFD, "JPG13"}, {0xFE, "COM"},  {0x01, "TEM"},  {0x02, "FF02"},
  };
  for (const auto& [marker, name] : names) EXPECT_EQ(MarkerName(marker), name);
}

}  // namespace
}  // namespace kavrel
