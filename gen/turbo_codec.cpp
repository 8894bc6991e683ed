/*
 * Wraps TurboJPEG for encoding, reading an image's size and decoding, and adds a plain box filter
 * for resizing. Each codec call opens its own handle, checks its limits, and returns either a
 * result or an error text, so no codec state is shared between calls. Handles and output buffers
 * sit in unique_ptrs and are released on the early returns too. DecompressRgb can shrink coarsely
 * while decoding; ResizeBox then reaches an exact size.
 */
#include "gen/turbo_codec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace kavrel::gen {

namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Memory that TurboJPEG allocates has to go back through tjFree, not delete.
struct BufferFreer {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFreer>;

// The largest side we accept; far above any photo the generator makes, small enough that
// 3 * width * height never overflows an int.
constexpr int kMaxSide = 16384;

// With no default case, compilers can warn when a new enumerator is not handled; the return after
// the switch covers values outside the enum.
int ToTurboSubsampling(Subsampling subsampling) {
  switch (subsampling) {
    case Subsampling::k444:
      return TJSAMP_444;
    case Subsampling::k422:
      return TJSAMP_422;
    case Subsampling::k420:
      return TJSAMP_420;
  }
  return TJSAMP_420;
}

// A null handle asks for the error of a failed init call, when there is no instance yet. The
// message is copied into the string, so it outlives the handle.
std::string TurboError(void* handle, const char* step) {
  return std::string(step) + ": " + tjGetErrorStr2(handle);
}

}  // namespace

BytesResult CompressRgb(const RgbImage& image, int quality, Subsampling subsampling,
                        Coding coding) {
  // This check comes first so that the size product below works on positive, bounded sides: at
  // most 3 * 16384 * 16384 = 805306368.
  if (image.empty() || image.width > kMaxSide || image.height > kMaxSide) {
    return {{},
            "image size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " is out of range"};
  }
  if (image.pixels.size() != 3u * image.width * image.height) {
    return {{}, "pixel buffer does not match the image size"};
  }
  if (quality < 1 || quality > 100) {
    return {{}, "quality " + std::to_string(quality) + " is not in 1-100"};
  }
  Handle handle(tjInitCompress());
  if (!handle) return {{}, TurboError(nullptr, "tjInitCompress")};

  // A null pointer makes TurboJPEG allocate the output itself. The buffer gets its owner before
  // the status is looked at, so a failed call releases it as well.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int status = tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height,
                                 TJPF_RGB, &out, &outSize, ToTurboSubsampling(subsampling), quality,
                                 coding == Coding::kProgressive ? TJFLAG_PROGRESSIVE : 0);
  Buffer owned(out);
  if (status != 0) return {{}, TurboError(handle.get(), "tjCompress2")};
  return {std::vector<std::uint8_t>(out, out + outSize), {}};
}

SizeResult JpegImageSize(std::span<const std::uint8_t> jpeg) {
  Handle handle(tjInitDecompress());
  if (!handle) return {0, 0, TurboError(nullptr, "tjInitDecompress")};
  SizeResult size;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &size.width, &size.height,
                          &subsampling, &colourspace) != 0) {
    // Returns zeros instead of `size`, which the failed call may have partly filled.
    return {0, 0, TurboError(handle.get(), "tjDecompressHeader3")};
  }
  return size;
}

ImageResult DecompressRgb(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight) {
  Handle handle(tjInitDecompress());
  if (!handle) return {{}, TurboError(nullptr, "tjInitDecompress")};

  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                          &colourspace) != 0) {
    return {{}, TurboError(handle.get(), "tjDecompressHeader3")};
  }
  // Checked before the pixel buffer is allocated, because the header alone decides how big that
  // would be.
  if (width > kMaxSide || height > kMaxSide) return {{}, "JPEG image is too large to decode"};

  // The factors come largest first; keep the last one that still covers the minimum.
  int scaledWidth = width;
  int scaledHeight = height;
  if (minWidth > 0 || minHeight > 0) {
    int factorCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
    for (int i = 0; factors != nullptr && i < factorCount; ++i) {
      const int w = TJSCALED(width, factors[i]);
      const int h = TJSCALED(height, factors[i]);
      // Starting from full size, only a smaller area wins, so enlarging factors are passed over
      // and an image already below the minimum stays as it is. For 4000 x 3000 and a minimum of
      // 600 x 400, 1/8 gives 500 x 375 and fails, so 1/4 with 1000 x 750 is kept.
      if (w >= minWidth && h >= minHeight && w * h < scaledWidth * scaledHeight) {
        scaledWidth = w;
        scaledHeight = h;
      }
    }
  }

  RgbImage image{scaledWidth, scaledHeight,
                 std::vector<std::uint8_t>(3u * scaledWidth * scaledHeight)};
  if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), image.pixels.data(), scaledWidth, 0,
                    scaledHeight, TJPF_RGB, 0) != 0) {
    return {{}, TurboError(handle.get(), "tjDecompress2")};
  }
  return {std::move(image), {}};
}

// Expects `pixels` to match the image's size. An empty source gives a black picture of the target
// size.
RgbImage ResizeBox(const RgbImage& image, int width, int height) {
  RgbImage out{width, height,
               std::vector<std::uint8_t>(3u * std::max(width, 0) * std::max(height, 0))};
  if (image.empty() || width <= 0 || height <= 0) return out;
  for (int y = 0; y < height; ++y) {
    // Shrinking 5 rows to 2 averages rows 0-1 and 2-4, so the ranges meet without gap or overlap.
    // When enlarging, a range could be empty; top + 1 keeps one source row in it, which also keeps
    // `count` above zero. The 64-bit product avoids overflow.
    const int top = static_cast<int>(std::int64_t{y} * image.height / height);
    const int bottom =
        std::max(top + 1, static_cast<int>(std::int64_t{y + 1} * image.height / height));
    for (int x = 0; x < width; ++x) {
      const int left = static_cast<int>(std::int64_t{x} * image.width / width);
      const int right =
          std::max(left + 1, static_cast<int>(std::int64_t{x + 1} * image.width / width));
      std::uint32_t sum[3] = {0, 0, 0};
      for (int sy = top; sy < bottom; ++sy) {
        const std::uint8_t* row = image.pixels.data() + 3u * (std::size_t{1} * sy * image.width);
        for (int sx = left; sx < right; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += row[3 * sx + c];
        }
      }
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2, not 1.
      const std::uint32_t count = static_cast<std::uint32_t>((bottom - top) * (right - left));
      std::uint8_t* target = out.pixels.data() + 3u * (std::size_t{1} * y * width + x);
      for (int c = 0; c < 3; ++c)
        target[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace kavrel::gen
