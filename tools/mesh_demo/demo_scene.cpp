/*
 * Builds the demo's fixed inputs: DemoTorus makes the model, DemoElements turns its triangles and
 * edges into one index list, and DemoScene fills in lights and viewer.
 */
#include "mesh_demo/demo_scene.h"

namespace kelvane::mesh_demo {

Torus DemoTorus() {
  Torus torus = BuildTorus(48, 24, 0.38);
  RotateModel(torus.vertices.data(), static_cast<std::int32_t>(torus.vertices.size()), 0.6, 0.25,
              0.0);
  return torus;
}

std::vector<MeshElement> DemoElements(const Torus& torus) {
  std::vector<MeshElement> elements;
  // Inserting the pair side by side keeps both passes together after a stable sort.
  for (const MeshElement& t : torus.triangles) elements.insert(elements.end(), {t, t});
  elements.insert(elements.end(), torus.edges.begin(), torus.edges.end());
  return elements;
}

Scene DemoScene() {
  Scene scene{};
  scene.lights[0] = {{-2.5, -2.0, -3.0}, 0x00FFE0B0, 3.0, light_type::kPoint};
  scene.lights[1] = {{1.0, -0.6, -0.8}, 0x0080A0FF, 0.6, light_type::kDirectional};
  scene.lightCount = 2;
  scene.viewDistance = 5.0;
  scene.viewScale = 2.3;
  scene.nearLimit = 0.5;
  return scene;
}

}  // namespace kelvane::mesh_demo
