/*
 * Builds Exif, ICC and multi-picture (MPF) payloads, one whole orientation segment, and a
 * two-image file joined by an MPF index. The Exif and MPF payloads go through the same TIFF header
 * and directory entry writers, and their offsets count from the byte-order mark, after the
 * identifier. Payloads carry no marker or length; MultiPictureFile adds those through
 * JpegBuilder::Segment.
 */
#include "tests/support/metadata_segments.h"

#include "gen/byte_writer.h"

namespace kavrel::testing {

namespace {

using gen::ByteWriter;

void TiffHeader(ByteWriter& writer, bool bigEndian, std::uint32_t ifdOffset) {
  writer.Text(bigEndian ? "MM" : "II");
  writer.U16(42);
  writer.U32(ifdOffset);
}

void Entry(ByteWriter& writer, const TiffEntry& entry) {
  writer.U16(entry.tag);
  writer.U16(entry.type);
  writer.U32(entry.count);
  // One SHORT or SSHORT stands in the first two bytes of the value field.
  if ((entry.type == 3 || entry.type == 8) && entry.count == 1) {
    // In big-endian order a 32-bit write would put the value in the last two bytes: 6 must be 00
    // 06 00 00, not 00 00 00 06.
    writer.U16(static_cast<std::uint16_t>(entry.value));
    writer.U16(0);
  } else {
    writer.U32(entry.value);
  }
}

}  // namespace

// The tail lands at ifdOffset + 2 + 12 * entries + 4 from the TIFF header, and entries that point
// into it must already hold offsets worked out that way. An ifdOffset above 8 is reached by zero
// padding.
Bytes ExifPayload(const std::vector<TiffEntry>& entries, bool bigEndian, std::uint32_t ifdOffset,
                  const Bytes& tail) {
  ByteWriter writer(bigEndian);
  writer.Text(std::string_view("Exif\0\0", 6));
  TiffHeader(writer, bigEndian, ifdOffset);
  if (ifdOffset > 8) writer.Zeros(ifdOffset - 8);
  writer.U16(static_cast<std::uint16_t>(entries.size()));
  for (const TiffEntry& entry : entries) Entry(writer, entry);
  writer.U32(0);
  writer.Bytes(tail);
  return writer.Take();
}

Bytes CameraExifPayload(std::uint16_t orientation, bool bigEndian) {
  // Four entries after the 8-byte header: the values start at 8 + 2 + 4 * 12 + 4 = 62.
  const std::string_view make("Orrin Optical\0", 14);
  const std::string_view model("OR-7\0", 5);
  Bytes tail(make.begin(), make.end());
  tail.insert(tail.end(), model.begin(), model.end());
  // XResolution 72/1, as a big-endian rational; only its place matters here.
  tail.insert(tail.end(), {0, 0, 0, 72, 0, 0, 0, 1});
  // The values stand back to back: 62 + 14 = 76, 76 + 5 = 81. A text of another length moves every
  // offset after it.
  return ExifPayload({{0x010F, 2, 14, 62},
                      {0x0110, 2, 5, 76},
                      {kOrientationTag, 3, 1, orientation},
                      {0x011A, 5, 1, 81}},
                     bigEndian, 8, tail);
}

Bytes MinimalOrientationSegment(std::uint8_t orientation) {
  // The length 0x22 is 34: these 36 bytes less the two of the marker.
  return {0xFF, 0xE1, 0x00, 0x22, 'E', 'x',         'i', 'f', 0,    0,    'M', 'M',
          0x00, 0x2A, 0,    0,    0,   8,           0,   1,   0x01, 0x12, 0,   3,
          0,    0,    0,    1,    0,   orientation, 0,   0,   0,    0,    0,   0};
}

Bytes IccChunkPayload(std::uint8_t number, std::uint8_t count, const Bytes& data) {
  // The explicit 12 keeps the closing NUL, where a view of the bare literal would stop.
  const std::string_view identifier("ICC_PROFILE\0", 12);
  Bytes payload(identifier.begin(), identifier.end());
  payload.push_back(number);
  payload.push_back(count);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

Bytes MpfPayload(const std::vector<MpfImage>& images, bool bigEndian) {
  ByteWriter writer(bigEndian);
  writer.Text(std::string_view("MPF\0", 4));
  TiffHeader(writer, bigEndian, 8);
  // Three entries: the entries' values start at 8 + 2 + 3 * 12 + 4 = 50.
  const auto count = static_cast<std::uint32_t>(images.size());
  writer.U16(3);
  // Each constant gives the bytes 30 31 30 30 in its own byte order.
  Entry(writer, {0xB000, 7, 4, bigEndian ? 0x30313030u : 0x30303130u});  // "0100"
  Entry(writer, {0xB001, 4, 1, count});
  // Sixteen bytes per image don't fit the four-byte value field, so it holds their offset; two
  // images make 32 bytes from 50.
  Entry(writer, {0xB002, 7, 16 * count, 50});
  writer.U32(0);
  for (std::size_t i = 0; i < images.size(); ++i) {
    writer.U32(i == 0 ? 0x20030000u : 0x00020000u);  // primary / preview attributes
    writer.U32(images[i].size);
    writer.U32(images[i].offset);
    writer.U16(0);
    writer.U16(0);
  }
  return writer.Take();
}

Bytes MultiPictureFile(const Bytes& beforeMpf, const Bytes& afterMpf, const Bytes& second,
                       bool bigEndian) {
  auto build = [&](std::uint32_t primarySize, std::uint32_t secondOffset) {
    JpegBuilder builder;
    builder.Raw(beforeMpf);
    builder.Segment(0xE2, MpfPayload({{primarySize, 0},
                                      {static_cast<std::uint32_t>(second.size()), secondOffset}},
                                     bigEndian));
    builder.Raw(afterMpf);
    return builder.Get();
  };
  // The index fields have fixed widths, so a build with zeros already has the final length, which
  // is also where the second image will start.
  const Bytes sized = build(0, 0);
  const auto primarySize = static_cast<std::uint32_t>(sized.size());
  const auto secondOffset =
      static_cast<std::uint32_t>(sized.size() - MpfHeaderAt(beforeMpf.size()));
  Bytes file = build(primarySize, secondOffset);
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

}  // namespace kavrel::testing
