/*
 * Builds the reliability tests' input files in memory and works out where to cut or damage them.
 * Most fixtures are written segment by segment with a JpegBuilder, so each isolates one header
 * layout; the rest dress a single generated photo with different metadata. ReliabilityFixtures
 * joins both groups, and CutsOf then splits the lengths of such a list into ranges that can run as
 * separate tests. MarkerAndLengthOffsets works on any bytes, reading them directly without the
 * builder, and reports the positions that steer a walk over the segments.
 */
#include "tests/reliability/fixture_set.h"

#include <algorithm>

#include "gen/photo_generator.h"
#include "tests/support/jpeg_builder.h"

namespace kavrel::reliability {

namespace {

using testing::JpegBuilder;

// The tables, scan and end of a tiny image, after whatever header a fixture has.
JpegBuilder& WithImage(JpegBuilder& builder) {
  // Appends to the caller's builder and hands the same one back. The quantisation table comes
  // first here, so fixtures that need another segment order spell out their whole chain instead.
  return builder.Dqt().Sof0().Dht().Sos().ScanData(120).EndOfImage();
}

Bytes Built(JpegBuilder& builder) { return WithImage(builder).Get(); }

void AddBuilt(std::vector<Fixture>& fixtures) {
  // The lambda returns a builder by value, so every chain starts from its own copy and no segments
  // leak from one fixture into the next.
  auto start = [] { return JpegBuilder().StartOfImage(); };
  // The builder is taken by value because the chain ends in a reference to a temporary, while
  // Built needs a named builder it can append the image to.
  auto add = [&](std::string name, JpegBuilder builder) {
    fixtures.push_back({std::move(name), Built(builder)});
  };
  add("clean", start().App0Jfif());
  // The number given to Segment is the payload size; marker and length add 4 bytes, so this one
  // takes 304. The length field counts its own 2 bytes, which makes 65533 the largest payload that
  // fits.
  add("camera", start().App0Jfif().Segment(0xE1, 300).Comment("made by a camera"));
  add("jfif_thumbnail", start().App0Jfif({.thumbnailWidth = 4, .thumbnailHeight = 3}));
  add("exif_before_jfif", start().Segment(0xE1, 200).App0Jfif().Comment("edited"));
  // The zeros come in pairs because MarkerAndLengthOffsets skips padding two bytes at a time.
  add("padding_between_segments", start().App0Jfif().Raw({0, 0}).Segment(0xE2, 40).Raw({0, 0}));
  add("jfif_version_1_2", start().App0Jfif({.major = 1, .minor = 2}).Segment(0xED, 60));
  // JFXX shares marker 0xE0 with the JFIF header, and its 14 payload bytes give the same length of
  // 16, so only the identifier tells the two apart.
  add("jfxx_extension_first",
      start().Segment(0xE0, Bytes{'J', 'F', 'X', 'X', 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}).App0Jfif());
  add("no_jfif_header", start().Segment(0xE1, 100));

  // Kept data that starts before the quantisation table.
  fixtures.push_back({"frame_header_first", start()
                                                .App0Jfif()
                                                .Segment(0xE1, 50)
                                                .Sof0()
                                                .Dht()
                                                .Dqt()
                                                .Sos()
                                                .ScanData(80)
                                                .EndOfImage()
                                                .Get()});
  // The comment between the two Huffman tables is metadata enclosed by data that must stay, so
  // keeping everything from the first table on would keep the comment too.
  fixtures.push_back({"huffman_comment_huffman", start()
                                                     .App0Jfif()
                                                     .Comment("first")
                                                     .Dht()
                                                     .Comment("between tables")
                                                     .Dht()
                                                     .Dqt()
                                                     .Sof0()
                                                     .Sos()
                                                     .ScanData(80)
                                                     .EndOfImage()
                                                     .Get()});
  fixtures.push_back({"progressive_frame", start()
                                               .App0Jfif()
                                               .Segment(0xE1, 40)
                                               .Segment(0xC2, Bytes{8, 0, 8, 0, 8, 1, 1, 0x11, 0})
                                               .Dht()
                                               .Dqt()
                                               .Sos()
                                               .ScanData(80)
                                               .EndOfImage()
                                               .Get()});
  // 0xCC defines arithmetic coding conditions and 0xC9 is an arithmetic-coded frame header. Both
  // stand in for their Huffman counterparts, so there is no Dht call.
  fixtures.push_back({"arithmetic_tables", start()
                                               .App0Jfif()
                                               .Comment("arith")
                                               .Segment(0xCC, Bytes{0x00, 0x10})
                                               .Segment(0xC9, Bytes{8, 0, 8, 0, 8, 1, 1, 0x11, 0})
                                               .Dqt()
                                               .Sos()
                                               .ScanData(80)
                                               .EndOfImage()
                                               .Get()});
  fixtures.push_back({"restart_interval", start()
                                              .App0Jfif()
                                              .Segment(0xE1, 30)
                                              .Segment(0xDD, Bytes{0, 4})
                                              .Dqt()
                                              .Sof0()
                                              .Dht()
                                              .Sos()
                                              .ScanData(80)
                                              .EndOfImage()
                                              .Get()});
  // A decoder reads from the Adobe segment how the colours are stored, so unlike other application
  // segments it has to survive cleaning.
  fixtures.push_back({"adobe_colour_transform",
                      start()
                          .App0Jfif()
                          .Segment(0xE1, 30)
                          .Segment(0xEE, Bytes{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1})
                          .Dqt()
                          .Sof0()
                          .Dht()
                          .Sos()
                          .ScanData(80)
                          .EndOfImage()
                          .Get()});
  // A file that only looks clean: the Adobe segment right after the header, and GPS-bearing
  // camera data behind it, before the tables.
  fixtures.push_back({"adobe_first_then_camera_data",
                      start()
                          .App0Jfif()
                          .Segment(0xEE, Bytes{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1})
                          .Segment(0xE1, 120)
                          .Segment(0xE1, 60)
                          .Segment(0xE2, 80)
                          .Dqt()
                          .Sof0()
                          .Dht()
                          .Sos()
                          .ScanData(80)
                          .EndOfImage()
                          .Get()});
  fixtures.push_back({"adobe_before_jfif",
                      start()
                          .Segment(0xEE, Bytes{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2})
                          .App0Jfif()
                          .Segment(0xE1, 40)
                          .Dqt()
                          .Sof0()
                          .Dht()
                          .Sos()
                          .ScanData(80)
                          .EndOfImage()
                          .Get()});
  // Same marker and same 12-byte payload size as the Adobe segments above, but without asking for
  // the Adobe identifier.
  fixtures.push_back({"app14_of_another_kind", Built(start().App0Jfif().Segment(0xEE, 12))});
  // A walk that stops at the scan never meets a quantisation table in this file.
  fixtures.push_back({"tables_after_the_scan",
                      start().App0Jfif().Sof0().Sos().ScanData(60).Dqt().EndOfImage().Get()});
  // Segments that carry the walk past the scan's first 64 KB read block.
  fixtures.push_back({"header_past_the_first_read_block", Built(start()
                                                                    .App0Jfif()
                                                                    .Segment(0xE1, 65533)
                                                                    .Segment(0xE2, 3000)
                                                                    .Comment("after the block"))});
}

// A few real photos, small enough to be cut at every length.
void AddGenerated(std::vector<Fixture>& fixtures) {
  const gen::BytesResult photo = gen::EncodePhoto({.width = 40, .height = 30, .quality = 60});
  // If encoding fails, the list simply holds the built fixtures and no photos.
  if (!photo.ok()) return;
  // Every variant starts from the same encoded photo, so they differ only in metadata. Thumbnails
  // are square: one number sets both sides.
  auto dressed = [&](std::string name, std::vector<gen::Segment> segments, int jfifThumbnail,
                     int exifThumbnail) {
    gen::Dressing dressing;
    dressing.segments = std::move(segments);
    dressing.jfifThumbnailWidth = jfifThumbnail;
    dressing.jfifThumbnailHeight = jfifThumbnail;
    dressing.exifThumbnailWidth = exifThumbnail;
    dressing.exifThumbnailHeight = exifThumbnail;
    const gen::BytesResult result = gen::DressPhoto(photo.bytes, dressing);
    if (result.ok()) fixtures.push_back({std::move(name), result.bytes});
  };
  using gen::Segment;
  fixtures.push_back({"photo_plain", photo.bytes});
  dressed("photo_camera", {Segment::kJfif, Segment::kExif, Segment::kXmp, Segment::kComment}, 6,
          16);
  dressed("photo_editor", {Segment::kJfif, Segment::kIcc, Segment::kXmp, Segment::kComment}, 0, 0);
  dressed("photo_exif_first", {Segment::kExif, Segment::kJfif, Segment::kComment}, 0, 12);
  dressed("photo_without_jfif", {Segment::kExif}, 0, 12);
  dressed("photo_video_frame", {Segment::kAvi}, 0, 0);
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stay in Fixture's namespace;
// otherwise failure messages would dump the bytes.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

void PrintTo(const Cuts& cuts, std::ostream* out) { *out << cuts.name; }

// The share must be above zero, or the inner loop would never advance. With 1000 bytes and a share
// of 400 the ranges are 0-400, 400-800 and 800-1000, ends exclusive, so the uncut length is not
// among them. An empty fixture yields nothing.
std::vector<Cuts> CutsOf(const std::vector<Fixture>& fixtures, std::size_t share) {
  std::vector<Cuts> all;
  for (const Fixture& fixture : fixtures) {
    const std::size_t size = fixture.bytes.size();
    for (std::size_t from = 0; from < size; from += share) {
      std::string name = fixture.name;
      if (size > share) name += "_from_" + std::to_string(from);
      // Each entry holds its own copy of the fixture, so the result does not depend on the list
      // passed in.
      all.push_back({fixture, from, std::min(size, from + share), name});
    }
  }
  return all;
}

std::vector<Fixture> ReliabilityFixtures() {
  std::vector<Fixture> fixtures;
  AddBuilt(fixtures);
  AddGenerated(fixtures);
  return fixtures;
}

std::vector<std::size_t> MarkerAndLengthOffsets(const Bytes& file) {
  std::vector<std::size_t> offsets;
  if (file.size() < 2) return offsets;
  // The start-of-image marker has no length field, so it adds two offsets and the chain begins at
  // 2. Its value is not checked.
  offsets = {0, 1};
  std::size_t at = 2;
  // Guarantees the four reads below. Subtracting 4 from the size instead would wrap around for a
  // file of 2 or 3 bytes.
  while (at + 4 <= file.size()) {
    // Tested before the 0xFF check, which would otherwise end the walk at the padding.
    if (file[at] == 0 && file[at + 1] == 0) {  // padding between segments
      offsets.insert(offsets.end(), {at, at + 1});
      at += 2;
      continue;
    }
    if (file[at] != 0xFF) break;
    // Recorded before the scan test, so the scan's own marker and length are included.
    offsets.insert(offsets.end(), {at, at + 1, at + 2, at + 3});
    if (file[at + 1] == 0xDA) break;  // the scan: entropy-coded data follows
    // The length counts itself but not the marker, hence the extra 2: a header at 2 with length
    // bytes 0x00 0x10 leads to 2 + 2 + 16 = 20. Even a zero length moves the walk forward, and one
    // reaching past the end just stops the loop.
    at += 2 + (static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
  }
  return offsets;
}

}  // namespace kavrel::reliability
