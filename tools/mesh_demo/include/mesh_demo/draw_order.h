// Back-to-front ordering for DrawMesh, which draws in array order and does no
// depth sorting of its own.
#pragma once

#include <vector>

#include "mesh/mesh.h"

namespace kelvane::mesh_demo {

// The triangles that face the eye at (0, 0, -viewDistance) and all the lines,
// farthest first by the mean depth of their vertices. A line sorts just after
// the triangles at its depth, so that it stays on top of them.
std::vector<MeshElement> OrderBackToFront(const std::vector<ModelVertex>& vertices,
                                          const std::vector<MeshElement>& elements,
                                          double viewDistance);

}  // namespace kelvane::mesh_demo
