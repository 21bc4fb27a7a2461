// FillColumnTrapezoid: the gradient trapezoid between two columns, clipped to the surface.
#include <cstdint>
#include <utility>

#include "ratio_walk.h"
#include "raster/raster.h"

namespace kelvane {

// Clipped to the surface: only the columns and span pixels on it are
// visited, each walk started where the whole walk would stand there, so the
// pixels on the surface are exactly those of the unclipped fill.
void FillColumnTrapezoid(std::int32_t x0, std::int32_t yA0, std::int32_t yB0, std::int32_t x1,
                         std::int32_t yA1, std::int32_t yB1, Colour colourA0, Colour colourB0,
                         Colour colourA1, Colour colourB1, const Surface* surface) {
  // Positions only: colours *0 stay with the smaller column.
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(yA0, yA1);
    std::swap(yB0, yB1);
  }
  const std::int64_t width = surface->width, height = surface->height;
  const std::int64_t n = std::int64_t{x1} - x0;
  const std::int64_t xFirst = x0 > 0 ? x0 : 0;
  const std::int64_t xLast = x1 < width - 1 ? x1 : width - 1;
  if (n > 0 && height > 0 && xFirst <= xLast) {
    const std::int64_t k0 = xFirst - x0;
    walk::RatioWalk edgeA = walk::StartWalk(yA0, std::int64_t{yA1} - yA0, n / 2, n, k0);
    walk::RatioWalk edgeB = walk::StartWalk(yB0, std::int64_t{yB1} - yB0, n / 2, n, k0);
    walk::RatioWalk columnWeight = walk::StartWalk(0, 256, 0, n, k0);
    const std::ptrdiff_t pitch = surface->pitch;
    for (std::int64_t x = xFirst;; ++x) {
      const auto t = static_cast<std::int32_t>(columnWeight.value);
      const Colour eA = MixColours(colourA1, colourA0, t);
      const Colour eB = MixColours(colourB1, colourB0, t);
      const bool aAbove = edgeA.value < edgeB.value;
      const std::int64_t top = aAbove ? edgeA.value : edgeB.value;
      const std::int64_t bottom = aAbove ? edgeB.value : edgeA.value;
      const Colour topColour = aAbove ? eA : eB, bottomColour = aAbove ? eB : eA;
      const std::int64_t yFirst = top > 0 ? top : 0;
      const std::int64_t yLast = bottom < height - 1 ? bottom : height - 1;
      if (yFirst <= yLast) {
        walk::RatioWalk spanWeight = walk::StartWalk(0, 256, 0, bottom - top + 1, yFirst - top);
        std::uint32_t* pixel =
            PixelAddress(surface, static_cast<std::int32_t>(x), static_cast<std::int32_t>(yFirst));
        for (std::int64_t y = yFirst;; ++y) {
          // Opaque: the old pixel is not read.
          *pixel = MixColours(bottomColour, topColour, static_cast<std::int32_t>(spanWeight.value));
          if (y == yLast) break;
          spanWeight.Advance();
          pixel += pitch;
        }
      }
      if (x == xLast) break;
      edgeA.Advance();
      edgeB.Advance();
      columnWeight.Advance();
    }
  }
  DrawLine(x0, yA0, x1, yA1, colourA1, colourA0, surface);
  DrawLine(x0, yB0, x1, yB1, colourB1, colourB0, surface);
}

}  // namespace kelvane
