// Cleaning by policy on built fixtures, one row per case: the status, the exact bytes the
// plan makes of the source, the orientation it carries; files it must leave alone; the
// segment list of a dry run; the designed cut against DesignedPlan.
#include "engine/policy/policy_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/cleaning_plan.h"
#include "engine/colour_signs.h"
#include "engine/designed/edition.h"
#include "engine/policy/block_reader.h"
#include "engine/policy/marker_walk.h"
#include "engine/policy/policy_planner.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "platform/memory/memory_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/metadata_segments.h"
#include "tests/support/recording_reporter.h"

namespace kavrel {

// ctest lists each refused call by its name. Beside FileOperation, where the tests' printer
// looks for it.
void PrintTo(FileOperation operation, std::ostream* out) { *out << OperationName(operation); }

namespace {

using testing::Bytes;
using testing::JpegBuilder;

// Joins the parts in the order given, copying each one, so the constants it is called with stay as
// they are. An empty part adds nothing. The expected files are built the same way as the sources,
// which makes a row differ from its source in just the pieces the plan drops, adds or moves.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Builds one whole segment from its marker and payload. The builder adds the marker and the
// two-byte length, which counts itself but not the marker: 14 bytes of payload give a segment of
// 18 bytes with 16 in its length field. The rows at the edge of the header rule rest on this sum.
Bytes Seg(std::uint8_t marker, const Bytes& payload) {
  return JpegBuilder().Segment(marker, payload).Get();
}

// Takes a string_view and not a character pointer because identifiers such as "FPXR" end in a zero
// byte that must reach the payload. A bare literal is cut at its first zero when it turns into a
// view, so the callers that need the zero pass an explicit length, as with "Photoshop 3.0" and its
// zero: 13 + 1 = 14.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The pieces the fixtures are made of, each a whole segment or stretch, so that a row says
// what the cleaned file holds by naming them.
const Bytes kSoi = {0xFF, 0xD8};
// The constants from here on are built from one another. Within one source file they are
// initialised from top to bottom, so a piece must be defined above the images that join it; moved
// below, it would still be empty when they copy it.
const Bytes kEoi = {0xFF, 0xD9};
const Bytes kJfif = JpegBuilder().App0Jfif().Get();  // 1.1, dots per inch, 72 x 72
// What a file without a JFIF segment starts with once cleaned: 1.1, no units, 1 x 1.
const Bytes kDefaultHeader = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                              0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
const Bytes kDqt = JpegBuilder().Dqt().Get();
const Bytes kSof0 = JpegBuilder().Sof0().Get();
// A progressive frame by hand: 8 bits a sample, height 8, width 8, one component, then that
// component's id 1, sampling 1 x 1 and quantisation table 0. The next constant has the same
// payload under another marker, so between the two only the coding process differs.
const Bytes kSof2 = Seg(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
const Bytes kSof9 = Seg(0xC9, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
// The marker 0xCC lies among the frame markers 0xC0 to 0xCF but opens no frame, as 0xC4, the
// Huffman tables, does not either. A walk that took the whole range for frames would go wrong on
// the row that uses this piece.
const Bytes kDac = Seg(0xCC, {0x00, 0x10});
const Bytes kDht = JpegBuilder().Dht().Get();
// A restart interval of 4, which is what allows restart markers inside the scan data of the row
// that uses it. It must be kept with the image: a decoder needs the interval to make sense of
// those markers.
const Bytes kDri = Seg(0xDD, {0, 4});
const Bytes kSos = JpegBuilder().Sos().Get();
const Bytes kData = JpegBuilder().ScanData(120).Get();
// Scan data with stuffed bytes, restart markers and fill bytes before the next marker.
const Bytes kDataWithRestarts = Cat({JpegBuilder().ScanData(30).Get(),
                                     {0xFF, 0x00, 0x12, 0xFF, 0xD0, 0x34, 0xFF, 0x00},
                                     JpegBuilder().ScanData(20).Get(),
                                     {0xFF, 0xD1, 0xFF, 0xFF, 0xD2, 0x56, 0xFF, 0xFF}});
// Runs from the first table to the end-of-image marker and has no start-of-image marker, so that
// it can follow whatever header a row gives it. Rows that need something between the tables spell
// the pieces out instead, and their expected file can still end in this constant once the extra
// piece is dropped.
const Bytes kImage = Cat({kDqt, kSof0, kDht, kSos, kData, kEoi});
// The payload builder takes the orientation value and then whether the Exif data is big-endian.
// The four Exif pieces cover both byte orders; the one with orientation 3 is big-endian too,
// though its name does not say so.
const Bytes kExif6 = Seg(0xE1, testing::CameraExifPayload(6, false));
const Bytes kExif8BigEndian = Seg(0xE1, testing::CameraExifPayload(8, true));
const Bytes kExif1 = Seg(0xE1, testing::CameraExifPayload(1, false));
const Bytes kExif3 = Seg(0xE1, testing::CameraExifPayload(3, true));
const Bytes kXmp =
    Seg(0xE1, Text(std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)));
// Chunks 1, 2 and 3 of a profile in three parts. Each is filled with a byte of its own, and the
// last is shorter, so that chunks written in the wrong order or one written twice make the byte
// comparison fail.
const Bytes kIcc1 = Seg(0xE2, testing::IccChunkPayload(1, 3, Bytes(40, 0x11)));
const Bytes kIcc2 = Seg(0xE2, testing::IccChunkPayload(2, 3, Bytes(40, 0x22)));
const Bytes kIcc3 = Seg(0xE2, testing::IccChunkPayload(3, 3, Bytes(10, 0x33)));
const Bytes kIptc =
    Seg(0xED, Cat({Text(std::string_view("Photoshop 3.0\0", 14)), Bytes(30, 0x1C)}));
const Bytes kCom = JpegBuilder().Comment("taken near home").Get();
// The payload is twelve bytes, the last of them the colour transform, here 1. It has the same
// bytes as AdobeWith(1) below. The segment after it has the same marker but another identifier,
// which is what tells one that decides the colours from one that can go.
const Bytes kAdobe = Seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1});
const Bytes kOtherApp14 = Seg(0xEE, Text("Ducky and more"));
const Bytes kFpxr = Seg(0xE2, Cat({Text(std::string_view("FPXR\0", 5)), Bytes(20, 7)}));
const Bytes kApp15 = Seg(0xEF, Bytes(12, 0xAB));
const Bytes kIsoGainMap =
    Seg(0xE2, Cat({Text(std::string_view("urn:iso:std:iso:ts:21496:-1\0", 28)), {0, 0, 0, 0}}));
// Stands after the end-of-image marker, so it belongs to the trailer and not to the image. It
// opens with a four-byte size and "ftyp" as an MP4 file does, not with a JPEG marker, and is 4 + 8
// + 200 = 212 bytes long. Nothing about it may be read as a segment.
const Bytes kMotionVideo = Cat({{0, 0, 0, 0x18}, Text("ftypmp42"), Bytes(200, 0x5A)});

Bytes Orientation(std::uint8_t value) { return testing::MinimalOrientationSegment(value); }

// Frames of three and four components, by their ids, and images made with them. The image
// above has one component: grey.
Bytes Frame(std::uint8_t marker, std::initializer_list<std::uint8_t> ids) {
  // Precision, two bytes of height, two of width and the number of components. The count comes
  // from the list itself, so it cannot disagree with the entries that follow.
  Bytes payload = {8, 0, 8, 0, 8, static_cast<std::uint8_t>(ids.size())};
  // Three bytes for each component: its id, sampling 1 x 1 and quantisation table 0. Three ids
  // make a payload of 6 + 9 = 15 bytes. Only the ids differ between frames of equal length, so
  // rows that compare colours by id have no other difference to explain a result.
  for (const std::uint8_t id : ids) payload.insert(payload.end(), {id, 0x11, 0});
  return Seg(marker, payload);
}
// Swaps the frame and leaves the tables, scan header and scan data as they are, whatever the
// number of components. That is enough here because the tests compare bytes and markers and decode
// no pixels.
Bytes ImageOf(const Bytes& frame) { return Cat({kDqt, frame, kDht, kSos, kData, kEoi}); }
const Bytes kYccImage = ImageOf(Frame(0xC0, {1, 2, 3}));
const Bytes kRgbIdsImage = ImageOf(Frame(0xC0, {'R', 'G', 'B'}));
const Bytes kOtherIdsImage = ImageOf(Frame(0xC0, {0, 1, 2}));
// The same ids 0, 1, 2 as the image above it, under the lossless frame marker. The rows expect
// YCbCr for the one and RGB for the other, so together they hold the planner to looking at the
// frame's marker as well as its ids.
const Bytes kLosslessImage = ImageOf(Frame(0xC3, {0, 1, 2}));
const Bytes kFourComponentImage = ImageOf(Frame(0xC0, {1, 2, 3, 4}));
const Bytes kTwoComponentImage = ImageOf(Frame(0xC0, {1, 2}));
// Adobe's segment by its colour transform: 0 RGB or CMYK, 1 YCbCr, 2 YCCK.
Bytes AdobeWith(std::uint8_t transform) {
  // The transform is the twelfth and last byte of the payload. A segment cut before it says
  // nothing about the colours, which the rows with shorter Adobe segments rely on.
  return Seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
}

// A policy with its fields at their defaults. By the rows below it keeps the orientation and the
// colour profile and drops the whole Exif, XMP, IPTC, comments, thumbnails and the trailer. A
// changed default therefore shows up as failing rows here.
Policy Default() { return {}; }
// Starts from the defaults and lets the caller change single fields, so a row names just what it
// is about. The callable must take the policy by reference: by value it would change a copy, and
// the row would silently test the default policy.
template <typename Change>
Policy With(Change change) {
  Policy policy;
  change(policy);
  return policy;
}

// One row of the table. A row expected to be already clean leaves the cleaned bytes empty, since
// its plan has no pieces to apply. The orientation is compared in both cases; 0 stands for none,
// and a source with orientation 1, which turns nothing, is expected to report 0 as well.
struct PlanCase {
  const char* name;
  Bytes source;
  Policy policy;
  PolicyStatus status;
  Bytes cleaned;  // kCleanable: the plan's output
  int orientation = 0;
};

// GoogleTest finds this function by the type's namespace. Without it a failing row would be
// printed as a dump of the structure's bytes instead of its name.
void PrintTo(const PlanCase& row, std::ostream* out) { *out << row.name; }

// Builds the rows for two suites. PolicyPlanTable uses every field; DesignedCut takes just the
// source, sets its own policy and works out the expected result from the designed scan. A new row
// therefore runs through both, and its source must hold up under the designed cut's checks too.
// Names become part of test names, so they must be unique and made of letters and digits.
std::vector<PlanCase> PlanCases() {
  // An entry is tag, type, number of values and value. This one is a well-formed short holding 9,
  // just past the range of 1 to 8, so it is the value that rules it out and not the form of the
  // entry.
  const Bytes exifOrientation9 =
      Seg(0xE1, testing::ExifPayload({{testing::kOrientationTag, 3, 1, 9}}, false));
  // The orientation as each integer type writers use, in both byte orders; as a type that
  // is no integer, or as two values, it is none.
  // The image width beside it makes the segment longer than the one the plan writes.
  auto exifOrientationAs = [](std::uint16_t type, std::uint32_t value, bool bigEndian,
                              std::uint32_t count = 1) {
    // The width entry has the lower tag and so comes first, as TIFF wants its entries in ascending
    // order. It adds twelve bytes, and those are what the plan saves. With the orientation alone
    // the segment would be no longer than its replacement and the file would count as already
    // clean.
    return Seg(0xE1, testing::ExifPayload(
                         {{0x0100, 4, 1, 640}, {testing::kOrientationTag, type, count, value}},
                         bigEndian));
  };
  // Only the orientation, as a little-endian SLONG: as long as the segment the plan would
  // write, so nothing is gained by writing it.
  const Bytes minimalSignedLongExif =
      Seg(0xE1, testing::ExifPayload({{testing::kOrientationTag, 9, 1, 6}}, false));
  // TIFF's type codes. Four are integers that can hold an orientation. A rational is a pair of
  // longs that does not fit the four-byte value field, so a 6 there is an offset and not a value.
  // In the rows, 0xFFFFFFFA as a signed long is -6, and 0x00060006 is 393222, although a reader
  // that took only its low half would see 6.
  constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5, kSignedShort = 8, kSignedLong = 9;
  // IFD0 said to stand far past the segment's end.
  const Bytes exifIfdPastTheEnd =
      Seg(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0x00, 0x10, 0, 0, 1, 0});
  // A header in which every field differs from the default one: version 1.2, units 2, densities
  // 300 and 118, and a thumbnail of 2 x 2, which is 12 bytes of RGB behind the fields. The two
  // densities differ so that swapping them would show.
  const Bytes jfifFields = JpegBuilder()
                               .App0Jfif({.major = 1,
                                          .minor = 2,
                                          .units = 2,
                                          .xDensity = 300,
                                          .yDensity = 118,
                                          .thumbnailWidth = 2,
                                          .thumbnailHeight = 2})
                               .Get();
  // The same header as the plan should write it, with the start-of-image marker in front. The
  // version, units and densities are carried over, 300 as the bytes 1 and 44 (256 + 44). The
  // thumbnail's width and height are 0 and the length is back to 16, since a size left at 2 x 2
  // would announce pixels that are gone.
  const Bytes jfifFieldsNormalised = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                                      0,    1,    2,    2,    1, 44, 0,   118, 0,   0};
  // Has the marker of the JFIF header but another identifier. It carries a thumbnail and none of
  // the header's fields, so it follows the thumbnail setting and must never be taken for the
  // header itself.
  const Bytes jfxx = Seg(0xE0, Cat({Text(std::string_view("JFXX\0", 5)), {0x13, 1, 1, 9, 9, 9}}));

  // Several rows come in pairs on either side of a limit. A written header adds an APP0 segment of
  // 18 bytes. A comment of 14 characters takes 4 + 14 = 18 bytes away, so with a header the file
  // would be no smaller and none is added. With 15 characters 19 bytes go, the file still ends one
  // byte shorter, and the header is written.
  return {
      {"OrientationKeptAsOneTagApp1", Cat({kSoi, kJfif, kExif6, kXmp, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(6), kImage}), 6},
      {"OrientationOfBigEndianExif", Cat({kSoi, kJfif, kExif8BigEndian, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(8), kImage}), 8},
      {"OrientationOneNeedsNoSegment", Cat({kSoi, kJfif, kExif1, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationOutsideOneToEightIsNone", Cat({kSoi, kJfif, exifOrientation9, kImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationAsLongLittleEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kLong, 6, false), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(6), kImage}), 6},
      {"OrientationAsLongBigEndian", Cat({kSoi, kJfif, exifOrientationAs(kLong, 8, true), kImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(8), kImage}), 8},
      {"OrientationAsSignedLongLittleEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kSignedLong, 6, false), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(6), kImage}), 6},
      {"OrientationAsSignedLongBigEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kSignedLong, 5, true), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(5), kImage}), 5},
      {"OrientationAsSignedShortLittleEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kSignedShort, 3, false), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(3), kImage}), 3},
      {"OrientationAsSignedShortBigEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kSignedShort, 7, true), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(7), kImage}), 7},
      {"OrientationAsShortBigEndian",
       Cat({kSoi, kJfif, exifOrientationAs(kShort, 2, true), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(2), kImage}), 2},
      // A long whose high half is set is no orientation, though its low short would be 6.
      {"OrientationAsOnlyEntryIsAlreadyClean",
       Cat({kSoi, kJfif, minimalSignedLongExif, kImage}),
       Default(),
       PolicyStatus::kAlreadyClean,
       {},
       6},
      {"OrientationAsLongAbove8IsNone",
       Cat({kSoi, kJfif, exifOrientationAs(kLong, 0x00060006, false), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationAsNegativeSignedLongIsNone",
       Cat({kSoi, kJfif, exifOrientationAs(kSignedLong, 0xFFFFFFFA, true), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationAsRationalIsNone",
       Cat({kSoi, kJfif, exifOrientationAs(kRational, 6, false), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationWithTwoValuesIsNone",
       Cat({kSoi, kJfif, exifOrientationAs(kShort, 6, false, 2), kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"OrientationBehindAnIfdPastTheSegmentIsNone", Cat({kSoi, kJfif, exifIfdPastTheEnd, kImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      // Viewers read the markers up to the first scan: an orientation between a progressive
      // image's scans turns nothing there, and must not be made to turn the cleaned file.
      {"OrientationBetweenScansIsNone",
       Cat({kSoi, kJfif, kDqt, kSof2, kDht, kSos, kData, kExif6, kSos, kData, kEoi}), Default(),
       PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kDqt, kSof2, kDht, kSos, kData, kSos, kData, kEoi})},
      {"OnlyTheOrientationBeforeTheFirstScanCounts",
       Cat({kSoi, kJfif, kExif6, kDqt, kSof2, kDht, kSos, kData,
            exifOrientationAs(kShort, 3, false), kSos, kData, kEoi}),
       Default(), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, Orientation(6), kDqt, kSof2, kDht, kSos, kData, kSos, kData, kEoi}), 6},
      {"OrientationDropped", Cat({kSoi, kJfif, kExif6, kImage}),
       With([](Policy& p) { p.orientation = false; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kImage})},
      {"WholeExifKeptRightAfterTheHeader", Cat({kSoi, kJfif, kCom, kExif6, kImage}),
       With([](Policy& p) { p.exif = true; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kExif6, kImage})},
      {"IccChunksKeptInOrderAfterTheOrientation",
       Cat({kSoi, kJfif, kIcc1, kCom, kExif6, kIcc2, kDqt, kIcc3, kSof0, kDht, kSos, kData, kEoi}),
       Default(), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, Orientation(6), kIcc1, kIcc2, kIcc3, kImage}), 6},
      {"IccDropped", Cat({kSoi, kJfif, kIcc1, kIcc2, kIcc3, kImage}),
       With([](Policy& p) { p.icc = false; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kImage})},
      {"IptcBetweenTablesDropped", Cat({kSoi, kJfif, kDqt, kIptc, kSof0, kDht, kSos, kData, kEoi}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"IptcKeptWhereItStands",
       Cat({kSoi, kJfif, kCom, kDqt, kIptc, kSof0, kDht, kSos, kData, kEoi}),
       With([](Policy& p) { p.iptc = true; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kDqt, kIptc, kSof0, kDht, kSos, kData, kEoi})},
      {"XmpAndCommentKeptInTheirPlaces", Cat({kSoi, kJfif, kXmp, kExif6, kCom, kFpxr, kImage}),
       With([](Policy& p) {
         // The Exif setting stays off here, so the orientation is written as a segment of its own
         // right behind the header. It therefore comes before the XMP, although in the source the
         // Exif stood after it. The kept XMP and comment hold their order between themselves.
         p.xmp = true;
         p.comment = true;
       }),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, Orientation(6), kXmp, kCom, kImage}), 6},
      {"OtherApplicationSegmentsDropped", Cat({kSoi, kJfif, kFpxr, kApp15, kOtherApp14, kImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"AdobeSegmentKeptInItsPlace", Cat({kSoi, kAdobe, kJfif, kCom, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kAdobe, kImage})},
      {"MotionPhotoVideoAfterTheImageCut", Cat({kSoi, kJfif, kXmp, kImage, kMotionVideo}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"GainMapSignalGoesWithTheTrailer", Cat({kSoi, kJfif, kIsoGainMap, kImage, kMotionVideo}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"GainMapSignalKeptWithTheTrailer",
       Cat({kSoi, kJfif, kIsoGainMap, kCom, kImage, kMotionVideo}),
       With([](Policy& p) { p.trailer = true; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kIsoGainMap, kImage, kMotionVideo})},
      {"MotionPhotoVideoKeptWithTheTrailer", Cat({kSoi, kJfif, kXmp, kImage, kMotionVideo}),
       With([](Policy& p) { p.trailer = true; }), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kImage, kMotionVideo})},
      {"ProgressiveScansWithTablesAndACommentBetween",
       Cat({kSoi, kJfif, kDqt, kSof2, kDht, kSos, kData, kDht, kSos, kData, kCom, kSos, kData,
            kEoi}),
       Default(), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kDqt, kSof2, kDht, kSos, kData, kDht, kSos, kData, kSos, kData, kEoi})},
      {"ArithmeticCoding", Cat({kSoi, kJfif, kCom, kDac, kSof9, kDqt, kSos, kData, kEoi}),
       Default(), PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kDac, kSof9, kDqt, kSos, kData, kEoi})},
      {"RestartMarkersStuffedAndFillBytesStayInTheScan",
       Cat({kSoi, kJfif, kCom, kDri, kDqt, kSof0, kDht, kSos, kDataWithRestarts, kEoi}), Default(),
       PolicyStatus::kCleanable,
       Cat({kSoi, kJfif, kDri, kDqt, kSof0, kDht, kSos, kDataWithRestarts, kEoi})},
      {"CameraFileWithoutJfifGetsTheDefaultHeader", Cat({kSoi, kExif3, kIcc1, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kDefaultHeader, Orientation(3), kIcc1, kImage}), 3},
      {"JfifFieldsCarriedOverWithoutTheThumbnail", Cat({kSoi, jfifFields, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({jfifFieldsNormalised, kImage})},
      {"ThumbnailsKept", Cat({kSoi, jfifFields, kCom, jfxx, kImage}),
       With([](Policy& p) { p.thumbnail = true; }), PolicyStatus::kCleanable,
       Cat({kSoi, jfifFields, jfxx, kImage})},
      {"JfxxThumbnailDropped", Cat({kSoi, kJfif, jfxx, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"JfifSegmentAfterTheExifGivesTheFields", Cat({kSoi, kExif1, jfifFields, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({jfifFieldsNormalised, kImage})},
      {"SecondJfifSegmentDropped", Cat({kSoi, kJfif, jfifFields, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"ZeroPaddingDropped",
       Cat({kSoi, kJfif, {0, 0}, kCom, {0, 0, 0}, kDqt, {0, 0}, kSof0, kDht, kSos, kData, kEoi}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      {"FillBytesGoWithTheirSegment",
       Cat({kSoi, kJfif, {0xFF, 0xFF}, kCom, {0xFF, 0xFF, 0xFF}, kImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, {0xFF, 0xFF, 0xFF}, kImage})},
      {"MetadataBetweenTheScanAndItsEndDropped",
       Cat({kSoi, kJfif, kDqt, kSof0, kDht, kSos, kData, kCom, kXmp, kEoi}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kJfif, kImage})},
      // The colours as a decoder reads them stay: a JFIF header only where the components are
      // YCbCr or grey without it.
      {"RgbByAdobeTransformGetsNoJfifHeader", Cat({kSoi, AdobeWith(0), kExif6, kYccImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, Orientation(6), AdobeWith(0), kYccImage}),
       6},
      {"RgbByComponentIdsGetsNoJfifHeader", Cat({kSoi, kCom, kExif3, kRgbIdsImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, Orientation(3), kRgbIdsImage}), 3},
      {"RgbLosslessByOtherIdsGetsNoJfifHeader", Cat({kSoi, kExif1, kLosslessImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kLosslessImage})},
      {"RgbWithoutMetadataIsAlreadyClean",
       Cat({kSoi, AdobeWith(0), kYccImage}),
       Default(),
       PolicyStatus::kAlreadyClean,
       {}},
      {"RgbByIdsWithoutMetadataIsAlreadyClean",
       Cat({kSoi, kRgbIdsImage}),
       Default(),
       PolicyStatus::kAlreadyClean,
       {}},
      {"YCbCrByAdobeTransformGetsTheHeader", Cat({kSoi, AdobeWith(1), kExif1, kRgbIdsImage}),
       Default(), PolicyStatus::kCleanable, Cat({kDefaultHeader, AdobeWith(1), kRgbIdsImage})},
      {"YCbCrByIdsGetsTheHeader", Cat({kSoi, kExif1, kYccImage}), Default(),
       PolicyStatus::kCleanable, Cat({kDefaultHeader, kYccImage})},
      {"OtherIdsAreYCbCrAndGetTheHeader", Cat({kSoi, kExif1, kOtherIdsImage}), Default(),
       PolicyStatus::kCleanable, Cat({kDefaultHeader, kOtherIdsImage})},
      // Its JFIF header makes the source YCbCr whatever the Adobe segment says: both stay.
      {"JfifBeforeAnRgbAdobeSegmentStays", Cat({kSoi, kJfif, AdobeWith(0), kCom, kRgbIdsImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kJfif, AdobeWith(0), kRgbIdsImage})},
      {"CmykLosesItsJfifHeader", Cat({kSoi, kJfif, AdobeWith(0), kCom, kFourComponentImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, AdobeWith(0), kFourComponentImage})},
      {"YcckGetsNoJfifHeader", Cat({kSoi, AdobeWith(2), kExif1, kFourComponentImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, AdobeWith(2), kFourComponentImage})},
      {"CmykWithoutAdobeGetsNoJfifHeader", Cat({kSoi, kExif1, kFourComponentImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kFourComponentImage})},
      {"TwoComponentsGetNoJfifHeader", Cat({kSoi, kJfif, kCom, kTwoComponentImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kTwoComponentImage})},
      // An Adobe segment too short for its transform tells nothing: the ids do.
      {"ShortAdobeSegmentTellsNothing",
       Cat({kSoi, Seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100}), kExif1, kYccImage}), Default(),
       PolicyStatus::kCleanable,
       Cat({kDefaultHeader, Seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100}), kYccImage})},
      // Of two Adobe segments the last tells the transform.
      {"LastAdobeSegmentTellsTheTransform",
       Cat({kSoi, AdobeWith(1), AdobeWith(0), kExif1, kYccImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, AdobeWith(1), AdobeWith(0), kYccImage})},
      // A file without a JFIF header from which less than the header's APP0 segment (18
      // bytes) goes is cleaned without one rather than grown; with nothing to go it is clean.
      {"SmallRemovalAddsNoHeader", Cat({kSoi, Seg(0xFE, Text("hi")), kYccImage}), Default(),
       PolicyStatus::kCleanable, Cat({kSoi, kYccImage})},
      // At the edge: 18 bytes going would make the file with a header as long as it was.
      {"EighteenBytesGoingAddNoHeader", Cat({kSoi, Seg(0xFE, Text("fourteen chars")), kYccImage}),
       Default(), PolicyStatus::kCleanable, Cat({kSoi, kYccImage})},
      {"NineteenBytesGoingAddTheHeader", Cat({kSoi, Seg(0xFE, Text("fifteen letters")), kYccImage}),
       Default(), PolicyStatus::kCleanable, Cat({kDefaultHeader, kYccImage})},
      {"CameraFileWithoutMetadataIsAlreadyClean",
       Cat({kSoi, kYccImage}),
       Default(),
       PolicyStatus::kAlreadyClean,
       {}},
      {"AlreadyClean", Cat({kSoi, kJfif, kImage}), Default(), PolicyStatus::kAlreadyClean, {}},
      {"AlreadyCleanWithOrientationAndProfile",
       Cat({kSoi, kJfif, Orientation(6), kIcc1, kIcc2, kIcc3, kImage}),
       Default(),
       PolicyStatus::kAlreadyClean,
       {},
       6},
      {"JfifThumbnailKeptIsAlreadyClean",
       Cat({kSoi, jfifFields, kImage}),
       With([](Policy& p) { p.thumbnail = true; }),
       PolicyStatus::kAlreadyClean,
       {}},
      {"EverythingKeptIsAlreadyClean",
       Cat({kSoi, kJfif, kExif6, kIcc1, kXmp, kIptc, kCom, kImage, kMotionVideo}),
       With([](Policy& p) { p.exif = p.xmp = p.iptc = p.comment = p.trailer = true; }),
       PolicyStatus::kAlreadyClean,
       {}},
  };
}

// The table's rows run through each test of this suite: first against the expected bytes, then
// read through blocks of several sizes.
class PolicyPlanTable : public ::testing::TestWithParam<PlanCase> {};

// Plans on bytes in memory, applies the plan to the same bytes and compares the outcome in full. A
// row that fails by status stops there with the planner's own words, because the later checks read
// a plan that only a matching status makes meaningful.
TEST_P(PolicyPlanTable, MakesTheExpectedFile) {
  const PlanCase& row = GetParam();
  const PolicyResult result = PlanWithPolicy(row.source, row.policy);
  ASSERT_EQ(result.status, row.status) << result.problem;
  EXPECT_EQ(result.orientation, row.orientation);
  EXPECT_EQ(result.inputSize, static_cast<std::int64_t>(row.source.size()));
  // An already clean file has an empty plan, not one that copies the whole file, so a caller must
  // go by the status before applying it. Output and input sizes are equal and each listed stretch
  // is kept. The orientation has been checked above by then, as it is reported for clean files
  // too.
  if (row.status == PolicyStatus::kAlreadyClean) {
    EXPECT_TRUE(result.plan.pieces.empty());
    EXPECT_EQ(result.outputSize, result.inputSize);
    for (const PlannedSegment& segment : result.segments) EXPECT_TRUE(segment.kept) << segment.name;
    return;
  }
  // The plan holds ranges to copy and bytes to write, and the ranges refer to the source. It must
  // be applied to the very bytes it was made from.
  const Bytes cleaned = ApplyPlan(result.plan, row.source);
  EXPECT_EQ(cleaned, row.cleaned);
  // The size is worked out by the planner without writing anything. A dry run can show no other
  // figure, so it has to match the real length to the byte.
  EXPECT_EQ(result.outputSize, static_cast<std::int64_t>(row.cleaned.size()));
  // Cleaning again by the same policy finds nothing more to do.
  EXPECT_EQ(PlanWithPolicy(cleaned, row.policy).status, PolicyStatus::kAlreadyClean);
}

// Plans the same source from memory and through a reader with a small block, and wants equal
// results. What is compared is the status, the plan and the segment list; the expected bytes are
// already covered by the test above.
TEST_P(PolicyPlanTable, ReadingThroughSmallBlocksPlansTheSame) {
  const PlanCase& row = GetParam();
  const PolicyResult inMemory = PlanWithPolicy(row.source, row.policy);
  // With a block of one byte, each two-byte marker and length falls across a block's edge. Three
  // bytes shift the edges against those pairs, so they are split in some places and whole in
  // others. With 64 a block holds several small segments, while longer ones still span blocks.
  for (const std::size_t blockSize : {1u, 3u, 64u}) {
    SCOPED_TRACE(blockSize);
    MemoryFileServices files;
    files.AddFile("/photo.jpg", row.source);
    OpenResult opened = files.Open("/photo.jpg", OpenMode::kRead);
    ASSERT_EQ(opened.code, io::kOk);
    // The reader is made from the opened file and declared after it. Locals are destroyed in
    // reverse order, so the reader goes first and never outlasts its file.
    BlockReader reader(*opened.file, static_cast<std::int64_t>(row.source.size()), blockSize);
    const PolicyResult read =
        PlanFromReader(reader, static_cast<std::int64_t>(row.source.size()), row.policy);
    EXPECT_EQ(read.status, inMemory.status);
    EXPECT_EQ(read.plan, inMemory.plan);
    EXPECT_EQ(read.segments, inMemory.segments);
  }
}

// The name of the row becomes the end of the test's name. GoogleTest accepts letters, digits and
// underscores there and stops on a name used twice.
INSTANTIATE_TEST_SUITE_P(Fixtures, PolicyPlanTable, ::testing::ValuesIn(PlanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Multi-picture files: a camera's second image stands after the first one's EOI, and the
// MPF index in front says where it starts, counted from the index's own TIFF header.
class MultiPicture : public ::testing::TestWithParam<bool> {};

// The parameter is the byte order of the index. By default the trailer goes, and the second image
// is part of it. The index has to go with it: left behind, it would give the place of an image
// that is no longer in the file.
TEST_P(MultiPicture, SecondImageAndIndexCutByDefault) {
  const bool bigEndian = GetParam();
  const Bytes second = Cat({kSoi, kExif6, kImage});
  // The builder puts the index between its first two arguments and the second image after them.
  // The pieces before and after the index are passed separately because it matters on which side
  // of it something is dropped.
  const Bytes file =
      testing::MultiPictureFile(Cat({kSoi, kJfif, kExif6}), Cat({kXmp, kImage}), second, bigEndian);
  const PolicyResult result = PlanWithPolicy(file, Default());
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  EXPECT_EQ(ApplyPlan(result.plan, file), Cat({kSoi, kJfif, Orientation(6), kImage}));
}

TEST_P(MultiPicture, KeptWithTheTrailerTheIndexPointsAtTheSecondImage) {
  const bool bigEndian = GetParam();
  const Bytes second = Cat({kSoi, kExif6, kImage});
  const Bytes file =
      testing::MultiPictureFile(Cat({kSoi, kJfif, kExif6}), Cat({kXmp, kImage}), second, bigEndian);
  // With the trailer kept, the index stays but cannot be copied as it is. It holds the first
  // image's size and the distance to the second, and both change when segments are dropped. The
  // expected index is worked out below from the cleaned file's own layout.
  const PolicyResult result = PlanWithPolicy(file, With([](Policy& p) { p.trailer = true; }));
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);

  // The cleaned file: header, orientation, the index, the image, the second image. The XMP
  // between the index and the image has gone, so the second image is that much closer; the
  // first image is smaller by all that was dropped.
  const std::size_t mpfAt = kSoi.size() + kJfif.size() + Orientation(6).size();
  // Built with zeros to learn the length alone. An index entry has a fixed size whatever its
  // values, and the length is needed before the values can be known: the first image's size
  // includes the index itself.
  const std::size_t mpfSize = Seg(0xE2, testing::MpfPayload({{0, 0}, {0, 0}}, bigEndian)).size();
  const std::size_t firstSize = mpfAt + mpfSize + kImage.size();
  // Each entry is a size and an offset. The first image has offset 0 by the format's rule. The
  // second starts where the first ends, and its offset counts from the TIFF header inside the
  // index segment and not from the start of the file, so the header's position is taken off
  // firstSize.
  const Bytes mpf = Seg(
      0xE2,
      testing::MpfPayload({{static_cast<std::uint32_t>(firstSize), 0},
                           {static_cast<std::uint32_t>(second.size()),
                            static_cast<std::uint32_t>(firstSize - testing::MpfHeaderAt(mpfAt))}},
                          bigEndian));
  const Bytes cleaned = ApplyPlan(result.plan, file);
  EXPECT_EQ(cleaned, Cat({kSoi, kJfif, Orientation(6), mpf, kImage, second}));
  // The rewritten index must stand up to a second run. If the planner compared or wrote it
  // differently from the first time, a cleaned file would be offered for cleaning again and again.
  EXPECT_EQ(PlanWithPolicy(cleaned, With([](Policy& p) { p.trailer = true; })).status,
            PolicyStatus::kAlreadyClean);
}

TEST_P(MultiPicture, DroppedBeforeTheIndexOnlyTheFirstImageShrinks) {
  const bool bigEndian = GetParam();
  const Bytes second = Cat({kSoi, kImage});
  // The Exif stands before the JFIF header here, and the orientation is switched off below, so
  // that whole segment goes and nothing is written in its place. All that is removed then lies
  // ahead of the index.
  const Bytes before = Cat({kSoi, kExif6, kJfif});
  const Bytes file = testing::MultiPictureFile(before, kImage, second, bigEndian);
  // Only what stands before the index goes: the offsets behind it stay as they are, the first
  // image's size is less by the Exif segment.
  const PolicyResult result = PlanWithPolicy(file, With([](Policy& p) {
                                               p.trailer = true;
                                               p.orientation = false;
                                             }));
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  const std::size_t mpfSize = Seg(0xE2, testing::MpfPayload({{0, 0}, {0, 0}}, bigEndian)).size();
  // Measured in the source, not in the cleaned file. The index and the second image both move
  // forward by the length of the Exif segment, so the distance between them is the same before and
  // after.
  const std::size_t sourceFirstSize = before.size() + mpfSize + kImage.size();
  const auto offset =
      static_cast<std::uint32_t>(sourceFirstSize - testing::MpfHeaderAt(before.size()));
  // Only the first size is changed, by the Exif segment's length. A planner that shifted the
  // offset by the bytes removed as well would point that far short of the second image.
  const Bytes mpf = Seg(
      0xE2, testing::MpfPayload({{static_cast<std::uint32_t>(sourceFirstSize - kExif6.size()), 0},
                                 {static_cast<std::uint32_t>(second.size()), offset}},
                                bigEndian));
  EXPECT_EQ(ApplyPlan(result.plan, file), Cat({kSoi, kJfif, mpf, kImage, second}));
}

// The kinds and names of the pieces a plan writes, in order.
std::vector<std::pair<SegmentKind, std::string>> WrittenPieces(const CleaningPlan& plan) {
  std::vector<std::pair<SegmentKind, std::string>> written;
  for (const PlanPiece& piece : plan.pieces) {
    // A piece is either a range copied from the source or bytes of its own. Skipping the copies
    // leaves what the planner wrote itself, with the kind and name it gave to each.
    if (!piece.IsCopy()) written.emplace_back(piece.kind, piece.name);
  }
  return written;
}

TEST_P(MultiPicture, EveryWrittenPieceCarriesItsKindAndName) {
  const bool bigEndian = GetParam();
  const Bytes file = testing::MultiPictureFile(Cat({kSoi, kJfif, kExif6}), Cat({kXmp, kImage}),
                                               Cat({kSoi, kImage}), bigEndian);
  const PolicyResult result = PlanWithPolicy(file, With([](Policy& p) { p.trailer = true; }));
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  // The start-of-image marker and the JFIF header are one written piece, which is why they share a
  // name. The Exif entry is the small orientation segment and the last is the index with its new
  // numbers.
  const std::vector<std::pair<SegmentKind, std::string>> expected = {
      {SegmentKind::kJfif, "SOI, APP0 JFIF"},
      {SegmentKind::kExif, "APP1 Exif"},
      {SegmentKind::kMpf, "APP2 MPF"},
  };
  EXPECT_EQ(WrittenPieces(result.plan), expected);
  // One copied range may run across several segments that stand side by side, so a single name
  // would be wrong for it. It stays empty, and code that shows pieces by name has to expect that.
  for (const PlanPiece& piece : result.plan.pieces) {
    if (piece.IsCopy()) {
      EXPECT_EQ(piece.name, "") << "a copy joins segments of any kind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MultiPicture, ::testing::Bool(), [](const auto& info) {
  return info.param ? "BigEndian" : "LittleEndian";
});

TEST(WrittenPieces, AKeptJfifThumbnailFollowsTheStartOfImageAlone) {
  const Bytes jfifThumbnail =
      JpegBuilder().App0Jfif({.thumbnailWidth = 1, .thumbnailHeight = 1}).Get();
  const Bytes file = Cat({kSoi, jfifThumbnail, kCom, kImage});
  const PolicyResult kept = PlanWithPolicy(file, With([](Policy& p) { p.thumbnail = true; }));
  ASSERT_EQ(kept.status, PolicyStatus::kCleanable);
  // With its thumbnail kept the JFIF segment is unchanged and can be copied, so the two bytes of
  // the start-of-image marker are all that is written. In the second plan below the thumbnail
  // goes, the segment has to be made anew, and marker and header are written as one piece.
  EXPECT_EQ(WrittenPieces(kept.plan),
            (std::vector<std::pair<SegmentKind, std::string>>{{SegmentKind::kJfif, "SOI"}}));
  const PolicyResult dropped = PlanWithPolicy(file, Default());
  ASSERT_EQ(dropped.status, PolicyStatus::kCleanable);
  EXPECT_EQ(
      WrittenPieces(dropped.plan),
      (std::vector<std::pair<SegmentKind, std::string>>{{SegmentKind::kJfif, "SOI, APP0 JFIF"}}));
}

// Files the walk cannot follow to their end are left alone, with a few words on why.
struct BrokenCase {
  // The problem is compared word for word, offsets included, so it is part of what the planner
  // promises. It is empty for a file that is no JPEG, where the status says it all.
  const char* name;
  Bytes file;
  PolicyStatus status;
  std::string problem;
};

void PrintTo(const BrokenCase& row, std::ostream* out) { *out << row.name; }

// A file made of nothing but tiny segments, to make the walk's list grow without end.
Bytes ManySegments() {
  Bytes file = Cat({kSoi, kJfif});
  // The shortest segment there is: a comment whose length of 2 covers just the length field. 70000
  // of them take 280000 bytes. The number must stay above the walk's limit, or the row would stop
  // testing it.
  for (int i = 0; i < 70000; ++i) file.insert(file.end(), {0xFF, 0xFE, 0x00, 0x02});
  // A whole image follows, so the file has no other defect and the count alone can be the reason
  // it is refused.
  return Cat({file, kImage});
}

// Each row breaks one thing in a file that starts well, with an Exif segment that would otherwise
// be dropped. An empty plan thus means that the break was noticed, not that there was nothing to
// clean.
std::vector<BrokenCase> BrokenCases() {
  const Bytes start = Cat({kSoi, kJfif, kExif6});
  // Offsets in the messages are worked out from the pieces' sizes and not written as numbers, so a
  // fixture may grow without its messages having to be rewritten.
  auto at = [](std::size_t offset) { return " at offset " + std::to_string(offset); };
  const std::size_t afterStart = start.size();
  // The first byte after the scan header. The message names where the scan data begins and not
  // where the file ends. The sum must list the same pieces as the rows that use it.
  const std::size_t scanData = afterStart + kDqt.size() + kSof0.size() + kDht.size() + kSos.size();
  return {
      {"EmptyFile", {}, PolicyStatus::kNotJpeg, ""},
      {"NoStartOfImage", Text("GIF89a and more"), PolicyStatus::kNotJpeg, ""},
      {"ScanCutShort", Cat({start, kDqt, kSof0, kDht, kSos, JpegBuilder().ScanData(60).Get()}),
       PolicyStatus::kBroken, "the scan data" + at(scanData) + " runs to the end of the file"},
      {"ScanCutInAStuffedByte", Cat({start, kDqt, kSof0, kDht, kSos, kData, {0xFF}}),
       PolicyStatus::kBroken, "the scan data" + at(scanData) + " runs to the end of the file"},
      {"NoEndOfImageAfterTheLastTable", Cat({start, kDqt, kSof0, kDht, kSos, kData, kDht}),
       PolicyStatus::kBroken, "the file ends before the end-of-image marker"},
      {"LengthPastTheEnd", Cat({start, {0xFF, 0xE1, 0x10, 0x00, 1, 2, 3}}), PolicyStatus::kBroken,
       "the APP1 segment" + at(afterStart) + " runs past the end of the file"},
      {"FileEndsInALengthField", Cat({start, {0xFF, 0xDB, 0x00}}), PolicyStatus::kBroken,
       "the file ends inside the DQT segment" + at(afterStart)},
      {"LengthBelowTwo", Cat({start, {0xFF, 0xFE, 0x00, 0x01}, kImage}), PolicyStatus::kBroken,
       "the COM segment" + at(afterStart) + " has a length of 1"},
      {"EndOfImageBeforeAnyScan", Cat({start, kDqt, kSof0, kEoi}), PolicyStatus::kBroken,
       "the image ends before its first scan"},
      {"SecondStartOfImage", Cat({start, kSoi, kImage}), PolicyStatus::kBroken,
       "a second start-of-image marker" + at(afterStart)},
      {"ReservedMarker", Cat({start, {0xFF, 0x4A, 0x00, 0x04, 1, 2}, kImage}),
       PolicyStatus::kBroken, "an unknown marker FF4A" + at(afterStart)},
      {"NoMarkerWhereOneBelongs", Cat({start, {0x12, 0x34}, kImage}), PolicyStatus::kBroken,
       "no marker where one belongs" + at(afterStart)},
      {"StuffedByteOutsideTheScan", Cat({start, {0xFF, 0x00}, kImage}), PolicyStatus::kBroken,
       "no marker where one belongs" + at(afterStart)},
      {"EndsInPadding", Cat({start, {0, 0, 0}}), PolicyStatus::kBroken,
       "the file ends in zero bytes before the end-of-image marker"},
      {"TooManySegments", ManySegments(), PolicyStatus::kBroken, "the file has too many segments"},
  };
}

class LeftAlone : public ::testing::TestWithParam<BrokenCase> {};

// Runs every broken file under the default policy and under one that keeps more, because what a
// policy keeps must not change whether the walk can follow the file. No plan is made and the
// output size is the file's own, so a caller who adds up sizes counts no saving.
TEST_P(LeftAlone, ReportedWithItsProblemAndNothingPlanned) {
  const BrokenCase& row = GetParam();
  for (const Policy& policy : {Default(), With([](Policy& p) { p.trailer = p.exif = true; })}) {
    const PolicyResult result = PlanWithPolicy(row.file, policy);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.problem, row.problem);
    EXPECT_TRUE(result.plan.pieces.empty());
    EXPECT_EQ(result.outputSize, static_cast<std::int64_t>(row.file.size()));
    // What was walked is listed, all of it staying.
    std::int64_t at = 0;
    // Each stretch must begin where the one before it ended, which rules out gaps and overlaps
    // without listing offsets in every row. They are marked as kept even where the policy would
    // have dropped them, since a file left alone loses nothing.
    for (const PlannedSegment& segment : result.segments) {
      EXPECT_EQ(segment.offset, at) << segment.name;
      EXPECT_TRUE(segment.kept) << segment.name;
      at += segment.length;
    }
    // At most, and not equal: the walk stops where it can no longer follow the file, and what lies
    // behind that point need not be listed.
    EXPECT_LE(at, static_cast<std::int64_t>(row.file.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LeftAlone, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One file with nearly every kind of stretch, checked for name, place, length, kind and fate. This
// list is what a dry run shows, so it describes the source and not the cleaned file.
TEST(PolicySegments, EveryStretchNamedWithItsOffsetAndFate) {
  const Bytes jfifThumbnail =
      JpegBuilder().App0Jfif({.thumbnailWidth = 1, .thumbnailHeight = 1}).Get();
  const Bytes file = testing::MultiPictureFile(
      Cat({kSoi, jfifThumbnail, kExif6, kIcc1}),
      Cat({kXmp, kIptc, kCom, {0, 0}, kDqt, kSof2, kDht, kSos, kData, kEoi}), Cat({kSoi, kImage}),
      false);
  const PolicyResult result = PlanWithPolicy(file, Default());
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  using K = SegmentKind;
  // Has no offset, because the loop derives it by adding up the lengths. That also proves that the
  // stretches follow one another without a gap.
  struct Expected {
    std::string name;
    std::int64_t length;
    K kind;
    bool kept;
  };
  const std::int64_t mpf = Seg(0xE2, testing::MpfPayload({{0, 0}, {0, 0}}, false)).size();
  // The JFIF segment is listed in two stretches, as its parts meet different fates: 18 bytes of
  // marker, length, identifier and fields, then 3 bytes for a thumbnail of one RGB pixel. The Exif
  // counts as dropped although its orientation lives on in a new segment, since its own bytes go.
  // The second image is one trailer and is not listed segment by segment.
  const std::vector<Expected> expected = {
      {"SOI", 2, K::kImage, true},
      {"APP0 JFIF", 18, K::kJfif, true},
      {"JFIF thumbnail", 3, K::kThumbnail, false},
      {"APP1 Exif", static_cast<std::int64_t>(kExif6.size()), K::kExif, false},
      {"APP2 ICC_PROFILE 1/3", static_cast<std::int64_t>(kIcc1.size()), K::kIcc, true},
      {"APP2 MPF", mpf, K::kMpf, false},
      {"APP1 XMP", static_cast<std::int64_t>(kXmp.size()), K::kXmp, false},
      {"APP13 Photoshop", static_cast<std::int64_t>(kIptc.size()), K::kIptc, false},
      {"COM", static_cast<std::int64_t>(kCom.size()), K::kComment, false},
      {"padding", 2, K::kPadding, false},
      {"DQT", static_cast<std::int64_t>(kDqt.size()), K::kImage, true},
      {"SOF2", static_cast<std::int64_t>(kSof2.size()), K::kImage, true},
      {"DHT", static_cast<std::int64_t>(kDht.size()), K::kImage, true},
      {"SOS", static_cast<std::int64_t>(kSos.size()), K::kImage, true},
      {"scan data", static_cast<std::int64_t>(kData.size()), K::kImage, true},
      {"EOI", 2, K::kImage, true},
      {"trailer", static_cast<std::int64_t>(kSoi.size() + kImage.size()), K::kTrailer, false},
  };
  // Must stop the test on a mismatch: the loop uses the expected list's index on the result and
  // would read past a shorter one.
  ASSERT_EQ(result.segments.size(), expected.size());
  std::int64_t at = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PlannedSegment& segment = result.segments[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(segment.name, expected[i].name);
    EXPECT_EQ(segment.offset, at);
    EXPECT_EQ(segment.length, expected[i].length);
    EXPECT_EQ(segment.kind, expected[i].kind);
    EXPECT_EQ(segment.kept, expected[i].kept);
    at += segment.length;
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(file.size()));
  // The list says the Exif goes; the orientation it held is reported here, apart from the
  // segments.
  EXPECT_EQ(result.orientation, 6);
}

TEST(PolicySegments, OtherApplicationSegmentsNamedByTheirIdentifier) {
  const Bytes file = Cat({kSoi, kJfif, kFpxr, kApp15, kOtherApp14, kAdobe,
                          Seg(0xE0, Text(std::string_view("AVI1\0\0", 6))), kImage});
  const PolicyResult result = PlanWithPolicy(file, Default());
  std::vector<std::string> names;
  for (const PlannedSegment& segment : result.segments) names.push_back(segment.name);
  // The name is the marker's followed by the text that opens the payload, up to a zero byte or the
  // payload's end. "AVI1" ends at its zero, while the fifth name takes its whole payload because
  // there is none in it. APP15 starts with bytes that are no readable text and gets its marker's
  // name alone.
  EXPECT_THAT(names, ::testing::ElementsAre("SOI", "APP0 JFIF", "APP2 FPXR", "APP15",
                                            "APP14 Ducky and more", "APP14 Adobe", "APP0 AVI1",
                                            "DQT", "SOF0", "DHT", "SOS", "scan data", "EOI"));
}

// A read or a seek the system refuses, wherever the planner makes it, leaves the file alone
// and hands the code on.
class RefusedRead : public ::testing::TestWithParam<FileOperation> {};

// First counts the calls of one kind in a run that works, then repeats the run once for each of
// them and makes that call fail. No point in the planner can thus swallow a refused read or seek,
// and a read added later is covered without changing the test.
TEST_P(RefusedRead, LeavesTheFileAloneWithTheCode) {
  const Bytes file = testing::MultiPictureFile(Cat({kSoi, kJfif, kExif6}), Cat({kXmp, kImage}),
                                               Cat({kSoi, kImage}), false);
  const auto size = static_cast<std::int64_t>(file.size());
  Policy trailer;
  trailer.trailer = true;
  // Used for the counting run and the failing ones alike. The count means the same call in both
  // only if the file, block size and policy are the same. The small block makes for many calls and
  // so for many places to fail.
  auto plan = [&](FaultInjectingFileServices& files) {
    OpenResult opened = files.Open("/photo.jpg", OpenMode::kRead);
    EXPECT_EQ(opened.code, io::kOk);
    BlockReader reader(*opened.file, size, 64);
    return PlanFromReader(reader, size, trailer);
  };
  MemoryFileServices memory;
  memory.AddFile("/photo.jpg", file);
  FaultInjectingFileServices counted(memory);
  // This run must succeed, or it would stop early and leave the later calls uncounted and
  // untested.
  ASSERT_EQ(plan(counted).status, PolicyStatus::kCleanable);
  const auto calls =
      std::count_if(counted.Calls().begin(), counted.Calls().end(),
                    [](const OperationRecord& call) { return call.operation == GetParam(); });
  ASSERT_GT(calls, 5);  // the walk, the Exif and the MPF segment, the check for a clean file
  // Occurrences count from 1, and each turn has a fault injector of its own, so calls made in an
  // earlier turn do not count towards this one.
  for (int occurrence = 1; occurrence <= calls; ++occurrence) {
    SCOPED_TRACE(occurrence);
    FaultInjectingFileServices files(memory);
    files.FailOperation(GetParam(), "photo.jpg", io::kDriveNotReady, occurrence);
    const PolicyResult result = plan(files);
    // A refused call gives the broken status and one fixed message, whichever step it hits. The
    // system's code is what tells it from a damaged file. No pieces may be left from the part
    // planned before the failure.
    EXPECT_EQ(result.status, PolicyStatus::kBroken);
    EXPECT_EQ(result.code, io::kDriveNotReady);
    EXPECT_EQ(result.problem, "the file could not be read");
    EXPECT_TRUE(result.plan.pieces.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedRead,
                         ::testing::Values(FileOperation::kRead, FileOperation::kSeek),
                         [](const auto& info) { return std::string(OperationName(info.param)); });

TEST(RefusedRead, TheDesignedCutHandsTheCodeOnWithTheScansOutcome) {
  const Bytes file = Cat({kSoi, kJfif, kExif6, kImage});
  MemoryFileServices memory;
  memory.AddFile("/photo.jpg", file);
  FaultInjectingFileServices files(memory);
  files.FailOperation(FileOperation::kRead, "photo.jpg", io::kDriveNotReady);
  OpenResult opened = files.Open("/photo.jpg", OpenMode::kRead);
  ASSERT_EQ(opened.code, io::kOk);
  // This overload takes the open file, as the designed cut is tried on it directly. It gets its
  // status from the scan's outcome, so a failed first read looks like a file that is no JPEG. A
  // caller has to look at the code before it believes the status.
  const PolicyResult result = PlanWithPolicy(*opened.file, static_cast<std::int64_t>(file.size()),
                                             With([](Policy& p) { p.designed = true; }));
  EXPECT_EQ(result.code, io::kDriveNotReady);
  EXPECT_EQ(result.status, PolicyStatus::kNotJpeg);  // the scan read no start-of-image marker
  EXPECT_TRUE(result.plan.pieces.empty());
}

// The designed cut is the designed editions' own: the same outcome as kavrel32's scan and,
// for a file it cleans, exactly DesignedPlan.
class DesignedCut : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DesignedCut, IsKavrel32sPlan) {
  const Bytes& file = GetParam().source;
  MemoryFileServices files;
  files.AddFolder("/pics");
  files.AddFile("/pics/photo.jpg", file);
  testing::RecordingReporter reporter;
  // The reference result: the scan under the Win32 console edition's rules, on the same bytes in a
  // folder held in memory. The expectations below are taken from it and not written down, so the
  // test asks for agreement between the two and not for particular bytes.
  const ScanResult scan =
      OpenAndScan({RulesFor(Edition::kWin32Console), files, reporter, true}, "/pics/photo.jpg")
          .scan;
  const PolicyResult result = PlanWithPolicy(file, With([](Policy& p) { p.designed = true; }));
  switch (scan.outcome) {
    case ScanOutcome::kCleanable:
      // An assertion, since the plan and size compared next mean nothing for a file that was not
      // cleaned. The size comes from the scan's own count of bytes removed, which checks that
      // figure against the plan's.
      ASSERT_EQ(result.status, PolicyStatus::kCleanable);
      EXPECT_EQ(result.plan, DesignedPlan(scan));
      EXPECT_EQ(result.outputSize, scan.fileSize - scan.bytesRemoved);
      break;
    case ScanOutcome::kAlreadyClean:
      EXPECT_EQ(result.status, PolicyStatus::kAlreadyClean);
      break;
    case ScanOutcome::kNotJpeg:
      EXPECT_EQ(result.status, PolicyStatus::kNotJpeg);
      break;
    // The scan has more outcomes than the policy has statuses. Those not named above all count as
    // broken, and the reason must then be put into words, as the status no longer tells them
    // apart.
    default:
      EXPECT_EQ(result.status, PolicyStatus::kBroken);
      EXPECT_FALSE(result.problem.empty());
      break;
  }
  if (result.status == PolicyStatus::kNotJpeg) return;
  // The stretches cover the file. Those kept are those the plan copies, and SOI and the
  // JFIF fields, which the new header carries; a file not cleaned keeps everything.
  std::int64_t at = 0;
  bool jfifSeen = false;
  for (const PlannedSegment& segment : result.segments) {
    SCOPED_TRACE(segment.name);
    EXPECT_EQ(segment.offset, at);
    at += segment.length;
    // Marker and header are written anew, so no copied range contains them, yet the source's
    // information survives and they count as kept. That holds for the first JFIF stretch alone; a
    // second one is kept only if a copy takes it in. A thumbnail has a kind of its own and gets no
    // such exception.
    const bool header = segment.name == "SOI" || (segment.kind == SegmentKind::kJfif && !jfifSeen);
    jfifSeen = jfifSeen || segment.kind == SegmentKind::kJfif;
    // Starts as true for a file that is not cleaned: it has no pieces to search, and everything in
    // it stays.
    bool copied = result.status != PolicyStatus::kCleanable;
    // A stretch counts as copied when a single range contains it whole. A range at 100 of length
    // 50 takes in a stretch at 120 of length 30, as both end at 150; one byte more and the stretch
    // would count as dropped.
    for (const PlanPiece& piece : result.plan.pieces) {
      copied =
          copied || (piece.IsCopy() && piece.copied.offset <= segment.offset &&
                     segment.offset + segment.length <= piece.copied.offset + piece.copied.length);
    }
    EXPECT_EQ(segment.kept, header || copied);
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(file.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DesignedCut, ::testing::ValuesIn(PlanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Tells the colours a decoder would see: walks the markers, gathers the signs from the segments
// and decides from those. The tests use it on source and cleaned file alike, so what they compare
// is the meaning of the headers and not their bytes.
ColourSpace ColoursOf(const Bytes& file) {
  BlockReader reader(file);
  return DecodedColourSpace(ReadColourSigns(WalkMarkers(reader).segments));
}

// The designed cut keeps the source's own JFIF header and carries the first Adobe segment:
// RGB and CMYK files with a JFIF header read in the same colours before and after.
TEST(DesignedCutColours, EveryColourSpaceReadsAsBefore) {
  // Each source has something to drop, so that the cut really happens, and between them they cover
  // RGB, CMYK, YCCK, YCbCr and grey. In two of them the Adobe segment stands before the JFIF
  // header, an order the cut turns round.
  const std::vector<std::pair<const char*, Bytes>> sources = {
      {"JfifThenRgbAdobe", Cat({kSoi, kJfif, AdobeWith(0), kCom, kRgbIdsImage})},
      {"RgbAdobeBeforeJfif", Cat({kSoi, AdobeWith(0), kJfif, kExif6, kRgbIdsImage})},
      {"CmykAfterJfif", Cat({kSoi, kJfif, AdobeWith(0), kCom, kFourComponentImage})},
      {"YcckAdobeBeforeJfif", Cat({kSoi, AdobeWith(2), kJfif, kCom, kFourComponentImage})},
      {"YCbCrAdobeAfterExif", Cat({kSoi, kJfif, kExif6, AdobeWith(1), kYccImage})},
      {"Grey", Cat({kSoi, kJfif, kExif6, kImage})},
  };
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const PolicyResult result = PlanWithPolicy(source, With([](Policy& p) { p.designed = true; }));
    ASSERT_EQ(result.status, PolicyStatus::kCleanable) << result.problem;
    const Bytes cleaned = ApplyPlan(result.plan, source);
    EXPECT_EQ(ColoursOf(cleaned), ColoursOf(source));
    EXPECT_LT(cleaned.size(), source.size());
  }
}

// An APP0 "JFIF" segment too short for its fields makes no JFIF file for a decoder; the cut
// would give the RGB image behind it a whole header, and so leaves it alone: in kavrel32's
// own scan as in kavrel's designed policy.
TEST(DesignedCutColours, AJfifSegmentTooShortToCountLeavesAnRgbFileAlone) {
  // The payload is the five bytes of the identifier with none of the nine bytes of fields behind
  // it. It looks like a JFIF header by name but is too short to be one.
  const Bytes shortJfif = Seg(0xE0, Text(std::string_view("JFIF\0", 5)));
  const Bytes source = Cat({kSoi, shortJfif, kExif6, AdobeWith(0), kRgbIdsImage});
  // Makes sure of the fixture before it is used. If it did not read as RGB to begin with, a
  // refusal later would prove nothing about colours that would change.
  ASSERT_EQ(ColoursOf(source), ColourSpace::kRgb);
  MemoryFileServices files;
  files.AddFolder("/pics");
  files.AddFile("/pics/photo.jpg", source);
  testing::RecordingReporter reporter;
  const ScanResult scan =
      OpenAndScan({RulesFor(Edition::kWin32Console), files, reporter, true}, "/pics/photo.jpg")
          .scan;
  EXPECT_EQ(scan.outcome, ScanOutcome::kNotJfif);
  // The outcome alone would fit a file that simply has no JFIF header. This flag gives the real
  // reason, and the policy's message below must speak of colours for the same cause.
  EXPECT_TRUE(scan.coloursWouldChange);
  const PolicyResult result = PlanWithPolicy(source, With([](Policy& p) { p.designed = true; }));
  EXPECT_EQ(result.status, PolicyStatus::kBroken);
  // Asks for the one word that matters, so the rest of the sentence may be reworded.
  EXPECT_THAT(result.problem, ::testing::HasSubstr("colours"));
  EXPECT_TRUE(result.plan.pieces.empty());
}

// A YCCK file whose first Adobe segment says CMYK: the cut would carry that one and drop
// the one a decoder reads. The designed policy leaves it alone and says why.
TEST(DesignedCutColours, AnAdobeSegmentTheDecoderDoesNotReadIsNotCarried) {
  // In both files the last Adobe segment says YCCK and an earlier one does not. In the second file
  // the earlier payload has eleven bytes, one too few to reach the transform. Its last byte is a 2
  // but stands in the wrong place, so it must not be read as YCCK.
  const std::vector<std::pair<const char*, Bytes>> sources = {
      {"CmykAdobeFirst", Cat({kSoi, kJfif, AdobeWith(0), kCom, AdobeWith(2), kFourComponentImage})},
      {"TruncatedAdobeFirst",
       Cat({kSoi, kJfif, kCom, Seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 2}),
            AdobeWith(2), kFourComponentImage})},
  };
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    // Confirms that a decoder goes by the later segment. Only then does carrying the first one
    // change the colours, which is what the refusal is for.
    ASSERT_EQ(ColoursOf(source), ColourSpace::kYcck);
    const PolicyResult result = PlanWithPolicy(source, With([](Policy& p) { p.designed = true; }));
    EXPECT_EQ(result.status, PolicyStatus::kBroken);
    EXPECT_EQ(result.problem, "its JFIF and Adobe segments disagree on its colours");
    EXPECT_TRUE(result.plan.pieces.empty());
    EXPECT_EQ(result.outputSize, result.inputSize);
  }
}

// An Adobe segment before the JFIF header and nothing else to drop: the cut would only
// swap the two, removing nothing, and a file made no smaller is already clean.
TEST(DesignedCutSegments, ACutThatRemovesNothingIsAlreadyClean) {
  const Bytes source = Cat({kSoi, AdobeWith(1), kJfif, kYccImage});
  const PolicyResult result = PlanWithPolicy(source, With([](Policy& p) { p.designed = true; }));
  EXPECT_EQ(result.status, PolicyStatus::kAlreadyClean);
  EXPECT_TRUE(result.plan.pieces.empty());
  EXPECT_EQ(result.outputSize, static_cast<std::int64_t>(source.size()));
  // The list must agree with the empty plan: although the cut would have moved the Adobe segment,
  // nothing is shown as dropped when nothing is done.
  for (const PlannedSegment& segment : result.segments) EXPECT_TRUE(segment.kept) << segment.name;
  // With something to drop it is cleaned, the Adobe segment carried behind the header.
  const Bytes dressed = Cat({kSoi, AdobeWith(1), kJfif, kCom, kYccImage});
  const PolicyResult cleaned = PlanWithPolicy(dressed, With([](Policy& p) { p.designed = true; }));
  ASSERT_EQ(cleaned.status, PolicyStatus::kCleanable);
  // The header comes first in the cleaned file and the Adobe segment right behind it, the reverse
  // of the source. The comment is all that is lost.
  EXPECT_EQ(ApplyPlan(cleaned.plan, dressed), Cat({kSoi, kJfif, AdobeWith(1), kYccImage}));
}

TEST(DesignedCutSegments, TheCutKeepsTheAdobeSegmentAndEverythingFromTheTables) {
  const Bytes file = Cat({kSoi, kJfif, kExif6, kAdobe, kCom, kDqt, kIptc, kSof0, kDht, kSos, kData,
                          kEoi, kMotionVideo});
  const PolicyResult result = PlanWithPolicy(file, With([](Policy& p) { p.designed = true; }));
  ASSERT_EQ(result.status, PolicyStatus::kCleanable);
  std::vector<std::pair<std::string, bool>> fates;
  for (const PlannedSegment& segment : result.segments)
    fates.emplace_back(segment.name, segment.kept);
  // The cut works only ahead of the first table. The IPTC segment behind it and the video after
  // the image stay, though the default policy would drop both. The Exif goes, and of the
  // application segments after the header the Adobe one alone survives, since it decides the
  // colours.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"SOI", true},    {"APP0 JFIF", true}, {"APP1 Exif", false},      {"APP14 Adobe", true},
      {"COM", false},   {"DQT", true},       {"APP13 Photoshop", true}, {"SOF0", true},
      {"DHT", true},    {"SOS", true},       {"scan data", true},       {"EOI", true},
      {"trailer", true}};
  EXPECT_EQ(fates, expected);
}

TEST(DesignedCutSegments, FileTheCutRefusesIsReportedAsTheScanSaysIt) {
  const PolicyResult noJfif =
      PlanWithPolicy(Cat({kSoi, kExif6, kImage}), With([](Policy& p) { p.designed = true; }));
  EXPECT_EQ(noJfif.status, PolicyStatus::kBroken);
  // The scan's own wording is passed on, so both ways of running the designed cut give a user the
  // same reason.
  EXPECT_EQ(noJfif.problem, "header not found: no APP0 segment");
  // The cut reads only up to the tables: a scan cut short is no concern of it.
  const Bytes cut = Cat({kSoi, kJfif, kExif6, kDqt, kSof0, kDht, kSos, kData});
  const PolicyResult designed = PlanWithPolicy(cut, With([](Policy& p) { p.designed = true; }));
  EXPECT_EQ(designed.status, PolicyStatus::kCleanable);
  // The same file is cleaned by one policy and refused by the other. The default policy has to
  // follow the markers to the end of the image and finds none.
  EXPECT_EQ(PlanWithPolicy(cut, Default()).status, PolicyStatus::kBroken);
  // Its stretches: what the walk found, then the rest of the file in one, kept.
  ASSERT_FALSE(designed.segments.empty());
  // The walk broke off in the scan, but the list must still cover the file, so the remainder is
  // added as one stretch. It is marked as kept because the cut copies it without reading what is
  // in it.
  EXPECT_EQ(designed.segments.back().name, "data");
  EXPECT_TRUE(designed.segments.back().kept);
}

}  // namespace
}  // namespace kavrel
