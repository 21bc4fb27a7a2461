// Draws through the installed toolkits and checks what landed; exits 0 when
// every pixel is as drawn.
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "mesh/mesh.h"
#include "raster/raster.h"

namespace {

bool RasterDraws() {
  std::uint32_t pixels[16 * 8] = {};
  const kelvane::Surface surface{pixels, 16, 8, 16};
  kelvane::FillSurface(&surface, 0x00000000);
  kelvane::DrawLine(0, 0, 4, 0, 0x00FF0000, 0x000000FF, &surface);  // colour of the end first
  kelvane::DrawDigits("7", 8, 1, 1, 0x00FFFFFF, &surface);
  return pixels[0] == 0xFF0000FF && pixels[2] == 0xFF7F007F && pixels[4] == 0xFFFF0000 &&
         pixels[16 + 8] == 0x00FFFFFF && pixels[16 * 5 + 9] == 0x00FFFFFF &&
         pixels[16 * 7 + 15] == 0xFF000000;
}

// A vertex turned from (0.25, 0, 0) to (0, 0.25, 0), lit by the ambient light
// alone (red 200, green 100 at a quarter: 50, 25) and drawn as a one-pixel
// line at view (0, 0.25): pixel (8, 4 + 0.25 * 8) on 16 x 8.
bool MeshDraws() {
  kelvane::ModelVertex vertex{{0.25, 0, 0}, {0, 0, -1}, 0x00C86400};
  kelvane::RotateModel(&vertex, 1, 0, 0, std::numbers::pi / 2);
  kelvane::Scene scene{};
  scene.viewDistance = 4;
  scene.viewScale = 1;
  scene.nearLimit = 1;
  kelvane::ScreenVertex screen{};
  kelvane::LightAndProject(&screen, &vertex, 1, 0x00404040, 1, scene);

  std::uint32_t pixels[16 * 8] = {};
  const kelvane::Surface surface{pixels, 16, 8, 16};
  const kelvane::MeshElement element{0, 0, kelvane::mesh_element::kLine};
  kelvane::DrawMesh(&screen, &element, 1, &surface);
  int written = 0;
  for (std::uint32_t p : pixels) written += p != 0;
  return screen.colour == 0x321900 && written == 1 && pixels[16 * 6 + 8] == 0xFF321900;
}

}  // namespace

int main() {
  const bool raster = RasterDraws(), mesh = MeshDraws();
  std::puts(raster ? "consumer: raster drawn as expected" : "consumer: wrong raster pixels");
  std::puts(mesh ? "consumer: mesh drawn as expected" : "consumer: wrong mesh pixels");
  return raster && mesh ? 0 : 1;
}
