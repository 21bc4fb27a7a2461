// FillTriangle: the Gouraud-shaded triangle, as two row trapezoids split at its middle corner.
#include <cstdint>
#include <utility>

#include "raster/raster.h"

namespace kelvane {
namespace {

struct Corner {
  std::int32_t x, y;
  Colour colour;
};

void SortPair(Corner& a, Corner& b) {
  if (b.y < a.y) std::swap(a, b);
}

}  // namespace

void FillTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, Colour colour0, Colour colour1, Colour colour2,
                  const Surface* surface) {
  Corner c0{x0, y0, colour0}, c1{x1, y1, colour1}, c2{x2, y2, colour2};
  // Three compare-and-exchange steps in this order; equal rows never swap.
  SortPair(c0, c1);
  SortPair(c0, c2);
  SortPair(c1, c2);
  if (c0.y == c2.y) {
    // One row: the first and third corners only, wherever the second lies.
    DrawLine(c0.x, c0.y, c2.x, c2.y, c2.colour, c0.colour, surface);
    return;
  }
  // The long edge on the middle row: x0 + (x2 - x0) * (y1 - y0) / (y2 - y0),
  // truncated toward zero. The product may need 64 bits unsigned, so the
  // magnitude is divided and the sign put back; the quotient lies between
  // x0 and x2 and so fits 32 bits.
  const std::int64_t dx = std::int64_t{c2.x} - c0.x;
  const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{c2.y} - c0.y);
  const std::uint64_t rise = static_cast<std::uint64_t>(std::int64_t{c1.y} - c0.y);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(dx < 0 ? -dx : dx) * rise / span;
  const auto xm = static_cast<std::int32_t>(dx < 0 ? c0.x - static_cast<std::int64_t>(magnitude)
                                                   : c0.x + static_cast<std::int64_t>(magnitude));
  const Colour cm = MixColours(c2.colour, c0.colour, static_cast<std::int32_t>(rise * 256u / span));
  FillRowTrapezoid(c0.x, c0.x, c0.y, xm, c1.x, c1.y, c0.colour, c0.colour, cm, c1.colour, surface);
  FillRowTrapezoid(xm, c1.x, c1.y, c2.x, c2.x, c2.y, cm, c1.colour, c2.colour, c2.colour, surface);
}

}  // namespace kelvane
