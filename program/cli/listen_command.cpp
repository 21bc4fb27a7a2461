// kelvane listen: captured sound in a window, or rendered for --duration as
// render does; and the devices there are to capture from.
#include <cstdio>

#include "audio/capture_devices.h"
#include "audio/captured_audio.h"
#include "cli/commands.h"
#include "common/counted.h"
#include "common/error.h"
#include "common/escaped.h"
#include "load_module.h"
#include "play/listen_feed.h"
#include "play/live_loop.h"
#include "play/play_window.h"
#include "render/render_output.h"

namespace kelvane::program {
namespace {

void ListDevices() {
  const CaptureDevices devices = ListCaptureDevices();
  if (devices.names.empty()) std::printf("no devices to capture from\n");
  for (const std::string& name : devices.names)
    std::printf("%s%s\n", name.c_str(), name == devices.monitor ? "  (--monitor: what the default output plays)" : "");
}

// listen -o: what the capture gives for --duration, rendered as render does.
void ListenToOutput(const ListenRequest& request) {
  RenderSettings settings = *request.render;
  const auto output = PrepareOutput(settings);
  const auto library = LoadModule(request.module);
  CapturedAudio capture(request.settings, settings.samples);
  settings.gain = GainFactor(request.settings.level.gainDb);
  // The capture comes in real time: a bar would only count the seconds.
  const bool quiet = settings.quiet;
  settings.quiet = true;
  capture.Start();
  const std::int64_t frames = output->Render(library->info(), capture.audio(), settings);
  if (!quiet)
    std::fprintf(output->Messages(), "wrote %s: %s of %dx%d at %s fps, captured from %s\n",
                 Escaped(output->WrittenName(frames)).c_str(), Counted(frames, "frame").c_str(), settings.width,
                 settings.height, RateText(settings.fps).c_str(), Escaped(capture.name()).c_str());
}

}  // namespace

void RunListen(const ListenRequest& request) {
  if (request.listDevices) {
    ListDevices();
    return;
  }
  if (request.render) {
    ListenToOutput(request);
    return;
  }
  const auto library = LoadModule(request.module);
  // Before anything is captured: with no display, say so at once.
  RequireDisplay();
  ListenFeed feed(request.settings);
  RunLiveLoop(library->info(), feed, request.settings);
  const ListenReport report = feed.report();
  if (report.pictures > 0)
    std::printf("pictures followed the sound by %.1f ms on average, %.1f ms at most, over %ld pictures\n",
                1000.0 * report.meanLagSeconds, 1000.0 * report.mostLagSeconds, report.pictures);
}

}  // namespace kelvane::program
