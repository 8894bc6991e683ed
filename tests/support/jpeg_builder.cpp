/*
 * Appends JPEG pieces to one growing byte vector, each call returning the builder so that calls
 * chain in file order. Marker segments go through Segment, which works out their length field,
 * while scan data and the bare start and end markers are appended as they are. Nothing checks the
 * order or completeness of the pieces, so the caller decides both. The free functions chain these
 * calls into whole sample images, and ExpectedCleaned assembles the matching result from a
 * source's bytes without the builder.
 */
#include "tests/support/jpeg_builder.h"

namespace kavrel::testing {

JpegBuilder& JpegBuilder::Raw(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

JpegBuilder& JpegBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

JpegBuilder& JpegBuilder::Segment(std::uint8_t marker, const Bytes& payload) {
  // The length counts its own two bytes but not the marker: 1000 payload bytes give 1002, written
  // as 03 EA. A payload may hold at most 65533 bytes for the sum to fit the field.
  const std::size_t length = payload.size() + 2;
  Raw({0xFF, marker, static_cast<std::uint8_t>(length >> 8),
       static_cast<std::uint8_t>(length & 0xFF)});
  return Raw(payload);
}

JpegBuilder& JpegBuilder::Segment(std::uint8_t marker, std::size_t payloadSize) {
  Bytes payload(payloadSize);
  // The remainder stays within 0 to 250, so the filler holds no FF that could look like a marker.
  for (std::size_t i = 0; i < payloadSize; ++i) payload[i] = static_cast<std::uint8_t>(i % 251);
  return Segment(marker, payload);
}

JpegBuilder& JpegBuilder::App0Jfif(const JfifFields& fields) {
  Bytes payload = {'J',
                   'F',
                   'I',
                   'F',
                   0,
                   fields.major,
                   fields.minor,
                   fields.units,
                   static_cast<std::uint8_t>(fields.xDensity >> 8),
                   static_cast<std::uint8_t>(fields.xDensity & 0xFF),
                   static_cast<std::uint8_t>(fields.yDensity >> 8),
                   static_cast<std::uint8_t>(fields.yDensity & 0xFF),
                   fields.thumbnailWidth,
                   fields.thumbnailHeight};
  // Three bytes per pixel, so a zero width or height adds none. A 2 by 2 thumbnail takes 12.
  const std::size_t pixels = 3u * fields.thumbnailWidth * fields.thumbnailHeight;
  for (std::size_t i = 0; i < pixels; ++i) payload.push_back(static_cast<std::uint8_t>(i * 7));
  return Segment(0xE0, payload);
}

JpegBuilder& JpegBuilder::Comment(std::string_view text) {
  return Segment(0xFE, Bytes(text.begin(), text.end()));
}

JpegBuilder& JpegBuilder::ScanData(std::size_t size) {
  // Values run from 1 to 200 and repeat, so no byte needs the stuffing that an FF in scan data
  // would.
  for (std::size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(1 + i % 200));
  return *this;
}

Bytes JpegBuilder::QuantisationTable() {
  // The leading 0 means 8-bit values for table 0. The 64 values that follow run from 1 to 64, so
  // no divisor is zero.
  Bytes table = {0};
  for (int i = 0; i < 64; ++i) table.push_back(static_cast<std::uint8_t>(1 + i));
  return table;
}

Bytes JpegBuilder::HuffmanTable() {
  Bytes table = {0x00, 1};  // DC table 0 with one code of length 1
  // One byte of class and number plus 16 counts of codes by length make 17. The single symbol
  // follows them.
  table.resize(17, 0);
  table.push_back(0);
  return table;
}

namespace {

// The tables, scan header, scan data and end of a tiny image.
Bytes WithImage(JpegBuilder& builder) {
  return builder.Dqt().Sof0().Dht().Sos().ScanData(300).EndOfImage().Get();
}

}  // namespace

Bytes CameraLikeJpeg(std::size_t app1Size, JfifFields jfif) {
  JpegBuilder builder;
  builder.StartOfImage().App0Jfif(jfif).Segment(0xE1, app1Size).Comment("made by a camera");
  return WithImage(builder);
}

Bytes CleanJpeg() {
  JpegBuilder builder;
  builder.StartOfImage().App0Jfif();
  return WithImage(builder);
}

Bytes ExpectedCleaned(const Bytes& source, std::size_t keptFrom, std::size_t app0Offset) {
  Bytes cleaned = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  // Skips the marker and length, then takes 12 bytes: the identifier (5), version (2), units (1)
  // and densities (4). The two zeros pushed after them replace the thumbnail size, giving 14 bytes
  // and the length 0x10. The source must hold all 12.
  const auto fields = source.begin() + static_cast<std::ptrdiff_t>(app0Offset + 4);
  cleaned.insert(cleaned.end(), fields, fields + 12);
  cleaned.push_back(0);
  cleaned.push_back(0);
  cleaned.insert(cleaned.end(), source.begin() + static_cast<std::ptrdiff_t>(keptFrom),
                 source.end());
  return cleaned;
}

}  // namespace kavrel::testing
