// Frames per second of a render to raw frames (drawn and handed back in
// order, then dropped), at 1280x720, 1920x1080 and 3840x2160, on 1 to 15
// jobs; a picture's conversion for the video encoder; and the memory a long
// file's stream takes, which must stay flat.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_file.h"
#include "audio/streamed_audio.h"
#include "frames/frame_feeder.h"
#include "loader/module_library.h"
#include "output/yuv_frame.h"
#include "render/render_pipeline.h"

namespace kelvane::program {
namespace {

// A file of music-like sound at 48 kHz, so that decoding and resampling
// are part of what is measured; made once per run.
std::string MakeFile(const std::string& name, int rate, int channels, double seconds) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  if (std::filesystem::exists(path)) return path;
  const auto samples = static_cast<std::int64_t>(seconds * rate);
  const auto data = static_cast<std::uint32_t>(samples * channels * 2);
  std::ofstream file(path, std::ios::binary);
  const auto word = [&file](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  file << "RIFF";
  word(36 + data, 4);
  file << "WAVEfmt ";
  word(16, 4);
  word(1, 2);
  word(static_cast<std::uint32_t>(channels), 2);
  word(static_cast<std::uint32_t>(rate), 4);
  word(static_cast<std::uint32_t>(rate * channels * 2), 4);
  word(static_cast<std::uint32_t>(channels * 2), 2);
  word(16, 2);
  file << "data";
  word(data, 4);
  for (std::int64_t n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / rate;
    for (int c = 0; c < channels; ++c) {
      const double value = 0.4 * std::sin(2 * std::numbers::pi * (110 + 40 * c) * t * (1 + 0.1 * std::sin(t))) +
                           0.2 * std::sin(t * 7919.0) * std::sin(t * 104729.0);
      word(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(value * 32767.0))), 2);
    }
  }
  return path;
}

class Discard : public FrameSink {
 public:
  void InOrder(std::int64_t, const std::uint32_t* pixels, const std::uint8_t*) override { benchmark::DoNotOptimize(pixels[0]); }
};

void BM_RenderToRawFrames(benchmark::State& state) {
  static ModuleLibrary library(KELVANE_MODULE_PATH);
  if (!library.ok()) {
    state.SkipWithError(library.error().c_str());
    return;
  }
  library.info().init();
  const AudioFile audio(MakeFile("kelvane-bench-48k.wav", 48000, 2, 10.0));
  RenderSettings settings;
  settings.width = static_cast<int>(state.range(0));
  settings.height = static_cast<int>(state.range(1));
  settings.jobs = state.range(2) > 0 ? static_cast<int>(state.range(2))
                                     : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  settings.fps = 60;
  settings.samples = 4 * kSampleRate;  // 240 frames
  Discard sink;
  for (auto _ : state) RenderFrames(library.info(), audio, settings, sink);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(FramesOf(settings)) * state.iterations(),
                                             benchmark::Counter::kIsRate);
  state.counters["jobs"] = settings.jobs;
}
// Arguments: width, height, jobs (0: one per core). Scaling with jobs is
// the fps of n jobs over n times the fps of one, read side by side.
BENCHMARK(BM_RenderToRawFrames)
    ->ArgNames({"width", "height", "jobs"})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 4})
    ->Args({1920, 1080, 8})
    ->Args({1920, 1080, 15})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 4})
    ->Args({3840, 2160, 8})
    ->Args({3840, 2160, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bound memory sets: every thread clears whole 1920x1080 pictures in
// turn, two of its own as each job has in flight, with memset as the module's
// clear does, and nothing drawn. Its frames per second at n threads is the
// most raw frames can reach there.
void BM_WritePictures(benchmark::State& state) {
  std::vector<std::vector<std::uint32_t>> pictures(2, std::vector<std::uint32_t>(std::size_t{1920} * 1080, 1));
  std::size_t turn = 0;
  for (auto _ : state) {
    auto& picture = pictures[turn++ % pictures.size()];
    std::memset(picture.data(), 0, picture.size() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pictures[0].size() * sizeof(std::uint32_t)));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritePictures)->ThreadRange(1, 8)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);

// A drawn 1920x1080 picture turned into the planes a video encoder takes, as
// the render's workers do for every frame of a video, one thread: argument 1
// halves the chroma (4:2:0), 0 keeps it (4:4:4).
void BM_ConvertToYuv(benchmark::State& state) {
  std::vector<std::uint32_t> picture(std::size_t{1920} * 1080);
  std::uint32_t seed = 1;
  for (std::uint32_t& word : picture) word = (seed = seed * 1664525u + 1013904223u) >> 8;
  const YuvLayout layout = YuvLayoutFor(1920, 1080, state.range(0) != 0, false);
  std::vector<std::uint8_t> planes(layout.Bytes());
  for (auto _ : state) {
    ConvertToYuv(picture.data(), 1920, 1080, layout, planes.data());
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToYuv)->ArgName("halved")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::int64_t ResidentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// Every frame of half an hour at 30 fps, resampled from 22,050 Hz: the
// peak memory grows by the stream's few blocks, not by the file.
void BM_StreamHalfAnHour(benchmark::State& state) {
  const AudioFile audio(MakeFile("kelvane-bench-30min.wav", 22050, 1, 1800.0));
  auto frame = std::make_unique<HostFrame>();
  // Resets the peak to what is resident now, so earlier benchmarks do not count.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = ResidentKiB("VmRSS:");
  for (auto _ : state) {
    FrameFeeder feeder(audio, 0);
    const FrameClock clock{0, 30};
    for (std::int64_t n = 0; n < FrameCount(audio.length(), 30); ++n) feeder.Fill(clock.FrameEnd(n), frame.get());
    benchmark::DoNotOptimize(frame->samples[0][0]);
  }
  state.counters["peak_growth_KiB"] = static_cast<double>(ResidentKiB("VmHWM:") - before);
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(
                                   (std::filesystem::temp_directory_path() / "kelvane-bench-30min.wav"))) /
                               (1 << 20);
}
BENCHMARK(BM_StreamHalfAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same half hour read once through a FIFO, as from a pipe, by two
// streams as a video render has them: the frames, and a track kept about a
// second behind. What is held between them stays a second, not the file.
void BM_StreamHalfAnHourReadOnce(benchmark::State& state) {
  const std::string file = MakeFile("kelvane-bench-30min.wav", 22050, 1, 1800.0);
  const std::string fifo = (std::filesystem::temp_directory_path() / "kelvane-bench-fifo").string();
  auto frame = std::make_unique<HostFrame>();
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = ResidentKiB("VmRSS:");
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::filesystem::remove(fifo);
    mkfifo(fifo.c_str(), 0600);
    std::thread writer([&] {
      std::ifstream in(file, std::ios::binary);
      std::ofstream out(fifo, std::ios::binary);
      out << in.rdbuf();
    });
    {
      const StreamedAudio audio(fifo);
      FrameFeeder feeder(audio, 0);
      const auto track = audio.Open(0);
      std::vector<float> block(2 * 4096);
      std::int64_t trackAt = 0;
      const FrameClock clock{0, 30};
      for (std::int64_t n = 0;; ++n) {
        feeder.Fill(clock.FrameEnd(n), frame.get());
        if (!feeder.Reaches(clock.FrameEnd(n))) break;
        while (trackAt + kSampleRate < clock.FrameEnd(n)) trackAt += static_cast<std::int64_t>(track->Read(block.data(), 4096));
        frames = n + 1;
      }
      benchmark::DoNotOptimize(frame->samples[0][0]);
    }
    writer.join();
  }
  std::filesystem::remove(fifo);
  state.counters["peak_growth_KiB"] = static_cast<double>(ResidentKiB("VmHWM:") - before);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_StreamHalfAnHourReadOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kelvane::program
