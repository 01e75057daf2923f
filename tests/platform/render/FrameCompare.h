// Tolerant frame comparison for renderer tests: a pixel differs when one of
// its channels is off by more than the tolerance, and a test allows a count
// of differing pixels, so a change of font hinting or rounding does not
// break it while a wrong shape, colour or place does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "platform/engine/render/Frame.h"
#include "platform/engine/render/Raster.h"

namespace gh::engine::render::testing {

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};

struct Difference {
  int differing = 0;
  int worst = 0;  // the largest channel difference seen
  int firstX = -1, firstY = -1;
};

inline std::ostream& operator<<(std::ostream& os, const Difference& d) {
  return os << d.differing << " pixels differ, worst channel by " << d.worst << ", first at (" << d.firstX << ", "
            << d.firstY << ")";
}

inline Difference compare(const Frame& frame, const std::function<Rgba8(int x, int y)>& expected, int tolerance) {
  Difference d;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = frame.pixel(x, y);
      const Rgba8 e = expected(x, y);
      const int diff = std::max({std::abs(p[0] - e.r), std::abs(p[1] - e.g), std::abs(p[2] - e.b), std::abs(p[3] - e.a)});
      d.worst = std::max(d.worst, diff);
      if (diff > tolerance) {
        if (d.differing++ == 0) d.firstX = x, d.firstY = y;
      }
    }
  return d;
}

inline Rgba8 at(const Frame& frame, int x, int y) {
  const uint8_t* p = frame.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The straight-alpha "over" mix onto an opaque pixel, computed apart from
// the renderer's integer form.
inline Rgba8 over(Rgba8 src, Rgba8 dst) {
  const double a = src.a / 255.0;
  auto mix = [&](uint8_t s, uint8_t d) { return static_cast<uint8_t>(std::lround(s * a + d * (1 - a))); };
  return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

// A frame of `width` x `height` cleared to `background`.
inline Frame blankFrame(int width, int height, Rgba8 background) {
  Frame f;
  f.resize(width, height);
  Raster(f).clear(background);
  return f;
}

}  // namespace gh::engine::render::testing
