// The mesh toolkit on the demo's torus: lighting and projection of a few
// thousand vertices with three lights, and drawing one pose of the demo.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh_demo/demo_scene.h"
#include "mesh_demo/draw_order.h"
#include "mesh_demo/torus.h"

namespace kelvane {
namespace {

using namespace mesh_demo;

void BM_LightAndProject(benchmark::State& state) {
  Torus torus = BuildTorus(64, 48, 0.38);  // 3072 vertices
  const auto count = static_cast<std::int32_t>(torus.vertices.size());
  RotateModel(torus.vertices.data(), count, 0.6, 0.25, 0.0);
  // The demo's point and directional light and a second point light.
  Scene scene = DemoScene();
  scene.lights[scene.lightCount++] = {{2.0, 1.5, -2.5}, 0x0060FF90, 2.0, light_type::kPoint};
  std::vector<ScreenVertex> screen(torus.vertices.size());
  for (auto _ : state) {
    LightAndProject(screen.data(), torus.vertices.data(), count, kDemoAmbient,
                    kDemoAmbientIntensity, scene);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LightAndProject)->Unit(benchmark::kMicrosecond);

// One frame of the demo at 640x480: the elements already ordered back to
// front, as the demo hands them over.
void BM_DrawMesh(benchmark::State& state) {
  const Torus torus = DemoTorus();
  const Scene scene = DemoScene();
  std::vector<ScreenVertex> screen(torus.vertices.size());
  LightAndProject(screen.data(), torus.vertices.data(),
                  static_cast<std::int32_t>(torus.vertices.size()), kDemoAmbient,
                  kDemoAmbientIntensity, scene);
  const std::vector<MeshElement> ordered =
      OrderBackToFront(torus.vertices, DemoElements(torus), scene.viewDistance);
  const auto count = static_cast<std::int32_t>(ordered.size());
  std::vector<std::uint32_t> pixels(640 * 480, 0x00080A10);
  const Surface surface{pixels.data(), 640, 480, 640};
  for (auto _ : state) {
    DrawMesh(screen.data(), ordered.data(), count, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
