/*
 * Builds a list of named JPEG byte strings, each with a segment layout that makes it awkward to
 * decide what to keep or remove. Hand-built files are spliced together from JpegBuilder pieces,
 * and generated ones come from a small encoded photo dressed with metadata. Both steps append to
 * the same vector, hand-built files first. A generated file is left out when its encoding or
 * dressing fails, so the list can be shorter and a fixture is better found by name than by
 * position.
 */
#include "tests/reliability/policy_fixtures.h"

#include "gen/photo_generator.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/metadata_segments.h"

namespace kavrel::reliability {

namespace {

using testing::JpegBuilder;

// Returns a bare APP1 segment with no start-of-image marker, so it can be spliced into any header
// with Raw.
Bytes Exif(std::uint16_t orientation, bool bigEndian) {
  return JpegBuilder().Segment(0xE1, testing::CameraExifPayload(orientation, bigEndian)).Get();
}

// Everything from the quantization table to the end-of-image marker. The caller must supply the
// start-of-image marker and any metadata before it.
Bytes Image() { return JpegBuilder().Dqt().Sof0().Dht().Sos().ScanData(90).EndOfImage().Get(); }

void AddBuilt(std::vector<Fixture>& fixtures) {
  // XMP shares marker 0xE1 with Exif, so only the zero-terminated name at the start of the payload
  // tells the two apart.
  const Bytes xmp = JpegBuilder()
                        .Segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a',
                                             'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/', 'x', 'a',
                                             'p', '/', '1', '.', '0', '/', 0,   '<', '/', '>'})
                        .Get();
  const Bytes start = JpegBuilder().StartOfImage().App0Jfif().Get();
  // A complete JPEG in its own right, with its own start marker, Exif and end marker; both
  // multi-picture fixtures embed it.
  Bytes second = JpegBuilder().StartOfImage().Raw(Exif(1, true)).Raw(Image()).Get();
  // The first picture is handed over in two parts, split after its Exif. The XMP and comment open
  // the second part, so dropping either moves the image data behind them.
  fixtures.push_back(
      {"mpf_second_image",
       testing::MultiPictureFile(
           JpegBuilder().Raw(start).Raw(Exif(6, false)).Get(),
           JpegBuilder().Raw(xmp).Comment("shifts the images").Raw(Image()).Get(), second, false)});
  // Here Exif directly follows the start marker, with no JFIF segment between them.
  fixtures.push_back(
      {"mpf_big_endian_without_jfif",
       testing::MultiPictureFile(JpegBuilder().StartOfImage().Raw(Exif(8, true)).Get(), Image(),
                                 second, true)});
  // The JPEG is complete before the video bytes begin. Behind its end marker come 4 length bytes,
  // 16 characters and 64 filler bytes, 84 in all.
  Bytes motion = JpegBuilder().Raw(start).Raw(xmp).Raw(Image()).Raw({0, 0, 0, 0x18}).Get();
  for (char c : std::string_view("ftypmp42isommp42"))
    motion.push_back(static_cast<std::uint8_t>(c));
  motion.resize(motion.size() + 64, 0x33);
  fixtures.push_back({"motion_photo", motion});

  const Bytes icc1 =
      JpegBuilder().Segment(0xE2, testing::IccChunkPayload(1, 2, Bytes(30, 1))).Get();
  const Bytes icc2 = JpegBuilder().Segment(0xE2, testing::IccChunkPayload(2, 2, Bytes(9, 2))).Get();
  // Exif and a quantization table separate the two profile chunks, so code that joins or drops the
  // profile cannot expect them side by side.
  fixtures.push_back({"icc_chunks_around_the_tables", JpegBuilder()
                                                          .Raw(start)
                                                          .Raw(icc1)
                                                          .Raw(Exif(3, true))
                                                          .Dqt()
                                                          .Raw(icc2)
                                                          .Segment(0xED, 40)
                                                          .Sof0()
                                                          .Dht()
                                                          .Sos()
                                                          .ScanData(60)
                                                          .EndOfImage()
                                                          .Get()});
  // Repeated 0xFF bytes before a marker are legal fill. Inside the scan, 0xFF 0x00 is a stuffed
  // data byte and 0xFF 0xD0 and 0xFF 0xD1 are restart markers, so none of them ends the scan.
  fixtures.push_back({"restart_markers_and_fill_bytes", JpegBuilder()
                                                            .Raw(start)
                                                            .Raw({0xFF, 0xFF})
                                                            .Comment("fill before me")
                                                            .Segment(0xDD, Bytes{0, 2})
                                                            .Dqt()
                                                            .Sof0()
                                                            .Dht()
                                                            .Sos()
                                                            .ScanData(20)
                                                            .Raw({0xFF, 0x00, 0xFF, 0xD0})
                                                            .ScanData(20)
                                                            .Raw({0xFF, 0xD1, 0xFF, 0x00})
                                                            .ScanData(10)
                                                            .Raw({0xFF, 0xFF})
                                                            .EndOfImage()
                                                            .Get()});
  // Marker 0xC2 makes the frame progressive, which lets the next fixture carry several scans.
  const Bytes sof2 = JpegBuilder().Segment(0xC2, Bytes{8, 0, 8, 0, 8, 1, 1, 0x11, 0}).Get();
  // A comment, a Huffman table and an APP1 segment sit between scans, so a walk that stops at the
  // first scan would miss them.
  fixtures.push_back({"progressive_scans", JpegBuilder()
                                               .Raw(start)
                                               .Dqt()
                                               .Raw(sof2)
                                               .Dht()
                                               .Sos()
                                               .ScanData(40)
                                               .Comment("between the scans")
                                               .Dht()
                                               .Sos()
                                               .ScanData(40)
                                               .Segment(0xE1, 12)
                                               .Sos()
                                               .ScanData(30)
                                               .EndOfImage()
                                               .Get()});
  // The JFIF header carries a thumbnail of 2 by 1 pixels. The JFXX segment carries another of 1 by
  // 1, whose single RGB pixel is the three 7s.
  fixtures.push_back({"thumbnails_of_both_kinds",
                      JpegBuilder()
                          .StartOfImage()
                          .App0Jfif({.thumbnailWidth = 2, .thumbnailHeight = 1})
                          .Segment(0xE0, Bytes{'J', 'F', 'X', 'X', 0, 0x13, 1, 1, 7, 7, 7})
                          .Raw(Image())
                          .Get()});
}

// Generated camera photos: decodable, with every kind of segment a policy decides on.
void AddGenerated(std::vector<Fixture>& fixtures) {
  // One photo is encoded and then dressed twice, so both generated fixtures share the same
  // picture.
  const gen::BytesResult photo = gen::EncodePhoto(
      {.width = 32, .height = 24, .quality = 60, .coding = gen::Coding::kProgressive});
  if (!photo.ok()) return;
  gen::Dressing dressing;
  dressing.segments = {gen::Segment::kJfif, gen::Segment::kExif, gen::Segment::kIcc,
                       gen::Segment::kXmp, gen::Segment::kComment};
  dressing.jfifThumbnailWidth = dressing.jfifThumbnailHeight = 4;
  dressing.exifThumbnailWidth = dressing.exifThumbnailHeight = 8;
  dressing.exif.orientation = 6;
  // A failed dressing skips this fixture alone; the second is still tried.
  if (const gen::BytesResult dressed = gen::DressPhoto(photo.bytes, dressing); dressed.ok()) {
    fixtures.push_back({"photo_progressive_upright_by_orientation", dressed.bytes});
  }
  // The dressing is reused, so the thumbnail sizes set above still stand. Replacing the segment
  // list is what leaves out JFIF, XMP and the comment.
  dressing.segments = {gen::Segment::kExif, gen::Segment::kIcc};
  dressing.exif.orientation = 8;
  dressing.exif.bigEndian = true;
  if (const gen::BytesResult dressed = gen::DressPhoto(photo.bytes, dressing); dressed.ok()) {
    fixtures.push_back({"photo_progressive_without_jfif", dressed.bytes});
  }
}

}  // namespace

std::vector<Fixture> PolicyFixtures() {
  std::vector<Fixture> fixtures;
  AddBuilt(fixtures);
  AddGenerated(fixtures);
  return fixtures;
}

}  // namespace kavrel::reliability
