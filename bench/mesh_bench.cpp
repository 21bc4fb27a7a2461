// The mesh toolkit on the demo's torus: lighting and projection of a few
// thousand vertices with three lights, and drawing one pose of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "tools/mesh_demo/torus.h"

namespace kelvane {
namespace {

using mesh_demo::BuildTorus;
using mesh_demo::DemoScene;
using mesh_demo::Torus;

// The demo's point and directional light and a second point light.
Scene ThreeLights() {
  Scene scene = DemoScene();
  scene.lights[scene.lightCount++] = {{2.0, 1.5, -2.5}, 0x0060FF90, 2.0, PointLight};
  return scene;
}

void BM_LightAndProject(benchmark::State& state) {
  Torus torus = BuildTorus(64, 48, 0.42);  // 3072 vertices
  const auto count = static_cast<std::int32_t>(torus.vertices.size());
  RotateModel(torus.vertices.data(), count, 1.05, 0.35, 0.0);
  const Scene scene = ThreeLights();
  std::vector<ScreenVertex> screen(torus.vertices.size());
  for (auto _ : state) {
    LightAndProject(screen.data(), torus.vertices.data(), count, mesh_demo::kDemoAmbient,
                    mesh_demo::kDemoAmbientIntensity, scene);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LightAndProject)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
