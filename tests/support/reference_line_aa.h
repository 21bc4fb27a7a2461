// The antialiased point and line in their plain form: one splat per step,
// each through the full point with its mode and bounds tests, every pixel
// weight through MixColours' own range test. The toolkit's line walk fixes
// the mode per line, keeps upright lines' rows in registers and skips those
// tests; it must draw exactly what these draw.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/raster.h"

namespace kelvane::testing {

namespace reference_detail {

template <std::int32_t Mode>
Colour BlendPoint(Colour pixel, Colour colour, std::int32_t w) {
  if constexpr (Mode == 0) return AddWithSpill(pixel, colour, w);
  if constexpr (Mode == 5) return MixColours(colour, pixel, w);
  if constexpr (Mode == 10) return MaxChannels(pixel, MixColours(colour, 0, w));
}

inline std::int32_t PixelWeight(std::int32_t weight, double columnFactor, double rowFactor) {
  return static_cast<std::int32_t>(static_cast<double>(weight) * (columnFactor * rowFactor));
}

template <std::int32_t Mode>
void Plot(double x, double y, std::int32_t ix, std::int32_t iy, Colour colour,
          std::int32_t weight, const Surface* surface) {
  const double px = (1.0 - x) + ix, py = (1.0 - y) + iy;
  const double qx = 1.0 - px, qy = 1.0 - py;
  const double col0 = 1.0 - qx * qx, col1 = 1.0 - px * px;
  const double row0 = 1.0 - qy * qy, row1 = 1.0 - py * py;
  std::uint32_t* p00 = PixelAddress(surface, ix, iy);
  std::uint32_t* p01 = PixelAddress(surface, ix, iy + 1);
  p00[0] = BlendPoint<Mode>(p00[0], colour, PixelWeight(weight, col0, row0));
  p00[1] = BlendPoint<Mode>(p00[1], colour, PixelWeight(weight, col1, row0));
  p01[0] = BlendPoint<Mode>(p01[0], colour, PixelWeight(weight, col0, row1));
  p01[1] = BlendPoint<Mode>(p01[1], colour, PixelWeight(weight, col1, row1));
}

inline bool Truncate(double x, std::int32_t* out) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  *out = static_cast<std::int32_t>(x);
  return true;
}

struct Point {
  double x, y;
};

inline bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// All four bounds included; a coordinate that is not a number fails.
inline bool Inside(double x, double y, double width, double height) {
  return x >= 0.0 && x <= width && y >= 0.0 && y <= height;
}

// The segment after clipping, or nothing when no part of it lies on the surface.
struct Segment {
  double x0, y0, x1, y1;
  bool drawn;
};

// Crossings of the infinite line with the border lines that lie on the border,
// in the order left, right, top, bottom. A corner that two borders both
// collect counts once, so the result holds the line's entry and exit points.
inline int CollectCrossings(double x0, double y0, double x1, double y1, double width, double height,
                     Point crossings[4]) {
  int count = 0;
  const auto collect = [&](Point p) {
    for (int i = 0; i < count; ++i)
      if (SamePoint(crossings[i], p)) return;
    crossings[count++] = p;
  };
  // Product before division, division before addition.
  if (x1 != x0) {
    const double yL = y0 + (y1 - y0) * (-x0) / (x1 - x0);
    if (yL >= 0.0 && yL <= height) collect({0.0, yL});
    const double yR = y0 + (y1 - y0) * (width - x0) / (x1 - x0);
    if (yR >= 0.0 && yR <= height) collect({width, yR});
  }
  if (y1 != y0) {
    const double xT = x0 + (x1 - x0) * (-y0) / (y1 - y0);
    if (xT >= 0.0 && xT <= width) collect({xT, 0.0});
    const double xB = x0 + (x1 - x0) * (height - y0) / (y1 - y0);
    if (xB >= 0.0 && xB <= width) collect({xB, height});
  }
  return count;
}

// Whether p, a point of the line, lies on the segment from a to b: its
// parameter along x (along y for a vertical segment) lies in 0 to 1.
inline bool OnSegment(Point p, Point a, Point b) {
  const double t = a.x != b.x ? (p.x - a.x) / (b.x - a.x) : (p.y - a.y) / (b.y - a.y);
  return t >= 0.0 && t <= 1.0;
}

inline Segment Clip(double x0, double y0, double x1, double y1, bool startInside, bool endInside,
             double width, double height) {
  Point crossings[4];
  const int count = CollectCrossings(x0, y0, x1, y1, width, height, crossings);
  if (count == 0) return {0, 0, 0, 0, false};

  // Rounding near a corner can leave a third crossing a hair from another;
  // the two farthest apart are then the entry and exit points.
  Point p = crossings[0], q = crossings[count > 1 ? 1 : 0];
  if (count > 2) {
    double best = -1.0;
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j) {
        const double ex = crossings[j].x - crossings[i].x, ey = crossings[j].y - crossings[i].y;
        if (ex * ex + ey * ey > best) {
          best = ex * ex + ey * ey;
          p = crossings[i];
          q = crossings[j];
        }
      }
  }

  // P lies between the end points when (x1 - P.x) / (P.x - x0) >= 0.
  const double ratio = x1 != x0 ? (x1 - p.x) / (p.x - x0) : (y1 - p.y) / (p.y - y0);
  const bool pBetween = ratio >= 0.0;
  const Point start{x0, y0}, end{x1, y1};

  if (!startInside && !endInside) {
    if (!pBetween) return {0, 0, 0, 0, false};
    return {p.x, p.y, q.x, q.y, true};
  }
  // One end inside. When that end is P itself the ratio's sign means nothing:
  // the part on the surface runs to Q if Q lies on the segment, else it is P alone.
  const Point inside = startInside ? start : end;
  const Point outside = startInside ? end : start;
  Point replacement;
  if (SamePoint(inside, p))
    replacement = OnSegment(q, inside, outside) ? q : p;
  else
    replacement = pBetween ? p : q;
  if (startInside) return {x0, y0, replacement.x, replacement.y, true};
  return {replacement.x, replacement.y, x1, y1, true};
}

}  // namespace reference_detail

inline void ReferencePointAA(double x, double y, std::int32_t mode, Colour colour,
                             std::int32_t weight, const Surface* surface) {
  using namespace reference_detail;
  if (mode != 0 && mode != 1 && mode != 5 && mode != 10) return;
  std::int32_t ix = 0, iy = 0;
  if (!Truncate(x, &ix) || !Truncate(y, &iy)) return;
  if (ix < 1 || static_cast<std::int64_t>(ix) > static_cast<std::int64_t>(surface->width) - 2 ||
      iy < 1 || static_cast<std::int64_t>(iy) > static_cast<std::int64_t>(surface->height) - 2)
    return;
  switch (mode) {
    case 0: return Plot<0>(x, y, ix, iy, colour, weight, surface);
    case 10: return Plot<10>(x, y, ix, iy, colour, weight, surface);
    default: return Plot<5>(x, y, ix, iy, colour, weight, surface);
  }
}

inline void ReferenceLineAA(double x0, double y0, double x1, double y1, std::int32_t mode,
                            Colour colour0, Colour colour1, std::int32_t weight,
                            const Surface* surface) {
  using namespace reference_detail;
  if (mode != 0 && mode != 1 && mode != 5 && mode != 10) return;
  const double width = surface->width, height = surface->height;
  const bool startInside = Inside(x0, y0, width, height);
  const bool endInside = Inside(x1, y1, width, height);
  if (!startInside || !endInside) {
    const Segment clipped = Clip(x0, y0, x1, y1, startInside, endInside, width, height);
    if (!clipped.drawn) return;
    x0 = clipped.x0;
    y0 = clipped.y0;
    x1 = clipped.x1;
    y1 = clipped.y1;
  }

  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) {
    ReferencePointAA(x0, y0, mode, colour0, weight, surface);
    return;
  }
  const bool oneColour = colour0 == colour1;
  Colour stepColour = colour0;
  // Each position is computed afresh from the start, (d * s) / length + start,
  // so no error accumulates along the line.
  for (double s = 0.0; s <= length; s += 1.0) {
    if (!oneColour)
      stepColour = MixColours(colour1, colour0, static_cast<std::int32_t>(s * 256.0 / length));
    ReferencePointAA(dx * s / length + x0, dy * s / length + y0, mode, stepColour, weight, surface);
  }
  // The last splat covers the fraction of a step left over after the last
  // whole one, in the last step's colour.
  const double rest = 1.0 - (length - std::floor(length));
  const double endWeight = (1.0 - rest * rest) * weight;
  ReferencePointAA(x1, y1, mode, stepColour, static_cast<std::int32_t>(endWeight), surface);
}

}  // namespace kelvane::testing
