// DrawLineAA: the antialiased line, clipped, then walked in blocks of steps.
//
// Each block is filled (raster/line_fills.h) and then blended
// (raster/line_blend.h); upright and level lines on whole pixels are drawn as
// runs.
#include <algorithm>
#include <cmath>

#include "lanes/lane_width.h"
#include "line_blend.h"
#include "line_blend_upright.h"
#include "line_block.h"
#include "line_clip.h"
#include "line_fills.h"
#include "point_splat.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

using lanes::LaneWidth;

template <std::int32_t Mode, bool InScale, LaneWidth Lanes, bool WholeColumn>
void UprightWalk(double y0, double dy, double length, std::int32_t ix, splat::AxisFactors column,
                 Colour colour, std::int32_t weight, const Surface* surface) {
  using namespace line_walk;
  UprightBlender<Mode, InScale, WholeColumn> blender{ix, colour, dy > 0.0};
  blender.laneWidth = Lanes;
  Block block;
  for (double s0 = 0.0; s0 <= length; s0 += kBlock) {
    const int count = BlockSteps(s0, length);
    FillUprightSteps<Lanes>(s0, count, y0, dy, length, column, weight, &block);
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

#if KELVANE_LANES_SSE2
// The end splat in mode 5 within the scale: the point's weights, then each
// row's two pixels mixed in the lanes at once, as the steps' blends mix
// them (the same bits as the point's four mixes, whose pixels are apart, so
// their order does not matter). Its upper pair is mostly the last step's,
// read back as the word that step wrote.
inline void MixSplat(double x, double y, Colour colour, std::int32_t weight, const Surface* surface) {
  namespace v = line_walk::sse2;
  std::int32_t ix = 0, iy = 0;
  if (!splat::Accepts(x, y, surface, &ix, &iy)) return;
  const splat::AxisFactors column = splat::Factors(x, ix), row = splat::Factors(y, iy);
  const __m128i weights = _mm_set_epi32(
      splat::PixelWeight(weight, column.second, row.second), splat::PixelWeight(weight, column.first, row.second),
      splat::PixelWeight(weight, column.second, row.first), splat::PixelWeight(weight, column.first, row.first));
  // Each pixel's weight in its four 16-bit lanes: the upper row's two
  // pixels, then the lower row's.
  const __m128i narrow = _mm_packs_epi32(weights, weights);
  const __m128i doubled = _mm_unpacklo_epi16(narrow, narrow);
  const __m128i upperWeights = _mm_unpacklo_epi32(doubled, doubled), lowerWeights = _mm_unpackhi_epi32(doubled, doubled);
  const __m128i c16 = v::LowBytes16(v::SplatWord(colour & 0x00FFFFFFu)), opaque = v::SplatWord(0xFF000000u);
  std::uint32_t* upper = PixelAddress(surface, ix, iy);
  std::uint32_t* lower = upper + surface->pitch;
  const __m128i up = v::MixLanes(v::LowBytes16(v::LoadPair(upper)), c16, upperWeights);
  v::StorePair(upper, v::Or(v::Bytes(up, up), opaque));
  const __m128i down = v::MixLanes(v::LowBytes16(v::LoadPair(lower)), c16, lowerWeights);
  v::StorePair(lower, v::Or(v::Bytes(down, down), opaque));
}
#endif

// The walk of a line whose end points lie within the surface's rectangle, the
// mode fixed for the whole line. Each position is computed afresh from the
// start, (d * s) / length + start, so no error accumulates along the line.
// Lanes: the widest lanes the fills and blends take.
template <std::int32_t Mode, bool InScale, LaneWidth Lanes>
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
        UprightWalk<Mode, InScale, Lanes, true>(y0, dy, length, ix, column, colour0, weight, surface);
      else
        UprightWalk<Mode, InScale, Lanes, false>(y0, dy, length, ix, column, colour0, weight, surface);
    }
  } else {
    const bool alongRows = std::fabs(dx) > std::fabs(dy);
    Block block;
    for (double s0 = 0.0; s0 <= length; s0 += kBlock) {
      const int count = BlockSteps(s0, length);
      FillSteps<Lanes>(s0, count, x0, y0, dx, dy, length, weight, &block);
      if (colour0 == colour1) {
        BlendBlock<Mode, InScale, true>(block, count, colour0, colour1, alongRows, surface);
      } else {
        FillGradientSteps<Lanes>(s0, count, length, &block);
        stepColour = MixColours(colour1, colour0, block.gradient[count - 1]);
        BlendBlock<Mode, InScale, false>(block, count, colour0, colour1, alongRows, surface);
      }
    }
  }
  // The last splat covers the fraction of a step left over after the last
  // whole one, in the last step's colour.
  const double rest = 1.0 - (length - std::floor(length));
  const double endWeight = (1.0 - rest * rest) * weight;
#if KELVANE_LANES_SSE2
  if constexpr (Mode == 5 && InScale) return MixSplat(x1, y1, stepColour, static_cast<std::int32_t>(endWeight), surface);
#endif
  splat::PlotAt<Mode, InScale>(x1, y1, stepColour, static_cast<std::int32_t>(endWeight), surface);
}

// The walks in AVX2 and AVX-512 lanes compiled for those processors, with
// everything they call from the headers inlined into them: the 128-bit
// blends then take the three-operand VEX forms, without the register copies
// of SSE2's two-operand ones. The same operations on the same values, so
// the same bits, and faster frames (bench/floor_bench).
#if KELVANE_LANES_AVX512
template <std::int32_t Mode, bool InScale>
KELVANE_AVX512_TARGET __attribute__((flatten)) void Walk512(double x0, double y0, double x1, double y1,
                                                            Colour colour0, Colour colour1, std::int32_t weight,
                                                            const Surface* surface) {
  Walk<Mode, InScale, LaneWidth::k512>(x0, y0, x1, y1, colour0, colour1, weight, surface);
}
#endif
#if KELVANE_LANES_AVX2
template <std::int32_t Mode, bool InScale>
KELVANE_AVX2_TARGET __attribute__((flatten)) void Walk256(double x0, double y0, double x1, double y1,
                                                          Colour colour0, Colour colour1, std::int32_t weight,
                                                          const Surface* surface) {
  Walk<Mode, InScale, LaneWidth::k256>(x0, y0, x1, y1, colour0, colour1, weight, surface);
}
#endif

// The walk in the lanes the processor has and the switch allows.
template <std::int32_t Mode, bool InScale>
void WalkInLanes(double x0, double y0, double x1, double y1, Colour colour0, Colour colour1,
                 std::int32_t weight, const Surface* surface) {
#if KELVANE_LANES_AVX512
  if (lanes::Lanes() >= LaneWidth::k512)
    return Walk512<Mode, InScale>(x0, y0, x1, y1, colour0, colour1, weight, surface);
#endif
#if KELVANE_LANES_AVX2
  if (lanes::Lanes() >= LaneWidth::k256)
    return Walk256<Mode, InScale>(x0, y0, x1, y1, colour0, colour1, weight, surface);
#endif
  Walk<Mode, InScale, lanes::kBuildLanes>(x0, y0, x1, y1, colour0, colour1, weight, surface);
}

template <std::int32_t Mode>
void WalkInMode(double x0, double y0, double x1, double y1, Colour colour0, Colour colour1,
                std::int32_t weight, const Surface* surface) {
  if (splat::InScaleWeight(weight)) return WalkInLanes<Mode, true>(x0, y0, x1, y1, colour0, colour1, weight, surface);
  WalkInLanes<Mode, false>(x0, y0, x1, y1, colour0, colour1, weight, surface);
}

}  // namespace

void DrawLineAA(double x0, double y0, double x1, double y1, std::int32_t mode, Colour colour0,
                Colour colour1, std::int32_t weight, const Surface* surface) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 10) return;
  // A point is drawn only on a surface of at least three columns and three
  // rows; on any other, whatever its fields, the line could change nothing.
  if (surface->width < 3 || surface->height < 3) return;
  const line_walk::ClippedLine l = line_walk::ClipToSurface(x0, y0, x1, y1, surface->width, surface->height);
  if (!l.drawn) return;
  switch (mode) {
    case 0: return WalkInMode<0>(l.x0, l.y0, l.x1, l.y1, colour0, colour1, weight, surface);
    case 10: return WalkInMode<10>(l.x0, l.y0, l.x1, l.y1, colour0, colour1, weight, surface);
    default: return WalkInMode<5>(l.x0, l.y0, l.x1, l.y1, colour0, colour1, weight, surface);  // 1 and 5
  }
}

}  // namespace kelvane
