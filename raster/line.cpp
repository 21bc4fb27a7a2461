// DrawLine: the pixel-exact gradient line, and its 64-bit walk for far-apart end points.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "line_wide.h"
#include "ratio_walk.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// The walk is the error-term walk of the whole line. Its k-th pixel
// has the minor coordinate b + floor((k * m + D / 2) / D), monotone in k, so
// the steps whose pixels lie on the surface form one run; that run is found
// first and walked alone. Differences, error terms and the weight k * 256 are
// 64-bit, so far-apart end points draw their true pixels and colours.
void DrawLineWide(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  Colour colour1, Colour colour0, const Surface* surface) {
  const std::int64_t width = surface->width, height = surface->height;
  std::int64_t dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) {
    if (x0 >= 0 && x0 < width && y0 >= 0 && y0 < height)
      *PixelAddress(surface, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)) =
          colour1 | 0xFF000000u;
    return;
  }
  // Diagonal and vertical lines walk along y.
  const bool alongX = Abs(dx) > Abs(dy);
  if ((alongX ? dx : dy) < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(colour0, colour1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t d = alongX ? dx : dy, m = alongX ? dy : dx;
  const std::int64_t a = alongX ? x0 : y0, b = alongX ? y0 : x0;
  const std::int64_t majorEnd = alongX ? width : height, minorEnd = alongX ? height : width;

  // Steps whose major coordinate lies on the surface.
  std::int64_t kFirst = a < 0 ? -a : 0;
  std::int64_t kLast = majorEnd - 1 - a < d ? majorEnd - 1 - a : d;
  if (minorEnd <= 0 || kFirst > kLast) return;

  // Then those whose minor coordinate does too.
  const auto minorAt = [&](std::int64_t k) { return b + walk::FloorDivide(k, m, d / 2, d).quotient; };
  const auto onMinor = [&](std::int64_t j) { return j >= 0 && j < minorEnd; };
  if (!onMinor(minorAt(kFirst))) {
    kFirst = walk::FirstWhere(kFirst, kLast, [&](std::int64_t k) {
      return m >= 0 ? minorAt(k) >= 0 : minorAt(k) < minorEnd;
    });
    if (kFirst > kLast || !onMinor(minorAt(kFirst))) return;
  }
  if (!onMinor(minorAt(kLast))) {
    kLast = walk::FirstWhere(kFirst, kLast, [&](std::int64_t k) {
              return m >= 0 ? minorAt(k) >= minorEnd : minorAt(k) < 0;
            }) - 1;
  }

  walk::RatioWalk minor = walk::StartWalk(b, m, d / 2, d, kFirst);
  walk::RatioWalk weight = walk::StartWalk(0, 256, 0, d, kFirst);
  const std::ptrdiff_t pitch = surface->pitch;
  const std::ptrdiff_t majorStride = alongX ? 1 : pitch, minorStride = alongX ? pitch : 1;
  const auto major = static_cast<std::int32_t>(a + kFirst);
  const auto minorStart = static_cast<std::int32_t>(minor.value);
  std::uint32_t* pixel = alongX ? PixelAddress(surface, major, minorStart)
                                : PixelAddress(surface, minorStart, major);
  const bool oneColour = colour0 == colour1;
  for (std::int64_t k = kFirst;; ++k) {
    *pixel = oneColour ? colour0 : MixColours(colour1, colour0, static_cast<std::int32_t>(weight.value));
    if (k == kLast) break;
    const std::int64_t before = minor.value;
    minor.Advance();
    weight.Advance();
    pixel += majorStride + static_cast<std::ptrdiff_t>(minor.value - before) * minorStride;
  }
}

void DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour1,
              Colour colour0, const Surface* surface) {
  DrawLineWide(x0, y0, x1, y1, colour1, colour0, surface);
}

}  // namespace kelvane
