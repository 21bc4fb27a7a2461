// BlendSprite: a sprite mixed onto a surface at a weight, its zero words transparent.
#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

// Clipped to the target: sprite pixels that would land off it are skipped,
// those on it are blended as if the whole sprite lay within. Positions are
// 64-bit, so an offset near the ends of the 32-bit range cannot wrap.
void BlendSprite(const Surface* sprite, std::int32_t x, std::int32_t y, std::int32_t weight,
                 const Surface* target) {
  const std::int64_t firstColumn = x < 0 ? -std::int64_t{x} : 0;
  const std::int64_t firstRow = y < 0 ? -std::int64_t{y} : 0;
  const std::int64_t columnEnd = std::int64_t{target->width} - x;
  const std::int64_t rowEnd = std::int64_t{target->height} - y;
  const std::int64_t lastColumn = (sprite->width < columnEnd ? sprite->width : columnEnd) - 1;
  const std::int64_t lastRow = (sprite->height < rowEnd ? sprite->height : rowEnd) - 1;
  if (firstColumn > lastColumn) return;
  for (std::int64_t j = firstRow; j <= lastRow; ++j) {
    const std::uint32_t* source =
        PixelAddress(sprite, static_cast<std::int32_t>(firstColumn), static_cast<std::int32_t>(j));
    std::uint32_t* pixel = PixelAddress(target, static_cast<std::int32_t>(x + firstColumn),
                                        static_cast<std::int32_t>(y + j));
    for (std::int64_t i = firstColumn; i <= lastColumn; ++i, ++source, ++pixel) {
      if (*source == 0) continue;  // transparent; 0xFF000000 is opaque black
      *pixel = MixColours(*source, *pixel, weight);
    }
  }
}

}  // namespace kelvane
