// Plain reference versions of the blends that the antialiased point uses, the
// point itself and the unclipped antialiased line: each channel on its own,
// each step in the order the definitions give it, nothing shared with the
// toolkit's code. Tests hold the toolkit and the module to what these draw.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/raster.h"
#include "support/guarded_surface.h"

namespace kelvane::testing {

inline std::uint32_t ChannelOf(Colour c, int k) { return (c >> (16 - 8 * k)) & 0xFFu; }  // k: 0 r, 1 g, 2 b

// Only the low 8 bits of each channel survive, so callers must bring sums down to 255 first; the
// top byte is set to 0xFF whatever the inputs held.
inline Colour Pack(const std::uint32_t (&channels)[3]) {
  return 0xFF000000u | (channels[0] & 0xFFu) << 16 | (channels[1] & 0xFFu) << 8 | (channels[2] & 0xFFu);
}

// Weight runs from 0 (all b) to 256 (all a), rounding down: channels 200 and 100 at weight 64 give
// 32000 >> 8 = 125.
inline Colour ReferenceMix(Colour a, Colour b, std::int32_t weight) {
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  std::uint32_t mix[3];
  for (int k = 0; k < 3; ++k) mix[k] = (ChannelOf(a, k) * w + ChannelOf(b, k) * (256u - w)) >> 8;
  return Pack(mix);
}

// Adds the weighted colour and passes a quarter of what overflows to the other two channels: (200,
// 100, 50) plus (255, 0, 0) at 256 sums to red 455, excess 200, and ends as (255, 150, 100).
inline Colour ReferenceSpill(Colour pixel, Colour colour, std::int32_t weight) {
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  std::uint32_t sum[3], excess[3];
  for (int k = 0; k < 3; ++k) sum[k] = (ChannelOf(pixel, k) * 256u + ChannelOf(colour, k) * w) >> 8;
  // Each excess is taken before any sum changes, so spilled light does not spill again.
  for (int k = 0; k < 3; ++k) excess[k] = sum[k] >= 255u ? sum[k] - 255u : 0u;
  for (int k = 0; k < 3; ++k) sum[k] += (excess[(k + 1) % 3] + excess[(k + 2) % 3]) >> 2;
  for (int k = 0; k < 3; ++k)
    if (sum[k] >= 255u) sum[k] = 255u;
  return Pack(sum);
}

inline Colour ReferenceMax(Colour a, Colour b) {
  std::uint32_t max[3];
  for (int k = 0; k < 3; ++k) max[k] = ChannelOf(a, k) > ChannelOf(b, k) ? ChannelOf(a, k) : ChannelOf(b, k);
  return Pack(max);
}

inline void ReferencePointAA(double x, double y, std::int32_t mode, Colour colour, std::int32_t weight,
                             GuardedSurface& s) {
  // Written as a negated conjunction so that NaN is rejected too, before the casts to integer.
  if (!(x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0)) return;
  const std::int64_t ix = static_cast<std::int64_t>(x), iy = static_cast<std::int64_t>(y);
  // The point covers ix to ix + 1 and iy to iy + 1, so this keeps it on the surface and off the
  // first row and column.
  if (ix < 1 || ix > s.width() - 2 || iy < 1 || iy > s.height() - 2) return;
  const double px = (1 - x) + static_cast<double>(ix), py = (1 - y) + static_cast<double>(iy);
  const double qx = 1 - px, qy = 1 - py;
  // For x = 5.25, px is 0.75 and qx 0.25, so the columns weigh 0.9375 and 0.4375; the two need not
  // add up to 1.
  const double column[2] = {1 - qx * qx, 1 - px * px}, row[2] = {1 - qy * qy, 1 - py * py};
  const int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& o : order) {
    const auto w = static_cast<std::int32_t>(static_cast<double>(weight) * (column[o[0]] * row[o[1]]));
    std::uint32_t& pixel = s.at(static_cast<int>(ix) + o[0], static_cast<int>(iy) + o[1]);
    switch (mode) {
      case 0: pixel = ReferenceSpill(pixel, colour, w); break;
      case 1:
      case 5: pixel = ReferenceMix(colour, pixel, w); break;
      // The colour is faded towards black by w, then only brighter channels replace the pixel's.
      case 10: pixel = ReferenceMax(pixel, ReferenceMix(colour, 0, w)); break;
      default: return;
    }
  }
}

// Both end points must lie on the surface: no clipping is done.
inline void ReferenceLineAA(double x0, double y0, double x1, double y1, std::int32_t mode,
                            Colour colour0, Colour colour1, std::int32_t weight, GuardedSurface& s) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Also keeps the divisions by length below from dividing by zero.
  if (length == 0) {
    ReferencePointAA(x0, y0, mode, colour0, weight, s);
    return;
  }
  Colour colour = colour0;
  for (double step = 0; step <= length; step = step + 1) {
    colour = colour0 == colour1 ? colour0
                                : ReferenceMix(colour1, colour0, static_cast<std::int32_t>(step * 256 / length));
    ReferencePointAA(x0 + (dx * step) / length, y0 + (dy * step) / length, mode, colour, weight, s);
  }
  // The end point is weighted by the leftover fraction: length 5.5 gives 0.75 of weight, a whole
  // length gives 0.
  const double f = length - std::floor(length);
  const double rest = 1 - f;
  const double square = rest * rest;
  const auto endWeight = static_cast<std::int32_t>((1 - square) * static_cast<double>(weight));
  // Uses the colour of the last whole step, not colour1.
  ReferencePointAA(x1, y1, mode, colour, endWeight, s);
}

}  // namespace kelvane::testing
