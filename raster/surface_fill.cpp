// FillSurface: every pixel of a surface set to one opaque colour.
#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

void FillSurface(const Surface* surface, Colour colour) {
  // A surface without columns has no row to address: no row's address is formed.
  if (surface->width <= 0) return;
  const Colour value = colour | 0xFF000000u;
  // Words between width and pitch belong to the caller and are not touched.
  for (std::int32_t y = 0; y < surface->height; ++y) {
    std::uint32_t* row = PixelAddress(surface, 0, y);
    for (std::int32_t x = 0; x < surface->width; ++x) row[x] = value;
  }
}

}  // namespace kelvane
