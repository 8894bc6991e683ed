// Paints photo-like RGB pictures: a sky and a landscape with a sun, hills, a few soft shapes,
// a little texture and sensor-like noise. Everything follows from the seed, so the same seed
// paints the same picture on every machine (no floating-point library randomness is used).
#pragma once

#include <cstdint>

#include "gen/turbo_codec.h"

namespace kavrel::gen {

// `noise` is the amplitude of the per-pixel grain in levels of 255 (0: none). Sizes must be
// positive; the caller checks them.
RgbImage PaintScene(int width, int height, std::uint64_t seed, int noise);

}  // namespace kavrel::gen
