#include <cmath>

#include "mesh/mesh.h"

namespace kelvane {

double VectorLength(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double VectorCosine(Vector3 u, Vector3 v) {
  // One square root of the product of the squared lengths, not the product
  // of two lengths: the two round differently.
  const double r = std::sqrt((u.x * u.x + u.y * u.y + u.z * u.z) * (v.x * v.x + v.y * v.y + v.z * v.z));
  if (r == 0.0) return r;
  return (u.x * v.x + u.y * v.y + u.z * v.z) / r;
}

void RotateVector(Vector3* v, double angleX, double angleY, double angleZ) {
  const double cx = std::cos(angleX), sx = std::sin(angleX);
  const double cy = std::cos(angleY), sy = std::sin(angleY);
  const double cz = std::cos(angleZ), sz = std::sin(angleZ);
  // Three turns one after the other, each on what the one before left; folding
  // them into one matrix would round differently.
  const double y1 = v->y * cx - v->z * sx;
  const double z1 = v->y * sx + v->z * cx;
  const double x2 = v->x * cy + z1 * sy;
  const double z2 = z1 * cy - v->x * sy;
  const double x3 = x2 * cz - y1 * sz;
  const double y3 = x2 * sz + y1 * cz;
  *v = {x3, y3, z2};
}

void RotateModel(ModelVertex* vertices, std::int32_t count, double angleX, double angleY,
                 double angleZ) {
  for (std::int32_t i = 0; i < count; ++i) {
    RotateVector(&vertices[i].position, angleX, angleY, angleZ);
    RotateVector(&vertices[i].normal, angleX, angleY, angleZ);
  }
}

}  // namespace kelvane
