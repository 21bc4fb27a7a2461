// Render calls of the frequency display on loud noise, music and silence at
// 640x480 and 1920x1080, one thread; and the analysis on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "band_lanes.h"
#include "module/module.h"

namespace kelvane {
namespace {

enum Signal { kLoud, kMusic, kSilence };

std::unique_ptr<HostFrame> MakeFrame(Signal signal) {
  auto frame = std::make_unique<HostFrame>(HostFrame{});
  std::uint32_t state = 1;
  constexpr double kTurn = 2.0 * 3.14159265358979323846 / 44100.0;
  for (int n = 0; n < 512; ++n) {
    state = state * 1664525u + 1013904223u;
    const auto noise = static_cast<std::int8_t>(state >> 24);
    if (signal == kLoud) {
      // Full-scale noise on the left, a square wave on the right.
      frame->samples[0][n] = noise;
      frame->samples[1][n] = static_cast<std::int8_t>(n % 8 < 4 ? 127 : -128);
    } else if (signal == kMusic) {
      // A chord over a bass note with a little hiss, as loud as a moderate
      // passage of music; the channels mixed differently.
      const double chord = 30 * std::sin(220.0 * kTurn * n) + 22 * std::sin(277.18 * kTurn * n) +
                           18 * std::sin(329.63 * kTurn * n) + 8 * std::sin(1760.0 * kTurn * n);
      const double bass = 35 * std::sin(55.0 * kTurn * n);
      frame->samples[0][n] = static_cast<std::int8_t>(std::lround(chord + 0.5 * bass + noise / 32));
      frame->samples[1][n] = static_cast<std::int8_t>(std::lround(0.6 * chord + bass + noise / 24));
    }
  }
  return frame;
}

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
// width (lanes::LaneWidth: 0 plain, 1 SSE2, 2 AVX2); items are bands.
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
BENCHMARK(BM_ResonatorLevelsOfBands)->ArgName("lanes")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace kelvane
