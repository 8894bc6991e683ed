// JPEG pictures for the preview, decoded by libjpeg-turbo (its TurboJPEG API).
//
// A big photo shown in a small window is decoded straight at a reduced size: the decoder
// scales in the DCT domain (1/2, 1/4, 1/8 and the steps between), which skips most of the
// work of a full decode. The picture is recognised by its content, whatever the file's name.
//
//   const JpegHeader header = ReadJpegHeader(bytes);
//   const DecodedPicture picture = DecodeJpeg(bytes, CoveringScale(header.size, area));
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <span>

namespace kavrel {

struct JpegHeader {
  bool ok = false;  // the frame header could be read
  QSize size;       // the picture's true size in pixels
};

// Reads the header up to the frame, without decoding the picture.
JpegHeader ReadJpegHeader(std::span<const std::uint8_t> data);

// A scale the decoder can apply while it decodes: num / denom.
struct ScaleFactor {
  int num = 1;
  int denom = 1;
  friend bool operator==(const ScaleFactor&, const ScaleFactor&) = default;
};

inline constexpr ScaleFactor kFullSize{1, 1};

// The size a picture of `size` has when decoded at `scale` (each side rounded up).
QSize ScaledSize(QSize size, ScaleFactor scale);

// The smallest scale, at most full size, at which a picture of `size` still covers `area`
// in both directions; full size when not even full size covers it.
ScaleFactor CoveringScale(QSize size, QSize area);

struct DecodedPicture {
  QImage image;           // the decoded picture at the scale asked for; null when none
  bool complete = false;  // the whole picture decoded without a fault in its data
};

// Decodes `data` at `scale` into an RGB image. Where the data ends early or breaks off,
// what was decoded is kept and the rest of the picture is mid-grey. A null image when the
// header cannot be read or the picture is too big to hold.
DecodedPicture DecodeJpeg(std::span<const std::uint8_t> data, ScaleFactor scale);

}  // namespace kavrel
