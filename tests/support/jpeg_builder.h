// Builds JPEG byte sequences segment by segment, for fixtures that show one case each.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kavrel::testing {

using Bytes = std::vector<std::uint8_t>;

struct JfifFields {
  std::uint8_t major = 1;
  std::uint8_t minor = 1;
  std::uint8_t units = 1;
  std::uint16_t xDensity = 72;
  std::uint16_t yDensity = 72;
  std::uint8_t thumbnailWidth = 0;
  std::uint8_t thumbnailHeight = 0;
};

class JpegBuilder {
 public:
  JpegBuilder& Raw(std::initializer_list<std::uint8_t> bytes);
  JpegBuilder& Raw(const Bytes& bytes);
  JpegBuilder& StartOfImage() { return Raw({0xFF, 0xD8}); }
  JpegBuilder& EndOfImage() { return Raw({0xFF, 0xD9}); }
  // A marker segment: FF, marker, big-endian length (payload + 2), payload.
  JpegBuilder& Segment(std::uint8_t marker, const Bytes& payload);
  // A segment of `payloadSize` bytes of filler (a recognisable pattern).
  JpegBuilder& Segment(std::uint8_t marker, std::size_t payloadSize);
  // A JFIF APP0 segment with thumbnail pixels when the fields give a thumbnail size.
  JpegBuilder& App0Jfif(const JfifFields& fields = {});
  // Small but well-formed tables and scan header of a tiny greyscale image.
  JpegBuilder& Dqt() { return Segment(0xDB, QuantisationTable()); }
  JpegBuilder& Sof0() { return Segment(0xC0, Bytes{8, 0, 8, 0, 8, 1, 1, 0x11, 0}); }
  JpegBuilder& Dht() { return Segment(0xC4, HuffmanTable()); }
  JpegBuilder& Sos() { return Segment(0xDA, Bytes{1, 1, 0, 0, 63, 0}); }
  JpegBuilder& Comment(std::string_view text);
  // Entropy-coded bytes that hold no FF.
  JpegBuilder& ScanData(std::size_t size);

  std::size_t Size() const { return bytes_.size(); }
  const Bytes& Get() const { return bytes_; }

  static Bytes QuantisationTable();
  static Bytes HuffmanTable();

 private:
  Bytes bytes_;
};

// A typical cleanable file: SOI, JFIF APP0 (optionally with a thumbnail), an APP1 segment
// of `app1Size` bytes, a comment, then DQT, SOF0, DHT, SOS, scan data and EOI.
Bytes CameraLikeJpeg(std::size_t app1Size = 1000, JfifFields jfif = {});

// The same image already clean: SOI, 16-byte APP0, then the tables directly.
Bytes CleanJpeg();

// What cleaning must make of `source` whose JFIF APP0 segment stands at `app0Offset` and
// whose kept data starts at `keptFrom`: the normalised header, then the kept bytes.
Bytes ExpectedCleaned(const Bytes& source, std::size_t keptFrom, std::size_t app0Offset = 2);

}  // namespace kavrel::testing
