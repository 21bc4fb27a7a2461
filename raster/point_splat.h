// The 2x2 splat of an antialiased point, inline, with the blend mode a
// template argument: the line walk fixes the mode once per line and calls it
// for every step without a call or a mode test of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/raster.h"
#include "raster/truncate.h"

namespace kelvane::splat {

// New value of a pixel under each drawing mode (1 draws as 5). InScale: the
// caller knows that w lies in 0..256, as every pixel weight does when the
// splat's weight does, so the mix needs no test of its own.
template <std::int32_t Mode, bool InScale>
inline Colour Blend(Colour pixel, Colour colour, std::int32_t w) {
  const auto mix = [](Colour a, Colour b, std::int32_t v) {
    if constexpr (InScale) return blend_detail::MixInScale(a, b, static_cast<std::uint32_t>(v));
    return MixColours(a, b, v);
  };
  if constexpr (Mode == 0) return AddWithSpill(pixel, colour, w);
  if constexpr (Mode == 5) return mix(colour, pixel, w);
  if constexpr (Mode == 10) return MaxChannels(pixel, mix(colour, 0, w));
}

// A splat's weight within the scale: every pixel weight is then within it too.
inline bool InScaleWeight(std::int32_t weight) { return weight >= 0 && weight <= 256; }

// Weight of one pixel: the two axis factors multiplied first, the weight last.
// Both factors lie in 0..1, so the product stays within the range of weight.
inline std::int32_t PixelWeight(std::int32_t weight, double columnFactor, double rowFactor) {
  return static_cast<std::int32_t>(static_cast<double>(weight) * (columnFactor * rowFactor));
}

// The two factors of an axis, 1 - d^2 for the pixel at i and at i + 1 (d the
// distance from position t); this exact order of operations is what the
// results are measured against.
struct AxisFactors {
  double first, second;
};
inline AxisFactors Factors(double t, std::int32_t i) {
  const double p = (1.0 - t) + i;
  const double q = 1.0 - p;
  return {1.0 - q * q, 1.0 - p * p};
}

// Whether the splat at (x, y) is drawn: 1 <= ix <= width - 2 and
// 1 <= iy <= height - 2 after truncation; refused coordinates form no address.
inline bool Accepts(double x, double y, const Surface* surface, std::int32_t* ix,
                    std::int32_t* iy) {
  if (!TruncateToInt32(x, ix) || !TruncateToInt32(y, iy)) return false;
  return *ix >= 1 && static_cast<std::int64_t>(*ix) <= static_cast<std::int64_t>(surface->width) - 2 &&
         *iy >= 1 && static_cast<std::int64_t>(*iy) <= static_cast<std::int64_t>(surface->height) - 2;
}

// The four pixels of an accepted splat, each read, blended and written before
// the next is read, in the order (ix, iy), (ix+1, iy), (ix, iy+1), (ix+1, iy+1).
template <std::int32_t Mode, bool InScale>
inline void Plot(AxisFactors column, AxisFactors row, std::int32_t ix, std::int32_t iy,
                 Colour colour, std::int32_t weight, const Surface* surface) {
  std::uint32_t* p00 = PixelAddress(surface, ix, iy);
  std::uint32_t* p01 = PixelAddress(surface, ix, iy + 1);
  p00[0] = Blend<Mode, InScale>(p00[0], colour, PixelWeight(weight, column.first, row.first));
  p00[1] = Blend<Mode, InScale>(p00[1], colour, PixelWeight(weight, column.second, row.first));
  p01[0] = Blend<Mode, InScale>(p01[0], colour, PixelWeight(weight, column.first, row.second));
  p01[1] = Blend<Mode, InScale>(p01[1], colour, PixelWeight(weight, column.second, row.second));
}

template <std::int32_t Mode, bool InScale>
[[gnu::always_inline]] inline void PlotAt(double x, double y, Colour colour, std::int32_t weight, const Surface* surface) {
  std::int32_t ix = 0, iy = 0;
  if (!Accepts(x, y, surface, &ix, &iy)) return;
  Plot<Mode, InScale>(Factors(x, ix), Factors(y, iy), ix, iy, colour, weight, surface);
}

}  // namespace kelvane::splat
