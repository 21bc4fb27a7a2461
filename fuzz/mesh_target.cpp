// The mesh toolkit: rotation, lighting and projection, and drawing, with
// hostile positions, normals, lights and view settings, onto surfaces of any
// size between inaccessible pages. Vertex and element arrays are exactly as
// long as the counts say, so a read or write past them is caught.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "harness/call_limit.h"
#include "harness/checks.h"
#include "harness/fuzz_input.h"
#include "mesh/mesh.h"
#include "support/paged_surface.h"

namespace kelvane::fuzz {
namespace {

Vector3 ReadVector(FuzzInput& in) { return {in.Real(), in.Real(), in.Real()}; }

}  // namespace
}  // namespace kelvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::fuzz;
  FuzzInput in(data, size);

  const std::int32_t count = static_cast<std::int32_t>(in.Choice(17));
  std::vector<ModelVertex> model(static_cast<std::size_t>(count));
  for (auto& v : model) v = {ReadVector(in), ReadVector(in), in.Colour()};

  {
    const double ax = in.Real(), ay = in.Real(), az = in.Real();
    CallLimit limit("RotateModel", 0);
    // A count of 0 or less does nothing, whatever the array.
    RotateModel(model.data(), in.Flag() ? count : -static_cast<std::int32_t>(in.Byte()), ax, ay, az);
  }
  {
    Vector3 v = ReadVector(in);
    const Vector3 u = ReadVector(in);
    CallLimit limit("vector measures", 0);
    RotateVector(&v, in.Real(), in.Real(), in.Real());
    (void)VectorLength(v);
    const double c = VectorCosine(u, v);
    // Within -1 .. 1 up to rounding, where no square or product leaves the
    // normal range (beyond it the defined arithmetic may overflow or lose
    // its precision in denormals, and say 1.0000000005).
    const auto moderate = [](const Vector3& w) {
      for (const double e : {w.x, w.y, w.z})
        if (!(e == 0.0 || (std::fabs(e) >= 1e-70 && std::fabs(e) <= 1e70))) return false;
      return true;
    };
    if (moderate(u) && moderate(v))
      Check(!(c > 1.0000000001) && !(c < -1.0000000001), "VectorCosine outside -1 .. 1");
  }

  Scene scene{};
  for (auto& light : scene.lights)
    light = {ReadVector(in), in.Colour(), in.Real(), in.Flag() ? in.Int() : static_cast<std::int32_t>(in.Choice(2))};
  scene.lightCount = in.Flag() ? in.Int() : static_cast<std::int32_t>(in.Choice(kMaxLights + 1));
  scene.viewDistance = in.Real();
  scene.viewScale = in.Real();
  scene.nearLimit = in.Real();
  const Colour ambient = in.Colour();
  const double ambientIntensity = in.Real();

  std::vector<ScreenVertex> screen(static_cast<std::size_t>(count));
  for (auto& v : screen) v = {1.5, 2.5, 0, 0x00ABCDEFu};
  {
    CallLimit limit("LightAndProject", 0);
    LightAndProject(screen.data(), model.data(), count, ambient, ambientIntensity, scene);
  }
  // (Outside the caller's limits a lit colour may wrap into its top byte.)
  for (const auto& v : screen) Check(v.hidden == 0 || v.hidden == 1, "hidden is neither 0 nor 1");
  if (count == 0) return 0;

  const std::int32_t elementCount = static_cast<std::int32_t>(in.Choice(12));
  std::vector<MeshElement> elements(static_cast<std::size_t>(elementCount));
  for (auto& e : elements) {
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    const std::uint32_t kind = in.Choice(4);
    e = {static_cast<std::int32_t>(in.Choice(n)), static_cast<std::int32_t>(in.Choice(n)),
         kind == 0 ? mesh_element::kLine : kind == 1 ? mesh_element::kLineAA : static_cast<std::int32_t>(in.Choice(n))};
  }
  // Now and then a vertex moved anywhere, hidden or not.
  if (in.Flag()) {
    ScreenVertex& v = screen[in.Choice(static_cast<std::uint32_t>(count))];
    v = {in.Real(), in.Real(), static_cast<std::int32_t>(in.Choice(2)), in.Colour()};
  }

  std::int32_t width = in.Side(), height = in.Side();
  // Without pixels, the other side may be anything.
  if ((width <= 0 || height <= 0) && in.Flag()) (width <= 0 ? height : width) = in.Int();
  const std::int32_t pitch = width <= 0 || height <= 0 ? in.Int() : width + static_cast<std::int32_t>(in.Choice(5));
  const bool bottomUp = in.Flag() && pitch != std::numeric_limits<std::int32_t>::min();
  testing::PagedSurface surface(width, height, bottomUp ? -pitch : pitch, in.Flag());
  const Colour background = in.Colour();
  if (width > 0 && height > 0 && std::int64_t{width} * height <= 65536) surface.Fill(background);
  {
    CallLimit limit("DrawMesh", PixelsOf(width, height));
    DrawMesh(screen.data(), elements.data(), elementCount, surface.get());
  }
  Check(surface.PaddingIntact(), "a word off the surface was written");
  return 0;
}
