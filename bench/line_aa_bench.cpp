// Antialiased lines: DrawLineAA in each mode on a fixed set (bench/line_set.h),
// beside a plain hand-written Wu line (two pixels a step along the major
// axis, blended as mode 5 blends) on the same lines, per line and per pixel
// touched; and upright lines such as the frequency display's bars.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "line_set.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

using bench::Line;

// Xiaolin Wu's line in its textbook form: one step per pixel of the major
// axis, two pixels blended by their coverage; pixels off the surface skipped.
// Count: return the pixels touched (counted outside the timed loop, as for
// DrawLineAA, so that neither side times its own bookkeeping).
template <bool Count>
std::int64_t WuLine(double x0, double y0, double x1, double y1, Colour colour, const Surface* s) {
  std::int64_t touched = 0;
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double gradient = x1 == x0 ? 1.0 : (y1 - y0) / (x1 - x0);
  const auto plot = [&](int major, int minor, double coverage) {
    const int x = steep ? minor : major, y = steep ? major : minor;
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
    std::uint32_t* p = PixelAddress(s, x, y);
    *p = MixColours(colour, *p, static_cast<std::int32_t>(coverage * 256.0));
    if constexpr (Count) ++touched;
  };
  const int first = static_cast<int>(std::floor(x0 + 0.5)), last = static_cast<int>(std::floor(x1 + 0.5));
  double y = y0 + gradient * (first - x0);
  for (int x = first; x <= last; ++x, y += gradient) {
    const double row = std::floor(y), f = y - row;
    plot(x, static_cast<int>(row), 1.0 - f);
    plot(x, static_cast<int>(row) + 1, f);
  }
  return touched;
}

void SetPixelCounters(benchmark::State& state, std::int64_t pixelsPerRound, std::size_t lines) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
  state.counters["pixels"] = static_cast<double>(pixelsPerRound);
  // Time per pixel touched.
  state.counters["time_per_pixel"] = benchmark::Counter(
      static_cast<double>(pixelsPerRound) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Argument 0: the mixed set, 1: the inside set (solid lines, all drawn).
void BM_DrawLineAA(benchmark::State& state) {
  const bool inside = state.range(1) != 0;
  const auto lines = bench::LineSet(inside);
  std::vector<std::uint32_t> pixels(bench::kWidth * bench::kHeight);
  const Surface surface{pixels.data(), bench::kWidth, bench::kHeight, bench::kWidth};
  const auto mode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    for (const Line& l : lines) DrawLineAA(l.x0, l.y0, l.x1, l.y1, mode, l.c0, l.c1, 256, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::int64_t touched = 0;
  for (const Line& l : lines) touched += bench::SplatPixels(l);
  if (inside) SetPixelCounters(state, touched, lines.size());
  else state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_DrawLineAA)
    ->ArgNames({"mode", "inside"})
    ->Args({5, 0})
    ->Args({0, 0})
    ->Args({10, 0})
    ->Args({5, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_WuLine(benchmark::State& state) {
  const auto lines = bench::LineSet(state.range(0) != 0);
  std::vector<std::uint32_t> pixels(bench::kWidth * bench::kHeight);
  const Surface surface{pixels.data(), bench::kWidth, bench::kHeight, bench::kWidth};
  for (auto _ : state) {
    for (const Line& l : lines) WuLine<false>(l.x0, l.y0, l.x1, l.y1, l.c0, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::int64_t touched = 0;
  for (const Line& l : lines) touched += WuLine<true>(l.x0, l.y0, l.x1, l.y1, l.c0, &surface);
  SetPixelCounters(state, touched, lines.size());
}
BENCHMARK(BM_WuLine)->ArgName("inside")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Upright lines on whole columns of a tall surface, like the display's bars.
void BM_UprightLines(benchmark::State& state) {
  const int width = 1920, height = 1080;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const Surface surface{pixels.data(), width, height, width};
  for (auto _ : state) {
    for (int x = 100; x < width; x += 100)
      DrawLineAA(x, 1.3, x, height - 2.4, 5, 0x808080, 0x808080, 256, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 19);
}
BENCHMARK(BM_UprightLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
