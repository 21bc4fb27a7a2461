/*
 * Lays a grid of vertices over the torus, ring step by ring step, then joins neighbours into
 * triangles and edges by index. Both passes rely on the same numbering: vertex (i, j) sits at i *
 * tubeSegments + j.
 */
#include "mesh_demo/torus.h"

#include <cmath>
#include <numbers>

namespace kelvane::mesh_demo {
namespace {

// Colour at a fraction 0..1 of the way round the ring: teal, gold, rose and
// back, blended linearly.
Colour RingColour(double f) {
  static constexpr Colour stops[] = {0x0030C8C0, 0x00F0B040, 0x00E05080, 0x0030C8C0};
  const double at = f * 3.0;
  // The cap keeps i + 1 inside stops even at f = 1. For f = 0.5, at is 1.5, so gold and rose mix
  // evenly to 0x00E88060.
  const int i = std::min(2, static_cast<int>(at));
  const double t = at - i;
  Colour out = 0;
  for (int shift : {16, 8, 0}) {
    const double a = (stops[i] >> shift) & 0xFF, b = (stops[i + 1] >> shift) & 0xFF;
    out |= static_cast<Colour>(a + (b - a) * t) << shift;
  }
  return out;
}

}  // namespace

Torus BuildTorus(int ringSegments, int tubeSegments, double tubeRadius) {
  Torus torus;
  // The remainders close both loops: in a 48 by 24 grid, (48, 23) gives 23, back on the first ring
  // step.
  const auto index = [&](int i, int j) {
    return static_cast<std::int32_t>((i % ringSegments) * tubeSegments + j % tubeSegments);
  };
  for (int i = 0; i < ringSegments; ++i) {
    const double u = 2 * std::numbers::pi * i / ringSegments;
    const Colour colour = RingColour(static_cast<double>(i) / ringSegments);
    for (int j = 0; j < tubeSegments; ++j) {
      const double v = 2 * std::numbers::pi * j / tubeSegments;
      const Vector3 normal{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
      const double reach = 1.0 + tubeRadius * std::cos(v);
      torus.vertices.push_back(
          {{reach * std::cos(u), reach * std::sin(u), tubeRadius * std::sin(v)}, normal, colour});
    }
  }
  for (int i = 0; i < ringSegments; ++i)
    for (int j = 0; j < tubeSegments; ++j) {
      const std::int32_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1),
                         d = index(i, j + 1);
      // OrderBackToFront depends on this winding to tell front from back.
      torus.triangles.push_back({a, b, c});
      torus.triangles.push_back({a, c, d});
      // The quad's other two sides come from its neighbours, so no edge is drawn twice.
      torus.edges.push_back({a, b, mesh_element::kLineAA});
      torus.edges.push_back({a, d, mesh_element::kLineAA});
    }
  return torus;
}

}  // namespace kelvane::mesh_demo
