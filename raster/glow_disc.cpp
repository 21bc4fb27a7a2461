#include <cmath>
#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

// A centre or radius that is not a number, an infinite centre and a radius
// of 0 or below draw nothing. The box is clamped in double precision before
// it becomes integer, so any centre and radius convert defined.
void DrawGlowDisc(double cx, double cy, double radius, std::int32_t mode, Colour colour,
                  std::int32_t weight, const Surface* surface) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 20) return;
  if (!(radius > 0.0) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  // The last column and row are never touched.
  const double lastColumn = static_cast<double>(surface->width) - 2.0;
  const double lastRow = static_cast<double>(surface->height) - 2.0;
  double left = std::floor(cx - radius), top = std::floor(cy - radius);
  double right = std::ceil(cx + radius), bottom = std::ceil(cy + radius);
  if (left < 0.0) left = 0.0;
  if (top < 0.0) top = 0.0;
  if (right > lastColumn) right = lastColumn;
  if (bottom > lastRow) bottom = lastRow;
  if (!(left <= right && top <= bottom)) return;

  // Mode 20 adds the same amount everywhere inside the radius.
  const Colour flat = MixColours(colour, 0, weight);
  const auto x0 = static_cast<std::int32_t>(left), x1 = static_cast<std::int32_t>(right);
  const auto y0 = static_cast<std::int32_t>(top), y1 = static_cast<std::int32_t>(bottom);
  for (std::int32_t y = y0; y <= y1; ++y) {
    std::uint32_t* pixel = PixelAddress(surface, x0, y);
    for (std::int32_t x = x0; x <= x1; ++x, ++pixel) {
      const double ex = static_cast<double>(x) - cx, ey = static_cast<double>(y) - cy;
      const double f = 1.0 - std::sqrt(ex * ex + ey * ey) / radius;
      if (!(f > 0.0)) continue;  // at or beyond the radius
      // 0 < f <= 1, so v lies within the range of weight.
      const auto v = static_cast<std::int32_t>(static_cast<double>(weight) * f);
      switch (mode) {
        case 0: *pixel = AddWithSpill(*pixel, colour, v); break;
        case 1: *pixel = AddKeepOverflow(MixColours(colour, 0, v), *pixel); break;
        case 5: *pixel = MixColours(colour, *pixel, v); break;
        default: *pixel = AddSaturating(flat, *pixel); break;  // mode 20
      }
    }
  }
}

}  // namespace kelvane
