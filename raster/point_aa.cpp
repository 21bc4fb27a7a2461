// PlotPointAA: the antialiased point, the splat of raster/point_splat.h in the mode given.
#include "point_splat.h"
#include "raster/raster.h"

namespace kelvane {

void PlotPointAA(double x, double y, std::int32_t mode, Colour colour, std::int32_t weight,
                 const Surface* surface) {
  // Column 0 and row 0 are never written; the last ones only as neighbours.
  const bool inScale = splat::InScaleWeight(weight);
  switch (mode) {
    case 0: return inScale ? splat::PlotAt<0, true>(x, y, colour, weight, surface)
                           : splat::PlotAt<0, false>(x, y, colour, weight, surface);
    case 1:
    case 5: return inScale ? splat::PlotAt<5, true>(x, y, colour, weight, surface)
                           : splat::PlotAt<5, false>(x, y, colour, weight, surface);
    case 10: return inScale ? splat::PlotAt<10, true>(x, y, colour, weight, surface)
                            : splat::PlotAt<10, false>(x, y, colour, weight, surface);
    default: return;  // unlisted modes draw nothing
  }
}

}  // namespace kelvane
