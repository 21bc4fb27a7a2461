#include "mesh/mesh.h"
#include "raster/truncate.h"

namespace kelvane {
namespace {

// View units to pixels: both axes scale by half the width, so y keeps the
// aspect of x and is centred on the middle row.
struct PixelMapping {
  double hw, hh;
  double X(const ScreenVertex& v) const { return v.x * hw + hw; }
  double Y(const ScreenVertex& v) const { return v.y * hw + hh; }
};

struct Pixel {
  std::int32_t x, y;
};

// The vertex's pixel, truncated toward zero; false when a coordinate is not a
// number or does not fit 32 bits, and the element is then skipped.
bool ToPixel(const PixelMapping& map, const ScreenVertex& v, Pixel* out) {
  return TruncateToInt32(map.X(v), &out->x) && TruncateToInt32(map.Y(v), &out->y);
}

}  // namespace

void DrawMesh(const ScreenVertex* vertices, const MeshElement* elements, std::int32_t count,
              const Surface* surface) {
  // A surface without pixels takes nothing: no element's walk is begun.
  if (surface->width <= 0 || surface->height <= 0) return;
  const PixelMapping map{surface->width / 2.0, surface->height / 2.0};
  for (std::int32_t i = 0; i < count; ++i) {
    const MeshElement& e = elements[i];
    const ScreenVertex& a = vertices[e.first];
    const ScreenVertex& b = vertices[e.second];
    // A hidden vertex's position and colour are stale; nothing of its elements is drawn.
    if (a.hidden != 0 || b.hidden != 0) continue;

    if (e.third == mesh_element::kLine) {
      Pixel pa, pb;
      if (!ToPixel(map, a, &pa) || !ToPixel(map, b, &pb)) continue;
      // DrawLine takes the colour of its second end first.
      DrawLine(pa.x, pa.y, pb.x, pb.y, b.colour, a.colour, surface);
    } else if (e.third == mesh_element::kLineAA) {
      // Real positions; DrawLineAA clips and refuses what is not a number.
      DrawLineAA(map.X(a), map.Y(a), map.X(b), map.Y(b), line_blend::kMaxChannels, a.colour, b.colour, 256,
                 surface);
    } else {
      const ScreenVertex& c = vertices[e.third];
      if (c.hidden != 0) continue;
      Pixel pa, pb, pc;
      if (!ToPixel(map, a, &pa) || !ToPixel(map, b, &pb) || !ToPixel(map, c, &pc)) continue;
      FillTriangle(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y, a.colour, b.colour, c.colour, surface);
    }
  }
}

}  // namespace kelvane
