// The gradient line on 64-bit end points, for callers whose positions are
// products that may leave the 32-bit range (the digit strokes). Internal to
// the toolkit; not installed.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

// Limit on |coordinate| that keeps every difference and product of the walk
// exact.
inline constexpr std::int64_t kWideLineLimit = std::int64_t{1} << 40;

// DrawLine for |x0|, |y0|, |x1|, |y1| <= kWideLineLimit: the pixels and
// colours of the error-term walk of the whole line, the colours given in the
// same reversed order.
void DrawLineWide(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  Colour colour1, Colour colour0, const Surface* surface);

}  // namespace kelvane
