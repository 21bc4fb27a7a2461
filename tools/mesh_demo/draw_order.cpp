/*
 * Drops triangles turned away from the eye, gives the remaining elements a depth key, sorts by it
 * and returns the elements alone. Elements hold vertex indices, so the result holds only for the
 * pose passed in.
 */
#include "mesh_demo/draw_order.h"

#include <algorithm>

namespace kelvane::mesh_demo {
namespace {

bool IsLine(const MeshElement& e) { return e.third == mesh_element::kLine || e.third == mesh_element::kLineAA; }

struct Keyed {
  double depth;
  MeshElement element;
};

}  // namespace

std::vector<MeshElement> OrderBackToFront(const std::vector<ModelVertex>& vertices,
                                          const std::vector<MeshElement>& elements,
                                          double viewDistance) {
  std::vector<Keyed> keyed;
  keyed.reserve(elements.size());
  for (const MeshElement& e : elements) {
    const Vector3 a = vertices[e.first].position, b = vertices[e.second].position;
    if (IsLine(e)) {
      // Lines skip the facing test, so those on the far side are kept too.
      keyed.push_back({(a.z + b.z) / 2, e});
      continue;
    }
    const Vector3 c = vertices[e.third].position;
    // Facing the eye when the face normal points towards it.
    const Vector3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, ac{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vector3 normal{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z,
                         ab.x * ac.y - ab.y * ac.x};
    const Vector3 toEye{-a.x, -a.y, -viewDistance - a.z};
    // Zero means edge-on or without area, and is dropped too. With a, b, c at (0,0,0), (1,0,0),
    // (0,1,0) the normal is (0,0,1); at viewDistance 5 the product is -5, so the triangle goes.
    if (normal.x * toEye.x + normal.y * toEye.y + normal.z * toEye.z <= 0) continue;
    keyed.push_back({(a.z + b.z + c.z) / 3, e});
  }
  // Larger z lies farther from the eye. stable_sort keeps the given order
  // among equal depths.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& p, const Keyed& q) {
    if (p.depth != q.depth) return p.depth > q.depth;
    return !IsLine(p.element) && IsLine(q.element);
  });
  std::vector<MeshElement> ordered;
  ordered.reserve(keyed.size());
  for (const Keyed& k : keyed) ordered.push_back(k.element);
  return ordered;
}

}  // namespace kelvane::mesh_demo
