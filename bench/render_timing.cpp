// render_timing: the module's render time at 1920x1080 on the loud and the
// music frame, one thread, for bench/wasm_speed.mjs, which runs the native
// and the WebAssembly build of this program by turns.
//
//   render_timing RENDERS
//
// Prints one line per frame: its name, the median milliseconds of RENDERS
// renders after one that is not counted, and a checksum of the picture.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.h"
#include "module/module.h"

int main(int argc, char** argv) {
  using namespace kelvane;
  char* end = nullptr;
  const long renders = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || renders < 1 || renders > 100000) {
    std::fputs("usage: render_timing RENDERS (1 to 100000)\n", stderr);
    return 2;
  }
  constexpr int kWidth = 1920, kHeight = 1080;
  ModuleInit();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  const struct {
    const char* name;
    Signal signal;
  } frames[] = {{"loud", kLoud}, {"music", kMusic}};
  for (const auto& f : frames) {
    const auto frame = MakeFrame(f.signal);
    ModuleRender(pixels.data(), kWidth, kHeight, kWidth, frame.get());
    std::vector<double> ms;
    for (long i = 0; i < renders; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ModuleRender(pixels.data(), kWidth, kHeight, kWidth, frame.get());
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::uint64_t checksum = 1469598103934665603ull;
    for (std::uint32_t w : pixels) checksum = (checksum ^ w) * 1099511628211ull;
    std::printf("%s %.4f %016llx\n", f.name, ms[ms.size() / 2], static_cast<unsigned long long>(checksum));
  }
  return 0;
}
