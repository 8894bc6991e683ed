// Pixels in, JPEG out and back, through libjpeg-turbo's TurboJPEG API.
//
// Everything the generator encodes or decodes goes through these two calls, so the rest of
// it never sees a TurboJPEG handle or buffer. Failures come back as an error text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavrel::gen {

// Packed 8-bit RGB, rows top to bottom, no padding: 3 * width * height bytes.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels{};
  bool empty() const { return width <= 0 || height <= 0; }
};

struct BytesResult {
  std::vector<std::uint8_t> bytes{};
  std::string error{};  // empty on success
  bool ok() const { return error.empty(); }
};

struct ImageResult {
  RgbImage image{};
  std::string error{};  // empty on success
  bool ok() const { return error.empty(); }
};

// How the colour planes are sampled relative to the brightness plane.
enum class Subsampling { k444, k422, k420 };

// How the scans are laid out: one scan of the whole image, or a progressive series of scans
// that refine it.
enum class Coding { kBaseline, kProgressive };

// Encodes `image` as a JFIF JPEG (quality 1-100), baseline unless asked otherwise. TurboJPEG
// writes SOI, a 16-byte JFIF APP0, the quantisation tables, the frame, the Huffman tables
// and the scan (or scans).
BytesResult CompressRgb(const RgbImage& image, int quality, Subsampling subsampling,
                        Coding coding = Coding::kBaseline);

struct SizeResult {
  int width = 0;
  int height = 0;
  std::string error{};  // empty on success
  bool ok() const { return error.empty(); }
};

// The image size that `jpeg`'s frame header gives, without decoding the image.
SizeResult JpegImageSize(std::span<const std::uint8_t> jpeg);

// Decodes `jpeg` to RGB. With a minimum size, the decoder's own downscaling (1/2, 1/4, 1/8,
// ...) picks the smallest image that still covers minWidth x minHeight, which makes
// thumbnails of big photos cheap.
ImageResult DecompressRgb(std::span<const std::uint8_t> jpeg, int minWidth = 0, int minHeight = 0);

// Scales `image` to exactly width x height by averaging the source pixels under each target
// pixel (box filter); the aspect ratio follows the target.
RgbImage ResizeBox(const RgbImage& image, int width, int height);

}  // namespace kavrel::gen
