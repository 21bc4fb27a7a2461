#include "raster/raster.h"
#include "raster/truncate.h"

namespace kelvane {
namespace {

Colour BlendPoint(std::int32_t mode, Colour pixel, Colour colour, std::int32_t w) {
  switch (mode) {
    case 0: return AddWithSpill(pixel, colour, w);
    case 1:
    case 5: return MixColours(colour, pixel, w);
    default: return MaxChannels(pixel, MixColours(colour, 0, w));  // mode 10
  }
}

// Weight of one pixel: the two axis factors multiplied first, the weight last.
std::int32_t PixelWeight(std::int32_t weight, double columnFactor, double rowFactor) {
  // |factors| <= 1, so the product lies within the range of weight itself.
  return static_cast<std::int32_t>(static_cast<double>(weight) * (columnFactor * rowFactor));
}

}  // namespace

void PlotPointAA(double x, double y, std::int32_t mode, Colour colour, std::int32_t weight,
                 const Surface* surface) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 10) return;
  std::int32_t ix = 0, iy = 0;
  if (!TruncateToInt32(x, &ix) || !TruncateToInt32(y, &iy)) return;
  // Column 0 and row 0 are never written; the last ones only as neighbours.
  if (ix < 1 || static_cast<std::int64_t>(ix) > static_cast<std::int64_t>(surface->width) - 2 ||
      iy < 1 || static_cast<std::int64_t>(iy) > static_cast<std::int64_t>(surface->height) - 2)
    return;

  // 1 - d^2 along each axis, d the pixel's distance from (x, y); this exact
  // order of operations is what the results are measured against.
  const double px = (1.0 - x) + ix, py = (1.0 - y) + iy;
  const double qx = 1.0 - px, qy = 1.0 - py;
  const double col0 = 1.0 - qx * qx, col1 = 1.0 - px * px;
  const double row0 = 1.0 - qy * qy, row1 = 1.0 - py * py;

  std::uint32_t* p00 = PixelAddress(surface, ix, iy);
  std::uint32_t* p01 = PixelAddress(surface, ix, iy + 1);
  // Each pixel is read, blended and written before the next is read.
  p00[0] = BlendPoint(mode, p00[0], colour, PixelWeight(weight, col0, row0));
  p00[1] = BlendPoint(mode, p00[1], colour, PixelWeight(weight, col1, row0));
  p01[0] = BlendPoint(mode, p01[0], colour, PixelWeight(weight, col0, row1));
  p01[1] = BlendPoint(mode, p01[1], colour, PixelWeight(weight, col1, row1));
}

}  // namespace kelvane
