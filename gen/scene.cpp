/*
 * Paints a synthetic landscape pixel by pixel from a seed. A sequential generator first fixes the
 * palette, skyline, sun and shapes. Each pixel is then sky or ground, overlaid with the shapes,
 * darkened towards the corners and given grain. Clouds, ground texture and grain come from hashed
 * coordinates instead of the generator, so they need no stored state. Colours stay in floating
 * point and may leave the 0-255 range until the last step rounds and clamps them.
 */
#include "gen/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kavrel::gen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// SplitMix64: small, fast and the same everywhere.
std::uint64_t Mix(std::uint64_t value) {
  // Unsigned overflow wraps here and in the multiplications below, and the hash depends on that.
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Every draw advances the one state, so adding, removing or reordering a draw changes all values
// drawn after it and thus the picture for a given seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Uniform in [low, high).
  double Uniform(double low, double high) {
    state_ = Mix(state_);
    // The shift keeps 53 bits, as many as a double holds exactly, and 2^-53 scales them into [0,
    // 1).
    return low + (high - low) * static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// A value in [-1, 1] for one lattice point.
double LatticeValue(std::uint64_t seed, std::int64_t x, std::int64_t y) {
  // The inner hash scatters the point before the seed is mixed in, so neighbouring points give
  // unrelated values.
  const std::uint64_t h = Mix(seed ^ Mix(static_cast<std::uint64_t>(x) * 0x632BE59BD9B4E019ull +
                                         static_cast<std::uint64_t>(y)));
  // 53 bits times 2^-52 lie in [0, 2), so subtracting 1 centres them on zero.
  return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// Smoothly interpolated lattice noise in [-1, 1]: soft blotches for clouds and ground texture.
double ValueNoise(std::uint64_t seed, double x, double y) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = x - fx;
  const double ty = y - fy;
  // These weights are flat at 0 and 1, which hides the lattice lines that straight blending would
  // show. A tx of 0.25 gives about 0.16.
  const double sx = tx * tx * (3 - 2 * tx);
  const double sy = ty * ty * (3 - 2 * ty);
  const double top = LatticeValue(seed, ix, iy) * (1 - sx) + LatticeValue(seed, ix + 1, iy) * sx;
  const double bottom =
      LatticeValue(seed, ix, iy + 1) * (1 - sx) + LatticeValue(seed, ix + 1, iy + 1) * sx;
  return top * (1 - sy) + bottom * sy;
}

struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
};

Colour Lerp(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(const Colour& c, double factor) { return {c.r * factor, c.g * factor, c.b * factor}; }

// Rises from 0 at edge0 to 1 at edge1 and is flat outside. The edges must differ, or the division
// is by zero.
double Smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A light of a given mood: the sky, the land and the sun are tinted together.
struct Palette {
  Colour skyTop, skyHorizon, cloud, landFar, landNear, sun;
};

Palette PickPalette(Random& random) {
  static constexpr std::array<Palette, 4> kMoods = {{
      // Evening at the sea.
      {{40, 60, 130},
       {250, 170, 110},
       {255, 215, 190},
       {70, 80, 120},
       {30, 50, 80},
       {255, 230, 160}},
      // A clear day in the hills.
      {{60, 120, 210},
       {180, 215, 240},
       {250, 250, 255},
       {90, 130, 80},
       {50, 100, 40},
       {255, 255, 235}},
      // Dusk over a town.
      {{20, 25, 60}, {120, 90, 140}, {150, 130, 170}, {60, 55, 70}, {35, 30, 40}, {255, 200, 120}},
      // An overcast autumn day.
      {{140, 150, 160},
       {200, 200, 195},
       {230, 230, 228},
       {140, 110, 70},
       {100, 70, 40},
       {250, 245, 230}},
  }};
  // Truncation turns the draw into an index from 0 to 3, and the modulo keeps it within the array.
  Palette palette = kMoods[static_cast<std::size_t>(random.Uniform(0, 4)) % kMoods.size()];
  // Shift the whole mood a little so no two seeds look alike.
  const double warm = random.Uniform(-18, 18);
  const double bright = random.Uniform(0.9, 1.1);
  // A positive shift adds red and removes blue. The sun is not in the list and keeps its mood's
  // colour.
  for (Colour* c : {&palette.skyTop, &palette.skyHorizon, &palette.cloud, &palette.landFar,
                    &palette.landNear}) {
    *c = Scale({c->r + warm, c->g, c->b - warm}, bright);
  }
  return palette;
}

struct Shape {
  double centreU, centreV;  // in picture units: u runs 0-1 across, v 0-1 down
  double radiusU, radiusV;
  bool box;  // a soft-edged rectangle (a house, a boat) rather than an ellipse (a bush)
  Colour colour;
  double softness;
};

}  // namespace

// Both sides must be at least 1, because they are used as divisors; EncodePhoto checks this before
// calling.
RgbImage PaintScene(int width, int height, std::uint64_t seed, int noise) {
  Random random(seed);
  const Palette palette = PickPalette(random);
  // Separate seeds keep clouds, texture and grain from repeating one another's pattern.
  const std::uint64_t cloudSeed = Mix(seed + 1);
  const std::uint64_t textureSeed = Mix(seed + 2);
  const std::uint64_t grainSeed = Mix(seed + 3);

  // The horizon: a base height with two swells of hills on it.
  const double horizon = random.Uniform(0.45, 0.62);
  const double hillA = random.Uniform(0.02, 0.08);
  const double hillFreqA = random.Uniform(0.7, 2.0);
  const double hillPhaseA = random.Uniform(0, kTwoPi);
  const double hillB = random.Uniform(0.005, 0.03);
  const double hillFreqB = random.Uniform(3.0, 9.0);
  const double hillPhaseB = random.Uniform(0, kTwoPi);

  const double sunU = random.Uniform(0.15, 0.85);
  // A fraction of the horizon height places the sun above the base line. A hill can still cover
  // it, as the sun is painted only in the sky branch.
  const double sunV = horizon * random.Uniform(0.35, 0.85);
  const double sunRadius = random.Uniform(0.025, 0.05);
  const double cloudCover = random.Uniform(0.0, 0.45);

  const double rippleFreq = random.Uniform(20, 60);
  const double ripplePhase = random.Uniform(0, kTwoPi);

  // Truncation gives 4 to 8 shapes.
  std::vector<Shape> shapes(static_cast<std::size_t>(random.Uniform(4, 9)));
  for (Shape& shape : shapes) {
    shape.centreU = random.Uniform(0.05, 0.95);
    shape.centreV = random.Uniform(horizon - 0.05, 0.95);
    shape.radiusU = random.Uniform(0.02, 0.09);
    shape.radiusV = random.Uniform(0.02, 0.12);
    shape.box = random.Uniform(0, 1) < 0.5;
    const double shade = random.Uniform(0.3, 1.1);
    shape.colour = Lerp(palette.landNear,
                        {random.Uniform(40, 230), random.Uniform(40, 200), random.Uniform(30, 180)},
                        random.Uniform(0.3, 0.8));
    shape.colour = Scale(shape.colour, shade);
    shape.softness = random.Uniform(0.004, 0.02);
  }

  // Multiplying horizontal distances by this measures them in picture heights, which keeps the sun
  // round and the noise blotches from stretching in wide pictures.
  const double aspect = static_cast<double>(width) / height;
  // The skyline depends on the column only.
  std::vector<double> skyline(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double u = (x + 0.5) / width;
    skyline[x] = horizon + hillA * std::sin(kTwoPi * hillFreqA * u + hillPhaseA) +
                 hillB * std::sin(kTwoPi * hillFreqB * u + hillPhaseB);
  }

  RgbImage image{width, height, std::vector<std::uint8_t>(3u * width * height)};
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < height; ++y) {
    // Samples at pixel centres: a height of 4 gives 0.125, 0.375, 0.625 and 0.875.
    const double v = (y + 0.5) / height;
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width;
      const double ground = skyline[x];
      Colour c;
      if (v < ground) {
        // The exponent below 1 brings the horizon colour in early: halfway up the sky the blend is
        // already about 0.57.
        c = Lerp(palette.skyTop, palette.skyHorizon, std::pow(v / ground, 0.8));
        const double clouds = 0.65 * ValueNoise(cloudSeed, u * 5 * aspect, v * 9) +
                              0.35 * ValueNoise(cloudSeed, u * 13 * aspect, v * 23);
        // More cover lowers the noise level at which cloud begins, from 0.45 down to 0. Even full
        // cloud lets a fifth of the sky colour through.
        c = Lerp(c, palette.cloud, Smoothstep(0.45 - cloudCover, 0.9, clouds) * 0.8);
        const double du = (u - sunU) * aspect;
        const double dv = v - sunV;
        const double distance = std::sqrt(du * du + dv * dv);
        const double disc = 1 - Smoothstep(sunRadius * 0.9, sunRadius * 1.1, distance);
        // A bell curve with a spread of 0.1 picture heights, at which distance the glow has fallen
        // to about 0.61.
        const double glow = std::exp(-distance * distance / (2 * 0.02 * 0.02 * 25));
        c = Lerp(c, palette.sun, std::clamp(disc + 0.35 * glow, 0.0, 1.0));
      } else {
        const double depth = (v - ground) / (1 - ground + 1e-9);
        c = Lerp(palette.landFar, palette.landNear, std::sqrt(depth));
        // Squaring the depth packs the bands closer together towards the bottom edge.
        const double ripple =
            0.05 * std::sin(kTwoPi * rippleFreq * (depth * depth + 0.03 * u) + ripplePhase);
        const double texture = 0.08 * ValueNoise(textureSeed, u * 60 * aspect, v * 60) +
                               0.05 * ValueNoise(textureSeed, u * 180 * aspect, v * 180);
        // Ripple and texture together change the brightness by at most 18 percent either way.
        c = Scale(c, 1 + ripple + texture);
      }
      for (const Shape& shape : shapes) {
        const double du = (u - shape.centreU) / shape.radiusU;
        const double dv = (v - shape.centreV) / shape.radiusV;
        // Cover is already zero from a reach of 1 on, so this skip saves work without changing a
        // pixel.
        if (std::abs(du) > 1.5 || std::abs(dv) > 1.5) continue;
        const double reach =
            shape.box ? std::max(std::abs(du), std::abs(dv)) : std::sqrt(du * du + dv * dv);
        // Softness sets where the edge starts to fade: 0.004 starts at 0.92 of the radius, 0.02 at
        // 0.6.
        const double cover = 1 - Smoothstep(1 - shape.softness * 20, 1, reach);
        // Light from the top left shades each shape.
        const double light = 1.1 - 0.25 * (du + dv);
        // Shapes are blended in list order, so a later one covers an earlier one where they
        // overlap.
        c = Lerp(c, Scale(shape.colour, light), cover);
      }
      const double du = u - 0.5;
      const double dv = v - 0.5;
      // The darkening grows with the squared distance from the centre and reaches a factor of
      // about 0.78 in the corners.
      c = Scale(c, 1 - 0.45 * (du * du + dv * dv));
      // Whole pixel coordinates give each pixel its own value without smoothing. A noise of 4
      // moves green by up to 3.6 levels, red by 4 and blue by 4.4.
      const double grain = noise * LatticeValue(grainSeed, x, y);
      const double channel[3] = {c.r + grain, c.g + grain * 0.9, c.b + grain * 1.1};
      // Clamping has to come before the narrowing cast, or a value of 260 would wrap round to 4.
      for (double value : channel) {
        *out++ = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      }
    }
  }
  return image;
}

}  // namespace kavrel::gen
