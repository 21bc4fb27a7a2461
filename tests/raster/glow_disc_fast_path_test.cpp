// The glow disc against its plain form (every pixel of the box, one at a time,
// the mode chosen per pixel) on seeded random discs: every word of every
// surface, on guarded buffers with padded and bottom-up rows, in every mode,
// with centres on and between pixels, discs over the borders and weights in
// and out of the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;
using testing::Seeded;

void PlainGlowDisc(double cx, double cy, double radius, std::int32_t mode, Colour colour,
                   std::int32_t weight, GuardedSurface& s) {
  const double left = std::max(0.0, std::floor(cx - radius)), top = std::max(0.0, std::floor(cy - radius));
  const double right = std::min(s.width() - 2.0, std::ceil(cx + radius));
  const double bottom = std::min(s.height() - 2.0, std::ceil(cy + radius));
  if (!(left <= right && top <= bottom)) return;
  for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y)
    for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
      const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      const double f = 1.0 - d / radius;
      if (!(f > 0.0)) continue;
      const auto v = static_cast<std::int32_t>(weight * f);
      std::uint32_t& p = s.at(x, y);
      if (mode == 0) p = AddWithSpill(p, colour, v);
      if (mode == 1) p = AddKeepOverflow(MixColours(colour, 0, v), p);
      if (mode == 5) p = MixColours(colour, p, v);
      if (mode == 20) p = AddSaturating(MixColours(colour, 0, weight), p);
    }
}

struct Shape {
  int width, height, pitch;
};

TEST(DrawGlowDiscFastPath, EveryWordMatchesThePlainForm) {
  std::vector<Shape> shapes;
  for (int width = 1; width <= 18; ++width)
    for (int height : {1, 2, 3, 5, 18})
      for (int pitch : {width, width + 3, -width, -(width + 5)}) shapes.push_back({width, height, pitch});
  for (const Shape& big : {Shape{64, 48, 64}, Shape{101, 37, 107}, Shape{33, 90, -40}}) shapes.push_back(big);

  Seeded random(20261223);
  const std::int32_t modes[] = {0, 1, 5, 20};
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 12; ++trial) {
      const std::int32_t mode = modes[random.Below(4)];
      const double w = shape.width, h = shape.height;
      // Centres on whole, half and random positions, some off the surface.
      double cx = random.Uniform(-0.3 * w - 2, 1.3 * w + 2), cy = random.Uniform(-0.3 * h - 2, 1.3 * h + 2);
      if (trial % 3 == 0) cx = std::floor(cx), cy = std::floor(cy) + 0.5;
      const double radius = trial % 4 == 0 ? random.Below(6) + 1.0 : random.Uniform(0.3, 0.7 * (w + h) + 1);
      const std::int32_t weight = trial % 5 == 4 ? 256 + random.Below(300) : random.Below(257);
      const Colour colour = random.Word();
      const std::uint32_t background = random.Word();

      GuardedSurface fast(shape.width, shape.height, background, shape.pitch);
      GuardedSurface plain(shape.width, shape.height, background, shape.pitch);
      // Each pixel differs, so a blend fed the wrong pixel shows.
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
          fast.at(x, y) = plain.at(x, y) = random.Word();
      DrawGlowDisc(cx, cy, radius, mode, colour, weight, fast.get());
      PlainGlowDisc(cx, cy, radius, mode, colour, weight, plain);
      ASSERT_EQ(fast.StrayWrite(), "");
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
          ASSERT_EQ(fast.at(x, y), plain.at(x, y))
              << "pixel (" << x << ", " << y << ") of " << shape.width << " x " << shape.height
              << " pitch " << shape.pitch << ", mode " << mode << ", centre (" << cx << ", " << cy
              << "), radius " << radius << ", weight " << weight;
    }
  }
}

}  // namespace
}  // namespace kelvane
