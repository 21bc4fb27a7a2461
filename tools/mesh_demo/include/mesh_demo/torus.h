// A torus built in code, with vertex normals and a colour that runs round
// the ring.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

namespace kelvane::mesh_demo {

struct Torus {
  std::vector<ModelVertex> vertices;
  // Two per quad of the surface, wound so that they face outwards.
  std::vector<MeshElement> triangles;
  // Antialiased lines along the ring and round the tube, one per quad side.
  std::vector<MeshElement> edges;
};

// ringSegments quads round the ring, tubeSegments round the tube (3 or more
// each); ring radius 1, tube radius tubeRadius, centred on the model origin.
Torus BuildTorus(int ringSegments, int tubeSegments, double tubeRadius);

}  // namespace kelvane::mesh_demo
