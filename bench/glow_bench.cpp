// Glow discs in the adding modes (0, 1 and 20) beside a plain loop over the
// same disc: every pixel of its box, its distance, its strength and one blend,
// the mode fixed in the loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace kelvane {
namespace {

// Times two ways of drawing the same 32 glow discs on a 640x480 surface, one benchmark per mode
// and eight runs each (four radii, both drawers). Centres supplies repeatable positions, and
// BM_Glow sends each to PlainGlow or DrawGlowDisc. Pixels are not cleared between rounds, so later
// discs add onto what earlier ones left.
constexpr int kWidth = 640, kHeight = 480;

template <int Mode>
void PlainGlow(double cx, double cy, double radius, Colour colour, std::int32_t weight, const Surface* s) {
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius)));
  // Both ends are inclusive, so the last column and row are never written.
  const int x1 = std::min(s->width - 2, static_cast<int>(std::ceil(cx + radius)));
  const int y1 = std::min(s->height - 2, static_cast<int>(std::ceil(cy + radius)));
  // Only mode 20 uses this: its colour ignores distance, so the disc is flat up to the rim.
  const Colour flat = MixColours(colour, 0, weight);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double ex = x - cx, ey = y - cy;
      const double f = 1.0 - std::sqrt(ex * ex + ey * ey) / radius;
      // Written as a negation so that NaN is skipped too, as from 0/0 at the centre of a zero
      // radius.
      if (!(f > 0.0)) continue;
      std::uint32_t* p = PixelAddress(s, x, y);
      // With weight 200 and radius 8, a pixel 2 away has f = 0.75 and v = 150.
      const auto v = static_cast<std::int32_t>(weight * f);
      if constexpr (Mode == 0) *p = AddWithSpill(*p, colour, v);
      if constexpr (Mode == 1) *p = AddKeepOverflow(MixColours(colour, 0, v), *p);
      if constexpr (Mode == 20) *p = AddSaturating(flat, *p);
    }
}

// Returns x, y pairs in one flat list; the fixed seed gives every run the same discs.
std::vector<double> Centres() {
  std::vector<double> centres;
  std::uint32_t state = 7;
  for (int k = 0; k < 32; ++k) {
    // Unsigned wraparound is intended; the shift below drops the low bits, which repeat soonest.
    state = state * 1664525u + 1013904223u;
    centres.push_back((state >> 8) % kWidth + 0.25);
    state = state * 1664525u + 1013904223u;
    centres.push_back((state >> 8) % kHeight + 0.5);
  }
  return centres;
}

// Arguments: mode, radius, and 1 for the plain loop, 0 for DrawGlowDisc.
template <int Mode>
void BM_Glow(benchmark::State& state) {
  const double radius = static_cast<double>(state.range(0));
  const bool plain = state.range(1) != 0;
  const std::vector<double> centres = Centres();
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  const Surface surface{pixels.data(), kWidth, kHeight, kWidth};
  for (auto _ : state) {
    for (std::size_t k = 0; k < centres.size(); k += 2) {
      if (plain) PlainGlow<Mode>(centres[k], centres[k + 1], radius, 0x00406080, 200, &surface);
      else DrawGlowDisc(centres[k], centres[k + 1], radius, Mode, 0x00406080, 200, &surface);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  // Items are discs, two list entries each.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(centres.size() / 2));
}
BENCHMARK_TEMPLATE(BM_Glow, 0)->ArgNames({"radius", "plain"})->ArgsProduct({{1, 3, 8, 40}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Glow, 1)->ArgNames({"radius", "plain"})->ArgsProduct({{1, 3, 8, 40}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Glow, 20)->ArgNames({"radius", "plain"})->ArgsProduct({{1, 3, 8, 40}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
