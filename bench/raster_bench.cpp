// Gradient lines, shaded triangles and glow discs on fixed sets, at 640x480.
// The "far" sets reach millions of pixels off the surface: with off-surface
// work skipped in bulk they cost about what their visible parts cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace kelvane {
namespace {

constexpr int kWidth = 640, kHeight = 480;

// A fixed pseudo-random sequence, the same in every run.
class Fixed {
 public:
  std::int32_t In(std::int32_t lo, std::int32_t hi) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return lo + static_cast<std::int32_t>((state_ >> 33) % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_ = 42;
};

struct Frame {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);
  Surface surface{pixels.data(), kWidth, kHeight, kWidth};
};

// Reach 0: both ends on the surface; otherwise ends up to `reach` pixels off it.
void BM_DrawLine(benchmark::State& state) {
  const std::int32_t reach = static_cast<std::int32_t>(state.range(0));
  const bool graded = state.range(1) != 0;
  Fixed random;
  struct Line {
    std::int32_t x0, y0, x1, y1;
  };
  std::vector<Line> lines(256);
  for (Line& l : lines)
    l = {random.In(-reach, kWidth - 1 + reach), random.In(-reach, kHeight - 1 + reach),
         random.In(-reach, kWidth - 1 + reach), random.In(-reach, kHeight - 1 + reach)};
  Frame frame;
  for (auto _ : state) {
    for (const Line& l : lines)
      DrawLine(l.x0, l.y0, l.x1, l.y1, 0x00FF8040, graded ? 0x004080FF : 0x00FF8040, &frame.surface);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_DrawLine)
    ->ArgNames({"reach", "graded"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({400, 1})
    ->Args({100000000, 1})
    ->Unit(benchmark::kMicrosecond);

// Triangles of about `size` pixels across, centred on the surface or, with
// reach, anywhere up to reach pixels round it.
void BM_FillTriangle(benchmark::State& state) {
  const std::int32_t size = static_cast<std::int32_t>(state.range(0));
  const std::int32_t reach = static_cast<std::int32_t>(state.range(1));
  Fixed random;
  struct Triangle {
    std::int32_t x[3], y[3];
  };
  std::vector<Triangle> triangles(64);
  for (Triangle& t : triangles) {
    const std::int32_t cx = random.In(-reach, kWidth - 1 + reach), cy = random.In(-reach, kHeight - 1 + reach);
    for (int k = 0; k < 3; ++k) {
      t.x[k] = cx + random.In(-size / 2, size / 2);
      t.y[k] = cy + random.In(-size / 2, size / 2);
    }
  }
  Frame frame;
  for (auto _ : state) {
    for (const Triangle& t : triangles)
      FillTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x00FF0000, 0x0000FF00,
                   0x000000FF, &frame.surface);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.size()));
}
BENCHMARK(BM_FillTriangle)
    ->ArgNames({"size", "reach"})
    ->Args({16, 0})
    ->Args({160, 0})
    ->Args({160, 300})
    ->Args({40000000, 0})
    ->Unit(benchmark::kMicrosecond);

// 32 discs of the given radius across the surface, in one mode.
void BM_DrawGlowDisc(benchmark::State& state) {
  const std::int32_t mode = static_cast<std::int32_t>(state.range(0));
  const double radius = static_cast<double>(state.range(1));
  Fixed random;
  std::vector<std::int32_t> centres(64);
  for (std::size_t k = 0; k < centres.size(); k += 2) {
    centres[k] = random.In(0, kWidth - 1);
    centres[k + 1] = random.In(0, kHeight - 1);
  }
  Frame frame;
  for (auto _ : state) {
    for (std::size_t k = 0; k < centres.size(); k += 2)
      DrawGlowDisc(centres[k] + 0.25, centres[k + 1] + 0.5, radius, mode, 0x00406080, 200,
                   &frame.surface);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(centres.size() / 2));
}
BENCHMARK(BM_DrawGlowDisc)
    ->ArgNames({"mode", "radius"})
    ->Args({5, 8})
    ->Args({5, 40})
    ->Args({0, 40})
    ->Args({1, 40})
    ->Args({20, 40})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
