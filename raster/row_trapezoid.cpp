// FillRowTrapezoid: the gradient trapezoid between two rows, clipped to the surface.
#include <cstdint>
#include <utility>

#include "ratio_walk.h"
#include "raster/raster.h"

namespace kelvane {

// Only the rows and span pixels on the surface are visited: each edge, the
// row weight and the span weight start at their first visible step with the
// values the whole walk reaches there. All differences and weights are
// 64-bit, so any 32-bit corners fill their true pixels.
void FillRowTrapezoid(std::int32_t xA0, std::int32_t xB0, std::int32_t y0, std::int32_t xA1,
                      std::int32_t xB1, std::int32_t y1, Colour colourA0, Colour colourB0,
                      Colour colourA1, Colour colourB1, const Surface* surface) {
  if (y0 > y1) {
    std::swap(y0, y1);
    std::swap(xA0, xA1);
    std::swap(xB0, xB1);
    std::swap(colourA0, colourA1);
    std::swap(colourB0, colourB1);
  }
  const std::int64_t width = surface->width, height = surface->height;
  const std::int64_t n = std::int64_t{y1} - y0;
  const std::int64_t yFirst = y0 > 0 ? y0 : 0;
  const std::int64_t yLast = y1 < height - 1 ? y1 : height - 1;
  if (n > 0 && width > 0 && yFirst <= yLast) {
    const std::int64_t k0 = yFirst - y0;
    walk::RatioWalk edgeA = walk::StartWalk(xA0, std::int64_t{xA1} - xA0, n / 2, n, k0);
    walk::RatioWalk edgeB = walk::StartWalk(xB0, std::int64_t{xB1} - xB0, n / 2, n, k0);
    walk::RatioWalk rowWeight = walk::StartWalk(0, 256, 0, n, k0);
    for (std::int64_t y = yFirst;; ++y) {
      const auto t = static_cast<std::int32_t>(rowWeight.value);
      const Colour cA = MixColours(colourA1, colourA0, t);
      const Colour cB = MixColours(colourB1, colourB0, t);
      // The span's left end takes its own edge's colour; the other edge's
      // weight grows by 256 / (pixels in the span), never reaching 256.
      const bool aLeft = edgeA.value < edgeB.value;
      const std::int64_t left = aLeft ? edgeA.value : edgeB.value;
      const std::int64_t right = aLeft ? edgeB.value : edgeA.value;
      const Colour leftColour = aLeft ? cA : cB, rightColour = aLeft ? cB : cA;
      const std::int64_t xFirst = left > 0 ? left : 0;
      const std::int64_t xLast = right < width - 1 ? right : width - 1;
      if (xFirst <= xLast) {
        walk::RatioWalk spanWeight = walk::StartWalk(0, 256, 0, right - left + 1, xFirst - left);
        std::uint32_t* pixel =
            PixelAddress(surface, static_cast<std::int32_t>(xFirst), static_cast<std::int32_t>(y));
        for (std::int64_t x = xFirst;; ++x, ++pixel) {
          const Colour g =
              MixColours(rightColour, leftColour, static_cast<std::int32_t>(spanWeight.value));
          *pixel = MixColours(g, *pixel, 128);  // half strength: translucent
          if (x == xLast) break;
          spanWeight.Advance();
        }
      }
      if (y == yLast) break;
      edgeA.Advance();
      edgeB.Advance();
      rowWeight.Advance();
    }
  }
  // Opaque outlines over the fill's edges.
  DrawLine(xA0, y0, xA1, y1, colourA1, colourA0, surface);
  DrawLine(xB0, y0, xB1, y1, colourB1, colourB0, surface);
}

}  // namespace kelvane
