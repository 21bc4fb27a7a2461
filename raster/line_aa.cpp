#include <algorithm>
#include <cmath>

#include "line_walk.h"
#include "point_splat.h"
#include "raster/raster.h"
#include "raster/truncate.h"

namespace kelvane {
namespace {

struct Point {
  double x, y;
};

bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// All four bounds included; a coordinate that is not a number fails.
bool Inside(double x, double y, double width, double height) {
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
int CollectCrossings(double x0, double y0, double x1, double y1, double width, double height,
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
bool OnSegment(Point p, Point a, Point b) {
  const double t = a.x != b.x ? (p.x - a.x) / (b.x - a.x) : (p.y - a.y) / (b.y - a.y);
  return t >= 0.0 && t <= 1.0;
}

Segment Clip(double x0, double y0, double x1, double y1, bool startInside, bool endInside,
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

template <std::int32_t Mode, bool InScale, bool Wide, bool WholeColumn>
void UprightWalk(double y0, double dy, double length, std::int32_t ix, splat::AxisFactors column,
                 Colour colour, std::int32_t weight, const Surface* surface) {
  using namespace line_walk;
  UprightBlender<Mode, InScale, WholeColumn> blender{ix, colour, dy > 0.0};
  blender.wide = Wide;
  Block block;
  for (double s0 = 0.0; s0 <= length; s0 += kBlock) {
    const int count = BlockSteps(s0, length);
    FillUprightSteps<Wide>(s0, count, y0, dy, length, column, weight, &block);
    blender.Blend(block, count, surface);
  }
}

// Whether the steps of an upright or level line land on whole pixels: the
// start and the difference along the line are whole, the difference at most
// 2^26 and the length exactly its size. Then every d * s is exact and so is
// its quotient by the length, so step s lies at start + s or start - s, a
// whole position, without a division.
bool WholeSteps(double start, double d, double length) {
  const double size = std::fabs(d);
  return start == std::floor(start) && d == std::floor(d) && size <= 67108864.0 && length == size;
}

// Mode 5 within the scale over a run of steps on whole positions. Along the
// line the factors are 1 and 0, so each step gives its own pixel (and the one
// beside it across the line) a constant weight and the next one along weight
// 0. In either direction every pixel of the accepted steps so ends as
// MixColours (colour, pixel, w) with its own constant w, the mix of weight 0
// only setting the top byte, and the pixel just past the last accepted step
// as pixel | 0xFF000000: exactly what the blends in the walk's order leave.
inline void MixRun(std::uint32_t* pixel, std::ptrdiff_t stride, std::int64_t count, Colour colour,
                   std::int32_t w) {
  const auto wu = static_cast<std::uint32_t>(w);
  if (wu == 256u) {
    const Colour solid = colour | 0xFF000000u;
    for (std::int64_t i = 0; i < count; ++i, pixel += stride) *pixel = solid;
  } else if (wu == 0u) {
    for (std::int64_t i = 0; i < count; ++i, pixel += stride) *pixel |= 0xFF000000u;
  } else {
    for (std::int64_t i = 0; i < count; ++i, pixel += stride)
      *pixel = blend_detail::MixInScale(colour, *pixel, wu);
  }
}

// An upright line of whole steps: column ix, rows first .. last accepted.
void WholeUprightRun(std::int32_t ix, splat::AxisFactors column, std::int64_t first, std::int64_t last,
                     Colour colour, std::int32_t weight, const Surface* surface) {
  std::uint32_t* top = PixelAddress(surface, ix, static_cast<std::int32_t>(first));
  const std::int64_t rows = last - first + 1;
  const std::ptrdiff_t pitch = surface->pitch;
  MixRun(top, pitch, rows, colour, splat::PixelWeight(weight, column.first, 1.0));
  MixRun(top + 1, pitch, rows, colour, splat::PixelWeight(weight, column.second, 1.0));
  std::uint32_t* after = top + pitch * rows;
  after[0] |= 0xFF000000u;
  after[1] |= 0xFF000000u;
}

// A level line of whole steps: row iy, columns first .. last accepted.
void WholeLevelRun(std::int32_t iy, splat::AxisFactors row, std::int64_t first, std::int64_t last,
                   Colour colour, std::int32_t weight, const Surface* surface) {
  const std::int64_t columns = last - first + 1;
  std::uint32_t* upper = PixelAddress(surface, static_cast<std::int32_t>(first), iy);
  std::uint32_t* lower = upper + surface->pitch;
  MixRun(upper, 1, columns, colour, splat::PixelWeight(weight, 1.0, row.first));
  MixRun(lower, 1, columns, colour, splat::PixelWeight(weight, 1.0, row.second));
  upper[columns] |= 0xFF000000u;
  lower[columns] |= 0xFF000000u;
}

// Upright and level lines of one colour in mode 5 within the scale whose
// steps land on whole pixels (the clamped ends of a loud frame, the rows of a
// silent one): drawn as runs, false for any other line.
bool WholeRun(double x0, double y0, double x1, double y1, double length, Colour colour,
              std::int32_t weight, const Surface* surface) {
  const double dx = x1 - x0, dy = y1 - y0;
  std::int32_t ix = 0, iy = 0;
  if (dx == 0.0 && WholeSteps(y0, dy, length)) {
    // Row 1 always passes: the surface has at least three rows.
    if (!splat::Accepts(x0, 1.0, surface, &ix, &iy)) return true;
    const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(y0, y1)));
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(surface->height) - 2,
                                                     static_cast<std::int64_t>(std::max(y0, y1)));
    if (first <= last) WholeUprightRun(ix, splat::Factors(x0, ix), first, last, colour, weight, surface);
    return true;
  }
  if (dy == 0.0 && WholeSteps(x0, dx, length)) {
    // Column 1 always passes: the surface has at least three columns.
    if (!splat::Accepts(1.0, y0, surface, &ix, &iy)) return true;
    const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(x0, x1)));
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(surface->width) - 2,
                                                     static_cast<std::int64_t>(std::max(x0, x1)));
    if (first <= last) WholeLevelRun(iy, splat::Factors(y0, iy), first, last, colour, weight, surface);
    return true;
  }
  return false;
}

// The walk of a line whose end points lie within the surface's rectangle, the
// mode fixed for the whole line. Each position is computed afresh from the
// start, (d * s) / length + start, so no error accumulates along the line.
template <std::int32_t Mode, bool InScale, bool Wide>
void Walk(double x0, double y0, double x1, double y1, Colour colour0, Colour colour1,
          std::int32_t weight, const Surface* surface) {
  using namespace line_walk;
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) {
    splat::PlotAt<Mode, InScale>(x0, y0, colour0, weight, surface);
    return;
  }
  Colour stepColour = colour0;
  std::int32_t ix = 0, iy = 0;
  bool drawn = false;
  if constexpr (Mode == 5 && InScale) {
    if (colour0 == colour1) drawn = WholeRun(x0, y0, x1, y1, length, colour0, weight, surface);
  }
  if (drawn) {
  } else if (dx == 0.0 && colour0 == colour1) {
    // The column test of every step is this one (row 1 always passes, since
    // the surface has at least three rows).
    if (splat::Accepts(x0, 1.0, surface, &ix, &iy)) {
      const splat::AxisFactors column = splat::Factors(x0, ix);
      if (column.second == 0.0)
        UprightWalk<Mode, InScale, Wide, true>(y0, dy, length, ix, column, colour0, weight, surface);
      else
        UprightWalk<Mode, InScale, Wide, false>(y0, dy, length, ix, column, colour0, weight, surface);
    }
  } else {
    const bool alongRows = std::fabs(dx) > std::fabs(dy);
    Block block;
    for (double s0 = 0.0; s0 <= length; s0 += kBlock) {
      const int count = BlockSteps(s0, length);
      FillSteps<Wide>(s0, count, x0, y0, dx, dy, length, weight, &block);
      if (colour0 == colour1) {
        BlendBlock<Mode, InScale, true>(block, count, colour0, colour1, alongRows, surface);
      } else {
        FillGradientSteps<Wide>(s0, count, length, &block);
        stepColour = MixColours(colour1, colour0, block.gradient[count - 1]);
        BlendBlock<Mode, InScale, false>(block, count, colour0, colour1, alongRows, surface);
      }
    }
  }
  // The last splat covers the fraction of a step left over after the last
  // whole one, in the last step's colour.
  const double rest = 1.0 - (length - std::floor(length));
  const double endWeight = (1.0 - rest * rest) * weight;
  splat::PlotAt<Mode, InScale>(x1, y1, stepColour, static_cast<std::int32_t>(endWeight), surface);
}

template <std::int32_t Mode>
void WalkInMode(double x0, double y0, double x1, double y1, Colour colour0, Colour colour1,
                std::int32_t weight, const Surface* surface) {
  const bool inScale = splat::InScaleWeight(weight), wide = line_walk::WideLanes();
  if (inScale && wide) return Walk<Mode, true, true>(x0, y0, x1, y1, colour0, colour1, weight, surface);
  if (inScale) return Walk<Mode, true, false>(x0, y0, x1, y1, colour0, colour1, weight, surface);
  if (wide) return Walk<Mode, false, true>(x0, y0, x1, y1, colour0, colour1, weight, surface);
  Walk<Mode, false, false>(x0, y0, x1, y1, colour0, colour1, weight, surface);
}

}  // namespace

void DrawLineAA(double x0, double y0, double x1, double y1, std::int32_t mode, Colour colour0,
                Colour colour1, std::int32_t weight, const Surface* surface) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 10) return;
  // A point is drawn only on a surface of at least three columns and three
  // rows; on any other, whatever its fields, the line could change nothing.
  if (surface->width < 3 || surface->height < 3) return;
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
  switch (mode) {
    case 0: return WalkInMode<0>(x0, y0, x1, y1, colour0, colour1, weight, surface);
    case 10: return WalkInMode<10>(x0, y0, x1, y1, colour0, colour1, weight, surface);
    default: return WalkInMode<5>(x0, y0, x1, y1, colour0, colour1, weight, surface);  // 1 and 5
  }
}

}  // namespace kelvane
