// Real JPEG photos for the preview's tests, made by the project's photo generator.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gen/photo_generator.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {

// A photo-like baseline (or progressive) JPEG of width x height pixels.
inline std::vector<std::uint8_t> PhotoBytes(int width, int height,
                                            gen::Coding coding = gen::Coding::kBaseline) {
  const gen::BytesResult photo =
      gen::EncodePhoto({.width = width, .height = height, .quality = 80, .coding = coding});
  EXPECT_TRUE(photo.ok()) << photo.error;
  return photo.bytes;
}

// A JPEG of one colour all over, or of two colours side by side (left and right halves).
inline std::vector<std::uint8_t> ColourBytes(int width, int height, std::uint32_t left,
                                             std::uint32_t right,
                                             gen::Coding coding = gen::Coding::kBaseline) {
  gen::RgbImage image{width, height, std::vector<std::uint8_t>(3u * width * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = x < width / 2 ? left : right;
      std::uint8_t* pixel = image.pixels.data() + 3u * (std::size_t{1} * y * width + x);
      pixel[0] = static_cast<std::uint8_t>(colour >> 16);
      pixel[1] = static_cast<std::uint8_t>(colour >> 8);
      pixel[2] = static_cast<std::uint8_t>(colour);
    }
  }
  const gen::BytesResult jpeg = gen::CompressRgb(image, 95, gen::Subsampling::k444, coding);
  EXPECT_TRUE(jpeg.ok()) << jpeg.error;
  return jpeg.bytes;
}

// Writes `bytes` as `name` into `folder`; its full path.
inline QString WriteInto(const TempFolder& folder, const std::string& name,
                         const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder / name;
  WriteFile(path, bytes);
  return QString::fromStdString(path);
}

}  // namespace kavrel::testing
