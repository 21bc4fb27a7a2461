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

// The clip, written from the definition of the line on its own (none of it
// is the toolkit's): steps 1 to 7 in their order, over all four border
// lines at once. Where the definition leaves the choice open, the toolkit's
// choice is stated here in its own terms: a corner that two border lines
// both give counts once; when rounding near a corner leaves more than two
// crossings, the two farthest apart are the entry and the exit; and an end
// point inside that is P itself keeps the part of the segment on the
// surface, which runs to Q when Q lies between the end points and is the
// point alone otherwise.
struct Point {
  double x, y;
};

inline bool OnSurface(Point p, double width, double height) {
  return 0.0 <= p.x && p.x <= width && 0.0 <= p.y && p.y <= height;
}

// Whether b lies within the span of a and c along x (along y when a and c
// share their x).
inline bool Within(Point b, Point a, Point c) {
  const double at = a.x != c.x ? b.x : b.y, from = a.x != c.x ? a.x : a.y, to = a.x != c.x ? c.x : c.y;
  return from <= to ? from <= at && at <= to : to <= at && at <= from;
}

// Moves the end points that lie off the surface onto its border; false when
// no part of the line is drawn.
inline bool Clip(Point& start, Point& end, double width, double height) {
  // 1, 2: both end points inside need no clip.
  const bool startIn = OnSurface(start, width, height), endIn = OnSurface(end, width, height);
  if (startIn && endIn) return true;

  // 3: the crossings with the left, right, top and bottom border lines; one
  // parallel to the line has none.
  const double dx = end.x - start.x, dy = end.y - start.y;
  struct Crossing {
    bool exists;
    Point at;
  };
  const Crossing border[4] = {
      {end.x != start.x, {0.0, start.y + dy * (-start.x) / dx}},
      {end.x != start.x, {width, start.y + dy * (width - start.x) / dx}},
      {end.y != start.y, {start.x + dx * (-start.y) / dy, 0.0}},
      {end.y != start.y, {start.x + dx * (height - start.y) / dy, height}},
  };

  // 4: those on the border itself, ends included, in that order, each
  // point once.
  Point found[4];
  int n = 0;
  for (const Crossing& c : border) {
    if (!c.exists || !OnSurface(c.at, width, height)) continue;
    bool again = false;
    for (int i = 0; i < n; ++i) again = again || (found[i].x == c.at.x && found[i].y == c.at.y);
    if (!again) found[n++] = c.at;
  }

  // 5: none, and the line misses the surface.
  if (n == 0) return false;
  int first = 0, second = n > 1 ? 1 : 0;
  double widest = -1.0;
  for (int i = 0; n > 2 && i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double ex = found[j].x - found[i].x, ey = found[j].y - found[i].y;
      const double apart = ex * ex + ey * ey;
      if (apart > widest) {
        widest = apart;
        first = i;
        second = j;
      }
    }
  const Point P = found[first], Q = found[second];

  // 6: P lies between the end points when the ratio is zero or positive.
  const double r = end.x != start.x ? (end.x - P.x) / (P.x - start.x) : (end.y - P.y) / (P.y - start.y);
  const bool between = r >= 0.0;

  // 7: the replacements.
  if (!startIn && !endIn) {
    if (!between) return false;
    start = P;
    end = Q;
    return true;
  }
  Point& outside = startIn ? end : start;
  const Point inside = startIn ? start : end;
  if (inside.x == P.x && inside.y == P.y)
    outside = Within(Q, inside, outside) ? Q : P;
  else
    outside = between ? P : Q;
  return true;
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
  Point start{x0, y0}, end{x1, y1};
  if (!Clip(start, end, surface->width, surface->height)) return;
  x0 = start.x;
  y0 = start.y;
  x1 = end.x;
  y1 = end.y;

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
