// The frequency display drawn again from its definition: the clear, the walk
// of the columns and the three lines of each, every line drawn by the
// reference line. The levels come from the module's ResonatorLevel, which the
// band analysis tests hold.
#pragma once

#include <cstdint>

#include "module/module.h"
#include "support/guarded_surface.h"
#include "support/reference_antialiased.h"

namespace kelvane::testing {

// Widths from 19 on, where every step of the walk is at least 1.
inline void ReferenceDisplay(const HostFrame& frame, GuardedSurface& s) {
  const std::int64_t width = s.width(), height = s.height();
  for (int x = 0; x < s.width(); ++x)
    for (int y = 0; y < s.height(); ++y) s.at(x, y) = 0;
  const std::int64_t centre = height / 2;
  double previousX = 0.0, previousTop = static_cast<double>(centre), previousBottom = static_cast<double>(centre);
  for (std::int64_t x = width / 20; x < width; x = x + (2 * width) / (x + 20)) {
    const double k = BandCoefficients[x * 1000 / width];
    const double upper = ResonatorLevel(frame.samples[0], k);
    double top = static_cast<double>(centre) + (-upper * static_cast<double>(height)) / 8000;
    if (!(top >= 1.0)) top = 1.0;
    const double lower = ResonatorLevel(frame.samples[1], k);
    double bottom = static_cast<double>(centre + 1) + (lower * static_cast<double>(height)) / 8000;
    if (!(bottom <= static_cast<double>(height - 2))) bottom = static_cast<double>(height - 2);
    const double column = static_cast<double>(x);
    ReferenceLineAA(column, top, column, bottom, 5, 0x808080, 0x808080, 256, s);
    ReferenceLineAA(previousX, previousTop, column, top, 5, 0x8080FF, 0x8080FF, 256, s);
    ReferenceLineAA(previousX, previousBottom, column, bottom, 5, 0xFF8080, 0xFF8080, 256, s);
    previousX = column;
    previousTop = top;
    previousBottom = bottom;
  }
}

}  // namespace kelvane::testing
