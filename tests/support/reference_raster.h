// Plain reference versions of the clipped primitives: the whole walk, every
// row and every span pixel visited and tested against the surface one by one,
// in 64-bit arithmetic. The primitives skip off-surface work in bulk and must
// draw exactly what these draw.
#pragma once

#include <cstdint>
#include <utility>

#include "raster/raster.h"
#include "support/guarded_surface.h"

namespace kelvane::testing {

inline bool OnSurface(const GuardedSurface& s, std::int64_t x, std::int64_t y) {
  return x >= 0 && x < s.width() && y >= 0 && y < s.height();
}

inline void ReferenceLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          Colour colour1, Colour colour0, GuardedSurface& s) {
  std::int64_t dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) {
    if (OnSurface(s, x0, y0)) s.at(int(x0), int(y0)) = colour1 | 0xFF000000u;
    return;
  }
  const bool alongX = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
  if ((alongX ? dx : dy) < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(colour0, colour1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t d = alongX ? dx : dy, m = alongX ? dy : dx;
  const std::int64_t a = alongX ? x0 : y0;
  std::int64_t j = alongX ? y0 : x0, error = d / 2;
  for (std::int64_t i = a; i <= a + d; ++i) {
    const std::int64_t x = alongX ? i : j, y = alongX ? j : i;
    if (OnSurface(s, x, y))
      s.at(int(x), int(y)) = colour0 == colour1
                                 ? colour0
                                 : MixColours(colour1, colour0, std::int32_t((i - a) * 256 / d));
    error += m;
    if (error < 0) {
      error += d;
      --j;
    }
    if (error >= d) {
      error -= d;
      ++j;
    }
  }
}

// An edge from u0 to u1 over n rows (or columns), moved by its error term.
struct ReferenceEdge {
  std::int64_t u, error, delta, n;
  ReferenceEdge(std::int64_t u0, std::int64_t u1, std::int64_t rows)
      : u(u0), error(rows / 2), delta(u1 - u0), n(rows) {}
  void Advance() {
    error += delta;
    while (error < 0) {
      error += n;
      --u;
    }
    while (error >= n) {
      error -= n;
      ++u;
    }
  }
};

// Calls put(pixel, row or column, colour) for each span pixel from edge a to
// edge b, the gradient running from the left (upper) end.
template <typename Put>
void ReferenceSpan(std::int64_t a, std::int64_t b, Colour colourA, Colour colourB, Put put) {
  if (a < b) {
    for (std::int64_t v = a; v <= b; ++v)
      put(v, MixColours(colourB, colourA, std::int32_t((v - a) * 256 / (b - a + 1))));
  } else {
    for (std::int64_t v = b; v <= a; ++v)
      put(v, MixColours(colourA, colourB, std::int32_t((v - b) * 256 / (a - b + 1))));
  }
}

inline void ReferenceRowTrapezoid(std::int64_t xA0, std::int64_t xB0, std::int64_t y0,
                                  std::int64_t xA1, std::int64_t xB1, std::int64_t y1,
                                  Colour colourA0, Colour colourB0, Colour colourA1,
                                  Colour colourB1, GuardedSurface& s) {
  if (y0 != y1) {
    if (y0 > y1) {
      std::swap(y0, y1);
      std::swap(xA0, xA1);
      std::swap(xB0, xB1);
      std::swap(colourA0, colourA1);
      std::swap(colourB0, colourB1);
    }
    const std::int64_t n = y1 - y0;
    ReferenceEdge a(xA0, xA1, n), b(xB0, xB1, n);
    for (std::int64_t y = y0; y <= y1; ++y) {
      const auto t = std::int32_t((y - y0) * 256 / n);
      ReferenceSpan(a.u, b.u, MixColours(colourA1, colourA0, t), MixColours(colourB1, colourB0, t),
                    [&](std::int64_t x, Colour g) {
                      if (OnSurface(s, x, y)) s.at(int(x), int(y)) = MixColours(g, s.at(int(x), int(y)), 128);
                    });
      a.Advance();
      b.Advance();
    }
  }
  ReferenceLine(xA0, y0, xA1, y1, colourA1, colourA0, s);
  ReferenceLine(xB0, y0, xB1, y1, colourB1, colourB0, s);
}

// The column trapezoid, with the off-surface pixels skipped (its callers must
// keep it on the surface; the toolkit clips it).
inline void ReferenceColumnTrapezoid(std::int64_t x0, std::int64_t yA0, std::int64_t yB0,
                                     std::int64_t x1, std::int64_t yA1, std::int64_t yB1,
                                     Colour colourA0, Colour colourB0, Colour colourA1,
                                     Colour colourB1, GuardedSurface& s) {
  if (x0 != x1) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(yA0, yA1);
      std::swap(yB0, yB1);
    }
    const std::int64_t n = x1 - x0;
    ReferenceEdge a(yA0, yA1, n), b(yB0, yB1, n);
    for (std::int64_t x = x0; x <= x1; ++x) {
      const auto t = std::int32_t((x - x0) * 256 / n);
      ReferenceSpan(a.u, b.u, MixColours(colourA1, colourA0, t), MixColours(colourB1, colourB0, t),
                    [&](std::int64_t y, Colour g) {
                      if (OnSurface(s, x, y)) s.at(int(x), int(y)) = g;
                    });
      a.Advance();
      b.Advance();
    }
  }
  ReferenceLine(x0, yA0, x1, yA1, colourA1, colourA0, s);
  ReferenceLine(x0, yB0, x1, yB1, colourB1, colourB0, s);
}

inline void ReferenceTriangle(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                              std::int64_t x2, std::int64_t y2, Colour colour0, Colour colour1,
                              Colour colour2, GuardedSurface& s) {
  struct Corner {
    std::int64_t x, y;
    Colour c;
  } p0{x0, y0, colour0}, p1{x1, y1, colour1}, p2{x2, y2, colour2};
  if (p1.y < p0.y) std::swap(p0, p1);
  if (p2.y < p0.y) std::swap(p0, p2);
  if (p2.y < p1.y) std::swap(p1, p2);
  if (p0.y == p2.y) {
    ReferenceLine(p0.x, p0.y, p2.x, p2.y, p2.c, p0.c, s);
    return;
  }
  // |product| < 2^64: the magnitude is divided, truncating toward zero.
  const std::int64_t dx = p2.x - p0.x;
  const std::uint64_t q = std::uint64_t(dx < 0 ? -dx : dx) * std::uint64_t(p1.y - p0.y) /
                          std::uint64_t(p2.y - p0.y);
  const std::int64_t xm = dx < 0 ? p0.x - std::int64_t(q) : p0.x + std::int64_t(q);
  const Colour cm = MixColours(p2.c, p0.c, std::int32_t((p1.y - p0.y) * 256 / (p2.y - p0.y)));
  ReferenceRowTrapezoid(p0.x, p0.x, p0.y, xm, p1.x, p1.y, p0.c, p0.c, cm, p1.c, s);
  ReferenceRowTrapezoid(xm, p1.x, p1.y, p2.x, p2.x, p2.y, cm, p1.c, p2.c, p2.c, s);
}

}  // namespace kelvane::testing
