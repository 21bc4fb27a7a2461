#include "raster/raster.h"
#include "raster/truncate.h"

namespace kelvane {
namespace {

// New value of a pixel under each listed mode.
template <std::int32_t Mode>
Colour BlendPoint(Colour pixel, Colour colour, std::int32_t w) {
  if constexpr (Mode == 0) return AddWithSpill(pixel, colour, w);
  if constexpr (Mode == 5) return MixColours(colour, pixel, w);
  if constexpr (Mode == 10) return MaxChannels(pixel, MixColours(colour, 0, w));
}

// Weight of one pixel: the two axis factors multiplied first, the weight last.
std::int32_t PixelWeight(std::int32_t weight, double columnFactor, double rowFactor) {
  // Both factors lie in 0..1, so the product stays within the range of weight.
  return static_cast<std::int32_t>(static_cast<double>(weight) * (columnFactor * rowFactor));
}

// The mode is fixed per call, so each mode gets its own inlined blend.
template <std::int32_t Mode>
void Plot(double x, double y, std::int32_t ix, std::int32_t iy, Colour colour,
          std::int32_t weight, const Surface* surface) {
  // 1 - d^2 along each axis, d the pixel's distance from (x, y), formed in
  // this order: any other rounds differently and changes the weights.
  const double px = (1.0 - x) + ix, py = (1.0 - y) + iy;
  const double qx = 1.0 - px, qy = 1.0 - py;
  const double col0 = 1.0 - qx * qx, col1 = 1.0 - px * px;
  const double row0 = 1.0 - qy * qy, row1 = 1.0 - py * py;

  std::uint32_t* p00 = PixelAddress(surface, ix, iy);
  std::uint32_t* p01 = PixelAddress(surface, ix, iy + 1);
  // Each pixel is read, blended and written before the next is read.
  p00[0] = BlendPoint<Mode>(p00[0], colour, PixelWeight(weight, col0, row0));
  p00[1] = BlendPoint<Mode>(p00[1], colour, PixelWeight(weight, col1, row0));
  p01[0] = BlendPoint<Mode>(p01[0], colour, PixelWeight(weight, col0, row1));
  p01[1] = BlendPoint<Mode>(p01[1], colour, PixelWeight(weight, col1, row1));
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
  switch (mode) {
    case 0: return Plot<0>(x, y, ix, iy, colour, weight, surface);
    case 10: return Plot<10>(x, y, ix, iy, colour, weight, surface);
    default: return Plot<5>(x, y, ix, iy, colour, weight, surface);  // modes 1 and 5
  }
}

}  // namespace kelvane
