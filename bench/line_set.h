// The lines every line benchmark draws, on a 640x480 surface: 256 lines of
// every length and direction. The mixed set has a quarter reaching off the
// surface and half graded; the inside set keeps every line two pixels from
// the border in one colour, so that every step of every line draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace kelvane::bench {

inline constexpr int kWidth = 640, kHeight = 480;

struct Line {
  double x0, y0, x1, y1;
  Colour c0, c1;
};

inline std::vector<Line> LineSet(bool inside) {
  std::vector<Line> lines;
  std::uint32_t state = 42;
  const auto next = [&](double span) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24) * span;
  };
  for (int i = 0; i < 256; ++i) {
    if (inside) {
      lines.push_back({2 + next(kWidth - 5), 2 + next(kHeight - 5), 2 + next(kWidth - 5),
                       2 + next(kHeight - 5), 0x00FF8040, 0x00FF8040});
      continue;
    }
    const double margin = i % 4 == 0 ? 200.0 : 0.0;  // a quarter reach off the surface
    const Colour c0 = 0x00FF8040, c1 = i % 2 ? c0 : 0x004080FF;
    lines.push_back({next(kWidth + 2 * margin) - margin, next(kHeight + 2 * margin) - margin,
                     next(kWidth + 2 * margin) - margin, next(kHeight + 2 * margin) - margin, c0, c1});
  }
  return lines;
}

// Pixels DrawLineAA touches for a line that lies on the surface away from the
// border: four for each of its floor(length) + 1 steps and its end splat.
inline std::int64_t SplatPixels(const Line& l) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  return 4 * (static_cast<std::int64_t>(std::floor(std::sqrt(dx * dx + dy * dy))) + 2);
}

}  // namespace kelvane::bench
