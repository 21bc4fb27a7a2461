// A frame beside its physical floor, on one core, for the same frames: the
// three things no frame can do without, each done as fast as this machine
// does it, against ModuleRender itself.
//   clear     memset of the picture, warm (the same buffer every time)
//   analysis  both channels' band levels of every column the frame draws,
//             through the widest lanes of the module's band_lanes that this
//             build and processor have (lanes/lane_width.h)
//   blend     as many pixels as the frame lights (every word it leaves other
//             than 0, counted from the rendered frame), blended in a plain
//             vector loop of the processor's widest vectors, one after
//             another in memory
// Each iteration times the three and the frame, one frame of the set after
// another; the counters are medians over the iterations, in microseconds,
// and frame_per_floor is the frame's median over the sum of the three. The
// sets: full-scale white noise in both channels, and a music recording
// (Debian's asterisk-moh-opsound-wav, from scripts/install-deps; another
// file with KELVANE_FLOOR_RECORDING), at 1920x1080 and 640x480.
// BM_Outlines times the frame's outlines alone: the same lines, drawn onto
// the same bars, without the clear, the analysis or the bars.
//
//   taskset -c 3 build/bench/floor_bench      (one core, as the figures mean)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_file.h"
#include "band_lanes.h"
#include "frames/frame_feeder.h"
#include "module/column_walk.h"
#include "module/module.h"
#include "raster/column_bars.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

// ---- The analysis at the widest lanes.

// The module's widest lanes here: from the widest this build has forms for
// down, the first that ResonatorLevelsOfBandsWith runs (the processor has
// it, and nothing holds the lanes narrower), so a wider width is taken as
// soon as lanes/lane_width.h and band_lanes have it.
lanes::LaneWidth WidestLanes() {
  static const lanes::LaneWidth widest = [] {
    ModuleInit();
    LaneSamples samples{};
    double k[1] = {BandCoefficients[500]}, weight[1] = {BandWeights[500]}, first[1], second[1];
    for (int w = static_cast<int>(lanes::kWidestBuilt); w > static_cast<int>(lanes::LaneWidth::kPlain); --w)
      if (ResonatorLevelsOfBandsWith(static_cast<lanes::LaneWidth>(w), samples, k, weight, 1, first, second))
        return static_cast<lanes::LaneWidth>(w);
    return lanes::LaneWidth::kPlain;
  }();
  return widest;
}

// "plain", or the lanes' bits: the widths after kPlain double from 128.
std::string LanesName(lanes::LaneWidth width) {
  const int rank = static_cast<int>(width);
  return rank == 0 ? "plain" : std::to_string(64 << rank) + "-bit";
}

// The coefficients and weights of a width's columns, in the renderer's runs.
struct Columns {
  std::vector<double> k, weight;
};

Columns ColumnsOf(int width) {
  Columns columns;
  for (std::int64_t x = FirstColumn(width); x < width; x = NextColumn(x, width)) {
    const std::int64_t band = ColumnBand(x, width);
    columns.k.push_back(BandCoefficients[band]);
    columns.weight.push_back(BandWeights[band]);
  }
  return columns;
}

void Analyse(const HostFrame& frame, const Columns& columns, lanes::LaneWidth width, double* upper,
             double* lower) {
  LaneSamples samples;
  PrepareLaneSamples(&frame, &samples);
  const int count = static_cast<int>(columns.k.size());
  for (int first = 0; first < count; first += kMaxLaneBands) {
    const int run = std::min(kMaxLaneBands, count - first);
    ResonatorLevelsOfBandsWith(width, samples, columns.k.data() + first, columns.weight.data() + first, run,
                               upper + first, lower + first);
  }
}

// ---- The blend: the toolkit's mix of a colour into a pixel by a weight of
// 0 to 256 (red and blue in one product, green in another), a vector of
// words at a time.

constexpr std::uint32_t kBlendColour = 0x808080, kBlendWeight = 160;

template <typename Words>
[[gnu::always_inline]] inline void MixWords(std::uint32_t* pixels, std::size_t count) {
  constexpr std::size_t kLanes = sizeof(Words) / sizeof(std::uint32_t);
  const std::uint32_t rest = 256 - kBlendWeight;
  const Words redBlueIn = Words{} + (kBlendColour & 0x00FF00FFu) * kBlendWeight;
  const Words greenIn = Words{} + (kBlendColour & 0x0000FF00u) * kBlendWeight;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Words p;
    std::memcpy(&p, pixels + i, sizeof p);
    const Words redBlue = ((p & 0x00FF00FFu) * rest + redBlueIn) >> 8;
    const Words green = ((p & 0x0000FF00u) * rest + greenIn) >> 8;
    p = 0xFF000000u | (redBlue & 0x00FF00FFu) | (green & 0x0000FF00u);
    std::memcpy(pixels + i, &p, sizeof p);
  }
  for (; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    const std::uint32_t redBlue = ((p & 0x00FF00FFu) * rest + (kBlendColour & 0x00FF00FFu) * kBlendWeight) >> 8;
    const std::uint32_t green = ((p & 0x0000FF00u) * rest + (kBlendColour & 0x0000FF00u) * kBlendWeight) >> 8;
    pixels[i] = 0xFF000000u | (redBlue & 0x00FF00FFu) | (green & 0x0000FF00u);
  }
}

using Words128 = std::uint32_t __attribute__((vector_size(16)));
void Mix128(std::uint32_t* pixels, std::size_t count) { MixWords<Words128>(pixels, count); }

#if defined(__x86_64__) && defined(__GNUC__)
using Words256 = std::uint32_t __attribute__((vector_size(32)));
using Words512 = std::uint32_t __attribute__((vector_size(64)));
__attribute__((target("avx2"))) void Mix256(std::uint32_t* pixels, std::size_t count) {
  MixWords<Words256>(pixels, count);
}
__attribute__((target("avx512f"))) void Mix512(std::uint32_t* pixels, std::size_t count) {
  MixWords<Words512>(pixels, count);
}
#endif

// The processor's vectors, widest first.
struct BlendWidth {
  const char* name;
  bool (*here)();
  void (*mix)(std::uint32_t*, std::size_t);
};
constexpr BlendWidth kBlendWidths[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    {"512-bit", [] { return __builtin_cpu_supports("avx512f") != 0; }, Mix512},
    {"256-bit", [] { return __builtin_cpu_supports("avx2") != 0; }, Mix256},
#endif
    {"128-bit", [] { return true; }, Mix128},
};

const BlendWidth& WidestBlend() {
  static const BlendWidth& widest = [] () -> const BlendWidth& {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
#endif
    for (const BlendWidth& width : kBlendWidths)
      if (width.here()) return width;
    std::abort();
  }();
  return widest;
}

// ---- The frames.

enum Signal { kNoise, kRecording };

std::string RecordingPath() {
  const char* chosen = std::getenv("KELVANE_FLOOR_RECORDING");
  return chosen != nullptr ? chosen : "/usr/share/asterisk/moh/reno_project-system.wav";
}

// Eight frames of noise, or sixteen moments spread over the recording
// (none when it is not there).
const std::vector<HostFrame>& Frames(Signal signal) {
  static std::vector<HostFrame> noise, recording;
  static bool made = false;
  if (!made) {
    made = true;
    std::mt19937 random(7);
    noise.resize(8);
    for (HostFrame& frame : noise)
      for (auto& channel : frame.samples)
        for (auto& sample : channel) sample = static_cast<std::int8_t>(random() >> 24);
    const std::string path = RecordingPath();
    if (std::filesystem::exists(path)) {
      const program::AudioFile file(path);
      const std::int64_t length = file.length();
      const std::int64_t first = std::min<std::int64_t>(length / 2, 10 * program::kSampleRate);
      program::FrameFeeder feeder(file, first);
      recording.resize(16);
      for (std::size_t i = 0; i < recording.size(); ++i)
        feeder.Fill(first + static_cast<std::int64_t>(i) * (length - first) / 16, &recording[i]);
    }
  }
  return signal == kNoise ? noise : recording;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: width, height, signal (0 noise, 1 recording).
void BM_FrameAndFloor(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto signal = static_cast<Signal>(state.range(2));
  const std::vector<HostFrame>& frames = Frames(signal);
  if (frames.empty()) {
    state.SkipWithError(("no recording at " + RecordingPath() +
                         ": scripts/install-deps installs asterisk-moh-opsound-wav").c_str());
    return;
  }
  const lanes::LaneWidth widest = WidestLanes();
  const BlendWidth& blend = WidestBlend();
  const Columns columns = ColumnsOf(width);
  std::vector<double> upper(columns.k.size()), lower(columns.k.size());
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height);

  // The pixels each frame lights: every word it leaves other than the clear's
  // 0, those blended to black (0xFF000000) among them.
  std::vector<std::size_t> lit;
  for (const HostFrame& frame : frames) {
    ModuleRender(picture.data(), width, height, width, &frame);
    lit.push_back(static_cast<std::size_t>(
        std::count_if(picture.begin(), picture.end(), [](std::uint32_t w) { return w != 0; })));
  }
  std::vector<std::uint32_t> blended(*std::max_element(lit.begin(), lit.end()), 0x00203040u);

  std::vector<double> clearTimes, analysisTimes, blendTimes, floorTimes, frameTimes;
  std::size_t next = 0;
  for (auto _ : state) {
    const HostFrame& frame = frames[next];
    auto start = std::chrono::steady_clock::now();
    std::memset(picture.data(), 0, picture.size() * sizeof picture[0]);
    benchmark::ClobberMemory();
    const double clear = MicrosecondsSince(start);

    start = std::chrono::steady_clock::now();
    Analyse(frame, columns, widest, upper.data(), lower.data());
    benchmark::DoNotOptimize(upper.data());
    benchmark::DoNotOptimize(lower.data());
    const double analysis = MicrosecondsSince(start);

    start = std::chrono::steady_clock::now();
    blend.mix(blended.data(), lit[next]);
    benchmark::ClobberMemory();
    const double mixing = MicrosecondsSince(start);

    start = std::chrono::steady_clock::now();
    ModuleRender(picture.data(), width, height, width, &frame);
    benchmark::ClobberMemory();
    const double whole = MicrosecondsSince(start);
    state.SetIterationTime(whole * 1e-6);

    clearTimes.push_back(clear);
    analysisTimes.push_back(analysis);
    blendTimes.push_back(mixing);
    floorTimes.push_back(clear + analysis + mixing);
    frameTimes.push_back(whole);
    next = (next + 1) % frames.size();
  }
  double litMean = 0;
  for (const std::size_t count : lit) litMean += static_cast<double>(count) / static_cast<double>(lit.size());
  const double floor = Median(floorTimes), frameTime = Median(frameTimes);
  state.counters["clear_us"] = Median(clearTimes);
  state.counters["analysis_us"] = Median(analysisTimes);
  state.counters["blend_us"] = Median(blendTimes);
  state.counters["floor_us"] = floor;
  state.counters["frame_us"] = frameTime;
  state.counters["frame_per_floor"] = frameTime / floor;
  state.counters["lit_pixels"] = litMean;
  state.SetLabel(std::string(signal == kNoise ? "noise" : "recording") + ", " + LanesName(widest) + " lanes, " +
                 blend.name + " blend");
}
BENCHMARK(BM_FrameAndFloor)
    ->ArgNames({"w", "h", "signal"})
    ->Args({1920, 1080, kNoise})
    ->Args({640, 480, kNoise})
    ->Args({1920, 1080, kRecording})
    ->Args({640, 480, kRecording})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- The outlines alone.

// A frame's bars and outline colours as ModuleRender forms them; BM_Outlines
// checks that they give its very picture, so a change of the renderer shows
// as an error rather than as figures of other lines.
constexpr Colour kBarColour = 0x808080, kUpperOutline = 0x8080FF, kLowerOutline = 0xFF8080;

std::vector<ColumnBar> BarsOf(const HostFrame& frame, int width, int height) {
  ModuleInit();
  const Columns columns = ColumnsOf(width);
  std::vector<double> upper(columns.k.size()), lower(columns.k.size());
  Analyse(frame, columns, lanes::LaneWidth::kPlain, upper.data(), lower.data());
  const int centre = height / 2;
  std::vector<ColumnBar> bars;
  std::size_t i = 0;
  for (std::int64_t x = FirstColumn(width); x < width; x = NextColumn(x, width), ++i) {
    double top = centre + (-upper[i] * height) / 8000.0;
    if (!(top >= 1.0)) top = 1.0;
    double bottom = (centre + 1) + (lower[i] * height) / 8000.0;
    if (!(bottom <= height - 2)) bottom = height - 2;
    bars.push_back({static_cast<std::int32_t>(x), top, bottom});
  }
  return bars;
}

void DrawOutlines(const std::vector<ColumnBar>& bars, int height, const Surface& surface) {
  double previousX = 0.0, previousTop = height / 2, previousBottom = height / 2;
  for (const ColumnBar& bar : bars) {
    const double column = bar.x;
    DrawLineAA(previousX, previousTop, column, bar.top, line_blend::kMixAlso, kUpperOutline, kUpperOutline, 256,
               &surface);
    DrawLineAA(previousX, previousBottom, column, bar.bottom, line_blend::kMixAlso, kLowerOutline, kLowerOutline,
               256, &surface);
    previousX = column;
    previousTop = bar.top;
    previousBottom = bar.bottom;
  }
}

// Arguments: width, height, signal. Each iteration clears and draws the bars
// of a frame untimed, then times its outlines.
void BM_Outlines(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<HostFrame>& frames = Frames(static_cast<Signal>(state.range(2)));
  if (frames.empty()) {
    state.SkipWithError(("no recording at " + RecordingPath()).c_str());
    return;
  }
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height), rendered(picture.size());
  const Surface surface{picture.data(), width, height, width};
  std::vector<std::vector<ColumnBar>> bars;
  std::size_t lines = 0;
  double steps = 0;
  for (const HostFrame& frame : frames) {
    bars.push_back(BarsOf(frame, width, height));
    lines += 2 * bars.back().size();
    double x = 0.0, top = height / 2, bottom = height / 2;
    for (const ColumnBar& bar : bars.back()) {
      steps += std::floor(std::hypot(bar.x - x, bar.top - top)) + std::floor(std::hypot(bar.x - x, bar.bottom - bottom)) + 2;
      x = bar.x;
      top = bar.top;
      bottom = bar.bottom;
    }
    DrawBarsOnClearColumns(bars.back().data(), static_cast<int>(bars.back().size()), kBarColour, 256, true,
                           &surface);
    DrawOutlines(bars.back(), height, surface);
    ModuleRender(rendered.data(), width, height, width, &frame);
    if (picture != rendered) {
      state.SkipWithError("the outlines drawn here are not the frame's: ModuleRender has changed");
      return;
    }
  }
  std::vector<double> times;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<ColumnBar>& frameBars = bars[next];
    DrawBarsOnClearColumns(frameBars.data(), static_cast<int>(frameBars.size()), kBarColour, 256, true, &surface);
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    DrawOutlines(frameBars, height, surface);
    benchmark::ClobberMemory();
    const double time = MicrosecondsSince(start);
    state.SetIterationTime(time * 1e-6);
    times.push_back(time);
    next = (next + 1) % frames.size();
  }
  const double median = Median(times);
  state.counters["outlines_us"] = median;
  state.counters["ns_per_line"] = median * 1e3 / (static_cast<double>(lines) / static_cast<double>(frames.size()));
  state.counters["steps_per_line"] = steps / static_cast<double>(lines);
}
BENCHMARK(BM_Outlines)
    ->ArgNames({"w", "h", "signal"})
    ->Args({1920, 1080, kNoise})
    ->Args({640, 480, kNoise})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
