// What each walked stretch is called and what kind it is: application segments told apart by
// the identifier their payload starts with, the markers and stretches around them; a JFIF
// segment with a thumbnail listed as two stretches; stretches split where a kept range
// begins or ends inside them.
#include "engine/policy/segment_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A bare literal converts to a view that ends at its first NUL, so payloads with NULs inside are
// passed as a string_view with an explicit length.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A segment as the walk gives it, its marker at `at`: the first bytes of its payload kept.
WalkedSegment Segment(std::uint8_t marker, const Bytes& payload, std::int64_t at = 2) {
  WalkedSegment segment;
  segment.type = StretchType::kSegment;
  segment.offset = at;
  segment.markerOffset = at;
  // The 4 covers two marker bytes and the two bytes of the length field, so a 14-byte payload
  // makes a segment of 18.
  segment.length = 4 + static_cast<std::int64_t>(payload.size());
  segment.marker = marker;
  // The length above counts the whole payload, but the head holds at most kHeadSize bytes. Without
  // this clamp the copy below would run past the array for a long payload.
  segment.headLength = std::min(payload.size(), WalkedSegment::kHeadSize);
  std::copy_n(payload.begin(), segment.headLength, segment.head.begin());
  return segment;
}

// A stretch known by its type alone, with no payload head. The offset stays at its default, which
// the thumbnail test relies on when it expects SOI at 0.
WalkedSegment Stretch(StretchType type, std::uint8_t marker = 0) {
  WalkedSegment stretch;
  stretch.type = type;
  stretch.marker = marker;
  stretch.length = 2;
  return stretch;
}

struct KindCase {
  std::string label;
  WalkedSegment segment;
  SegmentKind kind;
  std::string name;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its label instead
// of dumping the struct's bytes.
void PrintTo(const KindCase& row, std::ostream* out) { *out << row.label; }

std::vector<KindCase> KindCases() {
  using K = SegmentKind;
  // The length of 14 is what carries the fields past the NUL after "JFIF"; without it only four
  // bytes would reach the segment.
  const Bytes jfifFields = Text(std::string_view("JFIF\0\1\1\1\0\x48\0\x48\0\0", 14));
  // Names are the marker followed by what the payload identifies. The marker's low bits give the
  // number: 0xEB is APP11, 0xD3 is RST3. An ICC chunk adds its two numbers, so bytes 2 and 3
  // become "2/3", and leaves them out when the payload ends before them. An unknown identifier is
  // shown only if printable and short enough: the 14 characters of "Ducky and more" appear, the 34
  // of the long one do not.
  return {
      {"Jfif", Segment(0xE0, jfifFields), K::kJfif, "APP0 JFIF"},
      {"Jfxx", Segment(0xE0, Cat({Text(std::string_view("JFXX\0", 5)), {0x10}})), K::kThumbnail,
       "APP0 JFXX"},
      {"App0OfAnotherKind", Segment(0xE0, Text("AVI1")), K::kOtherApp, "APP0 AVI1"},
      {"Exif", Segment(0xE1, Cat({Text(std::string_view("Exif\0\0", 6)), Text("II*")})), K::kExif,
       "APP1 Exif"},
      {"Xmp", Segment(0xE1, Text(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 33))),
       K::kXmp, "APP1 XMP"},
      {"ExtendedXmp",
       Segment(0xE1, Text(std::string_view("http://ns.adobe.com/xmp/extension/\0ABCD", 39))),
       K::kXmp, "APP1 XMP extension"},
      {"IccChunk", Segment(0xE2, Cat({Text(std::string_view("ICC_PROFILE\0", 12)), {2, 3}})),
       K::kIcc, "APP2 ICC_PROFILE 2/3"},
      {"IccWithoutItsNumbers", Segment(0xE2, Text(std::string_view("ICC_PROFILE\0", 12))), K::kIcc,
       "APP2 ICC_PROFILE"},
      {"Mpf", Segment(0xE2, Cat({Text(std::string_view("MPF\0", 4)), Text("MM")})), K::kMpf,
       "APP2 MPF"},
      {"GainMap", Segment(0xE2, Text(std::string_view("urn:iso:std:iso:ts:21496:-1\0\0", 30))),
       K::kMpf, "APP2 ISO gain map"},
      {"Iptc",
       Segment(0xED, Text(std::string_view("Photoshop 3.0\0"
                                           "8BIM",
                                           18))),
       K::kIptc, "APP13 Photoshop"},
      {"Adobe", Segment(0xEE, Text(std::string_view("Adobe\0\x64\0\0\0\0\1", 12))), K::kImage,
       "APP14 Adobe"},
      {"OtherApp14", Segment(0xEE, Text("Ducky and more")), K::kOtherApp, "APP14 Ducky and more"},
      {"IdentifierNotPrintable", Segment(0xEF, {0x01, 0x02, 0x03}), K::kOtherApp, "APP15"},
      {"IdentifierTooLongToShow", Segment(0xEB, Text("an identifier far too long to show")),
       K::kOtherApp, "APP11"},
      {"Comment", Segment(0xFE, Text("taken near home")), K::kComment, "COM"},
      {"Frame", Segment(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}), K::kImage, "SOF2"},
      {"Tables", Segment(0xC4, {0, 1}), K::kImage, "DHT"},
      {"StartOfScan", Segment(0xDA, {1, 1, 0}), K::kImage, "SOS"},
      {"StartOfImage", Stretch(StretchType::kMarker, 0xD8), K::kImage, "SOI"},
      {"Restart", Stretch(StretchType::kMarker, 0xD3), K::kImage, "RST3"},
      {"ScanData", Stretch(StretchType::kScanData), K::kImage, "scan data"},
      {"Padding", Stretch(StretchType::kPadding), K::kPadding, "padding"},
      {"Trailer", Stretch(StretchType::kTrailer), K::kTrailer, "trailer"},
  };
}

class SegmentKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(SegmentKindTable, ClassifiesAndNames) {
  const KindCase& row = GetParam();
  const SegmentClass classed = ClassifySegment(row.segment);
  // Streams the name of the kind actually returned, since the enum itself would print only as a
  // number or bytes.
  EXPECT_EQ(classed.kind, row.kind) << SegmentKindName(classed.kind);
  EXPECT_EQ(classed.name, row.name);
}

// The label becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Segments, SegmentKindTable, ::testing::ValuesIn(KindCases()),
                         [](const auto& info) { return info.param.label; });

// The result is an offset in the file, not in the payload: segment start 2, plus 4 for marker and
// length, plus 14 gives 20. Zero says the segment has no complete JFIF fields.
TEST(JfifFields, EndWhereTheFourteenBytesOfFieldsEnd) {
  const Bytes fields = Text(std::string_view("JFIF\0\1\2\0\0\1\0\1\0\0", 14));
  EXPECT_EQ(JfifFieldsEnd(Segment(0xE0, fields, 2)), 2 + 4 + 14);
  // Twelve thumbnail bytes after the fields lengthen the segment but must not move the end of the
  // fields.
  EXPECT_EQ(JfifFieldsEnd(Segment(0xE0, Cat({fields, Bytes(12, 0x80)}), 2)), 2 + 4 + 14);
  EXPECT_EQ(JfifFieldsEnd(Segment(0xE0, Bytes(fields.begin(), fields.end() - 1))), 0)
      << "a JFIF segment too short for its fields";
  EXPECT_EQ(JfifFieldsEnd(Segment(0xE1, fields)), 0) << "not APP0";
  // As long as valid fields and under the same marker, so only the identifier can rule it out.
  EXPECT_EQ(JfifFieldsEnd(Segment(0xE0, Text(std::string_view("JFXX\0\0\0\0\0\0\0\0\0\0", 14)))),
            0);
}

TEST(ListStretches, AJfifSegmentWithAThumbnailIsTwoStretches) {
  // The last two bytes are the thumbnail's width and height: 2 by 2 pixels at 3 bytes each make
  // the 12 bytes below.
  const Bytes fields = Text(std::string_view("JFIF\0\1\2\0\0\1\0\1\2\2", 14));
  const Bytes thumbnail(12, 0x80);
  std::vector<WalkedSegment> walk = {Stretch(StretchType::kMarker, 0xD8),
                                     Segment(0xE0, Cat({fields, thumbnail}), 2),
                                     Segment(0xFE, Text("hello"), 36)};
  // The segment is 4 + 14 + 12 = 30 bytes from offset 2. Cut where its fields end, at 20, it gives
  // 18 bytes of APP0 and 12 of thumbnail, which together still cover it exactly.
  const std::vector<PlannedSegment> expected = {
      {0, 2, "SOI", SegmentKind::kImage, false},
      {2, 18, "APP0 JFIF", SegmentKind::kJfif, false},
      {20, 12, "JFIF thumbnail", SegmentKind::kThumbnail, false},
      {36, 9, "COM", SegmentKind::kComment, false},
  };
  EXPECT_EQ(ListStretches(walk), expected);
}

TEST(MarkKept, SplitsAStretchWhereAKeptRangeBeginsOrEnds) {
  const std::vector<PlannedSegment> stretches = {
      {0, 10, "a", SegmentKind::kImage, false},
      {10, 10, "b", SegmentKind::kComment, false},
      {20, 10, "c", SegmentKind::kTrailer, false},
  };
  // Out of order, overlapping and touching ranges, and an empty one.
  const std::vector<ByteRange> kept = {{24, 3}, {0, 6}, {4, 6}, {15, 0}, {27, 3}};
  // 0-6 and 4-10 together cover "a", so it stays in one piece. The empty range at 15 neither marks
  // nor splits "b". 24-27 and 27-30 touch, so "c" is cut only at 24 and not again at 27.
  const std::vector<PlannedSegment> expected = {
      {0, 10, "a", SegmentKind::kImage, true},
      {10, 10, "b", SegmentKind::kComment, false},
      {20, 4, "c", SegmentKind::kTrailer, false},
      {24, 6, "c", SegmentKind::kTrailer, true},
  };
  EXPECT_EQ(MarkKept(stretches, kept), expected);

  const std::vector<PlannedSegment> middle = {
      {0, 30, "all", SegmentKind::kImage, false},
  };
  // A range strictly inside one stretch cuts it twice, at 5 and 15. The pieces keep the name and
  // kind, and their lengths still add up to 30.
  const std::vector<PlannedSegment> cut = {
      {0, 5, "all", SegmentKind::kImage, false},
      {5, 10, "all", SegmentKind::kImage, true},
      {15, 15, "all", SegmentKind::kImage, false},
  };
  EXPECT_EQ(MarkKept(middle, {{5, 10}}), cut);
  EXPECT_EQ(MarkKept(middle, {}), middle) << "nothing kept";
}

}  // namespace
}  // namespace kavrel
