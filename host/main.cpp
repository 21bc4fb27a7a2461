// kelvane: a host for the Kelvane visualisation module.
//
//   kelvane demo [OUTDIR] [--module PATH]
//
// renders the built-in demo signal through the module, frame by frame, into
// numbered PNG images in OUTDIR (default "kelvane-demo").
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/demo_signal.h"
#include "host/host_frame.h"
#include "host/module_library.h"
#include "host/png_writer.h"

namespace kelvane::host {
namespace {

// The usage text below spells out the same size and rate and must change with them.
constexpr int kWidth = 640, kHeight = 360, kFps = 30;

void PrintUsage(std::FILE* to) {
  std::fputs(
      "usage: kelvane demo [OUTDIR] [--module PATH]\n"
      "Renders the built-in demo signal through the module into numbered PNG frames\n"
      "in OUTDIR (default kelvane-demo), 640x360 at 30 frames per second.\n"
      "  --module PATH  the module to load (default: Kelvane_R.svp beside this program)\n",
      to);
}

// Returns the exit status: 0 when every frame is written, 1 after a message at the first failure.
// Frames written before a failure stay in outDir.
int RunDemo(const std::string& outDir, const std::string& modulePath) {
  ModuleLibrary library(modulePath);
  if (!library.ok()) {
    std::fprintf(stderr, "kelvane: %s\n", library.error().c_str());
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error) {
    std::fprintf(stderr, "kelvane: cannot create %s: %s\n", outDir.c_str(), error.message().c_str());
    return 1;
  }

  const ModuleInfo& module = library.info();
  // The module must be initialised before its first render, and once is enough for the whole run.
  module.init();
  // The division counts whole frame periods and the + 1 adds one more picture: two seconds of
  // signal give 2 * 30 + 1 = 61 frames.
  const std::int64_t frames = kDemoLength * kFps / kDemoRate + 1;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  std::vector<float> left(kFrameSamples), right(kFrameSamples);
  auto frame = std::make_unique<HostFrame>();
  for (std::int64_t n = 0; n < frames; ++n) {
    // A picture shows the kFrameSamples samples that lead up to its frame's end, so the window
    // starts that many samples earlier.
    DemoSignal(FrameEndSample(n, kFps, kDemoRate) - kFrameSamples, kFrameSamples, left.data(), right.data());
    FillHostFrame(left.data(), right.data(), frame.get());
    module.render(pixels.data(), kWidth, kHeight, kWidth, frame.get());
    // Padding to five digits keeps the files in name order up to frame 99999. The longest 64-bit
    // number still fits: 6 + 20 + 4 characters and the ending null make 31.
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(n));
    std::string message;
    if (!WritePng((std::filesystem::path(outDir) / name).string(), pixels.data(), kWidth, kHeight,
                  kWidth, &message)) {
      std::fprintf(stderr, "kelvane: %s\n", message.c_str());
      return 1;
    }
  }
  std::printf("%s: %lld frames of %dx%d from %s\n", outDir.c_str(), static_cast<long long>(frames),
              kWidth, kHeight, module.name);
  return 0;
}

}  // namespace
}  // namespace kelvane::host

int main(int argc, char** argv) {
  using namespace kelvane::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // Help that was asked for goes to stdout with status 0; a missing command is a usage error,
    // sent to stderr with status 2.
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] != "demo") {
    std::fprintf(stderr, "kelvane: unknown command '%s'\n", args[0].c_str());
    PrintUsage(stderr);
    return 2;
  }
  std::string outDir = "kelvane-demo", modulePath = DefaultModulePath(argv[0]);
  bool haveOutDir = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (args[i] == "--module" && i + 1 < args.size()) {
      // Reached only when a value follows; a --module at the very end falls through to the error
      // below.
      modulePath = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && !haveOutDir) {
      // Only the first plain argument names the folder; a second one, an empty one or an unknown
      // option is refused below.
      outDir = args[i];
      haveOutDir = true;
    } else {
      std::fprintf(stderr, "kelvane: unexpected argument '%s'\n", args[i].c_str());
      PrintUsage(stderr);
      return 2;
    }
  }
  return RunDemo(outDir, modulePath);
}
