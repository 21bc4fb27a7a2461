// One render call of the frequency display on a loud stereo frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "module/module.h"

namespace kelvane {
namespace {

std::unique_ptr<HostFrame> LoudFrame() {
  auto frame = std::make_unique<HostFrame>(HostFrame{});
  std::uint32_t state = 1;
  for (int n = 0; n < 512; ++n) {
    state = state * 1664525u + 1013904223u;
    // Full-scale noise on the left, a square wave on the right.
    frame->samples[0][n] = static_cast<std::int8_t>(state >> 24);
    frame->samples[1][n] = static_cast<std::int8_t>(n % 8 < 4 ? 127 : -128);
  }
  return frame;
}

void BM_ModuleRender(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  ModuleInit();
  const auto frame = LoudFrame();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    ModuleRender(pixels.data(), width, height, width, frame.get());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModuleRender)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_ResonatorLevel(benchmark::State& state) {
  ModuleInit();
  const auto frame = LoudFrame();
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResonatorLevel(frame->samples[0], BandCoefficients[index]));
    index = (index + 7) % kBandCount;
  }
}
BENCHMARK(BM_ResonatorLevel);

}  // namespace
}  // namespace kelvane
