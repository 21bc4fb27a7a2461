// What the mesh demo shows: its torus in its starting pose, the elements it
// draws, and its lights and viewer.
#pragma once

#include <vector>

#include "mesh/mesh.h"
#include "mesh_demo/torus.h"

namespace kelvane::mesh_demo {

inline constexpr Colour kDemoAmbient = 0x00303848;
inline constexpr double kDemoAmbientIntensity = 1.0;

// The torus, tilted towards the eye before it starts to turn.
Torus DemoTorus();
// Each triangle twice (its fill is translucent, and a second pass brings it
// to three quarters of the shaded colour), then the antialiased edges.
std::vector<MeshElement> DemoElements(const Torus& torus);
// A point light and a directional light; the eye at (0, 0, -5).
Scene DemoScene();

}  // namespace kelvane::mesh_demo
