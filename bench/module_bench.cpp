// Render calls of the frequency display on loud noise, music and silence at
// 640x480 and 1920x1080, one thread; and the analysis on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "band_lanes.h"
#include "bench_frames.h"
#include "module/module.h"

namespace kelvane {
namespace {

void BM_ModuleRender(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  ModuleInit();
  const auto frame = MakeFrame(static_cast<Signal>(state.range(2)));
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    ModuleRender(pixels.data(), width, height, width, frame.get());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
// Arguments: width, height, signal (0 loud, 1 music, 2 silence).
BENCHMARK(BM_ModuleRender)
    ->ArgNames({"w", "h", "signal"})
    ->Args({640, 480, kLoud})
    ->Args({640, 480, kMusic})
    ->Args({640, 480, kSilence})
    ->Args({1920, 1080, kLoud})
    ->Args({1920, 1080, kMusic})
    ->Args({1920, 1080, kSilence})
    ->Unit(benchmark::kMicrosecond);

void BM_ResonatorLevel(benchmark::State& state) {
  ModuleInit();
  const auto frame = MakeFrame(kLoud);
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResonatorLevel(frame->samples[0], BandCoefficients[index]));
    index = (index + 7) % kBandCount;
  }
}
BENCHMARK(BM_ResonatorLevel);

// Both channels of kMaxLaneBands bands per call, through lanes of each
// width (lanes::LaneWidth: 0 plain, 1 SSE2, 2 AVX2, 3 AVX-512); items are bands.
void BM_ResonatorLevelsOfBands(benchmark::State& state) {
  ModuleInit();
  const auto frame = MakeFrame(kLoud);
  LaneSamples samples;
  PrepareLaneSamples(frame.get(), &samples);
  double upper[kMaxLaneBands], lower[kMaxLaneBands];
  const auto width = static_cast<lanes::LaneWidth>(state.range(0));
  if (!ResonatorLevelsOfBandsWith(width, samples, BandCoefficients + 500, BandWeights + 500, kMaxLaneBands, upper, lower)) {
    state.SkipWithError("these lanes are not available here");
    return;
  }
  for (auto _ : state) {
    ResonatorLevelsOfBandsWith(width, samples, BandCoefficients + 500, BandWeights + 500, kMaxLaneBands, upper, lower);
    benchmark::DoNotOptimize(upper);
    benchmark::DoNotOptimize(lower);
  }
  state.SetItemsProcessed(state.iterations() * kMaxLaneBands);
}
BENCHMARK(BM_ResonatorLevelsOfBands)->ArgName("lanes")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
}  // namespace kelvane
