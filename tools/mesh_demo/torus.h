// The mesh demo's model and lighting: a torus built in code, with vertex
// normals and a colour that runs round the ring.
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

// The demo's lights: a point light and a directional light, with the eye at
// (0, 0, -viewDistance).
Scene DemoScene();
// Colour and factor of the demo's ambient light.
inline constexpr Colour kDemoAmbient = 0x00303848;
inline constexpr double kDemoAmbientIntensity = 1.0;

}  // namespace kelvane::mesh_demo
