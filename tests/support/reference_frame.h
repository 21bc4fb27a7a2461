// The frequency display in its plain form: the clear column by column, each
// level through ResonatorLevel one channel at a time, each line through the
// plain line walk. The module analyses runs of bands lane by lane, clears
// with wide stores and walks its lines in blocks; it must draw exactly what
// this draws.
#pragma once

#include <cstdint>

#include "module/column_walk.h"
#include "module/module.h"
#include "support/reference_line_aa.h"

namespace kelvane::testing {

inline void ReferenceRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t pitch, const HostFrame* frame) {
  const Surface surface{pixels, width, height, pitch};
  if (width <= 0 || height <= 0) return;
  for (std::int32_t x = 0; x < width; ++x)
    for (std::int32_t y = 0; y < height; ++y) *PixelAddress(&surface, x, y) = 0;
  if (height < 3) return;
  const std::int32_t centre = height / 2;
  double previousX = 0.0, previousTop = centre, previousBottom = centre;
  for (std::int64_t x = FirstColumn(width); x < width; x = NextColumn(x, width)) {
    const double k = BandCoefficients[ColumnBand(x, width)];
    const double upper = ResonatorLevel(frame->samples[0], k);
    const double lower = ResonatorLevel(frame->samples[1], k);
    double top = centre + (-upper * height) / 8000.0;
    if (!(top >= 1.0)) top = 1.0;
    double bottom = (centre + 1) + (lower * height) / 8000.0;
    if (!(bottom <= height - 2)) bottom = height - 2;
    const double column = static_cast<double>(x);
    ReferenceLineAA(column, top, column, bottom, 5, 0x808080, 0x808080, 256, &surface);
    ReferenceLineAA(previousX, previousTop, column, top, 5, 0x8080FF, 0x8080FF, 256, &surface);
    ReferenceLineAA(previousX, previousBottom, column, bottom, 5, 0xFF8080, 0xFF8080, 256, &surface);
    previousX = column;
    previousTop = top;
    previousBottom = bottom;
  }
}

}  // namespace kelvane::testing
