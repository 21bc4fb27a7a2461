// Antialiased lines on a fixed set: short and long, steep and shallow, inside
// and clipped, one-coloured and graded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace kelvane {
namespace {

struct Line {
  double x0, y0, x1, y1;
  Colour c0, c1;
};

std::vector<Line> FixedLines() {
  std::vector<Line> lines;
  std::uint32_t state = 42;
  const auto next = [&](double span) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24) * span;
  };
  for (int i = 0; i < 256; ++i) {
    const double margin = i % 4 == 0 ? 200.0 : 0.0;  // a quarter reach off the surface
    const Colour c0 = 0x00FF8040, c1 = i % 2 ? c0 : 0x004080FF;
    lines.push_back({next(640 + 2 * margin) - margin, next(480 + 2 * margin) - margin,
                     next(640 + 2 * margin) - margin, next(480 + 2 * margin) - margin, c0, c1});
  }
  return lines;
}

void BM_DrawLineAA(benchmark::State& state) {
  const auto lines = FixedLines();
  std::vector<std::uint32_t> pixels(640 * 480);
  const Surface surface{pixels.data(), 640, 480, 640};
  const auto mode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    for (const Line& l : lines) DrawLineAA(l.x0, l.y0, l.x1, l.y1, mode, l.c0, l.c1, 256, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_DrawLineAA)->Arg(5)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
