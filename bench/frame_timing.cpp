// frame_timing: the module's render time per frame over a whole piece of
// audio, one thread, as bench/compare_with_ffmpeg.sh runs it beside ffmpeg.
//
//   frame_timing AUDIO WIDTH HEIGHT FPS [PASSES]
//
// AUDIO holds raw stereo signed 8-bit samples at 44100 Hz, interleaved. Frame
// n shows the 512 samples of each channel that end at sample n * 44100 / FPS
// (silence before the start), as the program feeds the module. Prints the
// number of frames and the median and mean milliseconds per frame, each the
// median over the passes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/module.h"

namespace {

bool ParsePositive(const char* text, long limit, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > limit) return false;
  *out = value;
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  long width = 0, height = 0, fps = 0, passes = 5;
  if ((argc != 5 && argc != 6) || !ParsePositive(argv[2], 16384, &width) ||
      !ParsePositive(argv[3], 16384, &height) || !ParsePositive(argv[4], 1000, &fps) ||
      (argc == 6 && !ParsePositive(argv[5], 1000, &passes))) {
    std::fputs("usage: frame_timing AUDIO WIDTH HEIGHT FPS [PASSES] (sizes up to 16384, fps up to 1000)\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file.is_open()) {
    std::fprintf(stderr, "frame_timing: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    std::fprintf(stderr, "frame_timing: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::int64_t samples = static_cast<std::int64_t>(bytes.size() / 2);
  const std::int64_t frames = samples * fps / 44100;
  if (frames <= 0) {
    std::fprintf(stderr, "frame_timing: %s holds less than one frame of audio\n", argv[1]);
    return 1;
  }

  std::vector<kelvane::HostFrame> input(static_cast<std::size_t>(frames));
  for (std::int64_t n = 0; n < frames; ++n) {
    const std::int64_t end = n * 44100 / fps;
    for (int i = 0; i < 512; ++i) {
      const std::int64_t at = end - 512 + i;
      for (int channel = 0; channel < 2; ++channel)
        input[n].samples[channel][i] = at < 0 ? 0 : static_cast<std::int8_t>(bytes[2 * at + channel]);
    }
  }

  kelvane::ModuleInit();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::vector<double> medians, means, perFrame(input.size());
  for (long pass = 0; pass < passes; ++pass) {
    for (std::size_t n = 0; n < input.size(); ++n) {
      const auto start = std::chrono::steady_clock::now();
      kelvane::ModuleRender(pixels.data(), static_cast<std::int32_t>(width),
                            static_cast<std::int32_t>(height), static_cast<std::int32_t>(width), &input[n]);
      perFrame[n] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double sum = 0;
    for (double t : perFrame) sum += t;
    means.push_back(sum / static_cast<double>(perFrame.size()));
    medians.push_back(Median(perFrame));
  }
  std::printf("frames %lld median_ms %.4f mean_ms %.4f\n", static_cast<long long>(frames), Median(medians),
              Median(means));
  return 0;
}
