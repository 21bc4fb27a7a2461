// kelvane listen: captured sound in a window, or rendered for --duration as
// render does; and the devices there are to capture from.
#include <cstdio>
#include <exception>
#include <thread>

#include "audio/capture_devices.h"
#include "audio/captured_audio.h"
#include "audio/sample_queue.h"
#include "audio/streamed_audio.h"
#include "cli/commands.h"
#include "common/counted.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/escaped.h"
#include "common/interrupt.h"
#include "common/limits.h"
#include "load_module.h"
#include "play/listen_feed.h"
#include "play/live_loop.h"
#include "play/play_window.h"
#include "render/render_output.h"

namespace kelvane::program {
namespace {

// One name a line, as --device takes it; what is said about them goes to
// standard error, so that a line pasted or completed is a name.
void ListDevices() {
  const CaptureDevices devices = ListCaptureDevices();
  if (devices.names.empty()) std::fprintf(UserMessages(), "kelvane: no devices to capture from\n");
  for (const std::string& name : devices.names) std::printf("%s\n", name.c_str());
  std::fflush(stdout);
  if (!devices.monitor.empty())
    std::fprintf(UserMessages(), "kelvane: --monitor is '%s': what the default output plays\n", devices.monitor.c_str());
}

// listen -o: what the capture gives for --duration, rendered as render does.
void ListenForDuration(const ListenRequest& request) {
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

void PrintLag(const ListenFeed& feed) {
  const ListenReport report = feed.report();
  if (report.pictures > 0)
    std::printf("pictures followed the sound by %.1f ms on average, %.1f ms at most, over %ld pictures\n",
                1000.0 * report.meanLagSeconds, 1000.0 * report.mostLagSeconds, report.pictures);
}

// listen -o without --duration: the window shows what is captured while it
// is recorded, as render would draw it, until Q, the window's closing or
// Ctrl-C, and then the recording is finished whole.
void ListenWhileRecording(const ListenRequest& request) {
  RenderSettings settings = *request.render;
  const auto output = PrepareOutput(settings);
  const auto library = LoadModule(request.module);
  const Display display;
  ListenFeed feed(request.settings);
  SampleQueue recorded;
  feed.Record(&recorded);
  const StreamedAudio audio(recorded.Stream());
  // What is recorded keeps the gain given, as a render does; the window's
  // level is its own.
  settings.gain = GainFactor(request.settings.level.automatic ? 0.0 : request.settings.level.gainDb);
  settings.samples = static_cast<std::int64_t>(kMaxSeconds) * kSampleRate;
  const bool quiet = settings.quiet;
  settings.quiet = true;
  std::int64_t frames = 0;
  std::exception_ptr failed;
  bool nothing = false;  // stopped before a frame's sound came
  std::thread recorder = StartShieldedThread([&] {
    try {
      frames = output->Render(library->info(), audio, settings);
    } catch (const AudioEndsBefore&) {
      nothing = true;
    } catch (...) {
      failed = std::current_exception();
    }
  });
  // However the window ends, the recording ends with it, and is awaited.
  struct Finish {
    SampleQueue& queue;
    std::thread& thread;
    ~Finish() {
      SetFirstInterruptStops(false);
      queue.Close();
      if (thread.joinable()) thread.join();
    }
  } finish{recorded, recorder};
  SetFirstInterruptStops(true);
  RunLiveLoop(library->info(), feed, request.settings);
  SetFirstInterruptStops(false);
  recorded.Close();
  recorder.join();
  if (failed) std::rethrow_exception(failed);
  ThrowIfInterrupted();
  if (nothing)
    throw Error("nothing was recorded: the recording stopped before any sound came from " + Escaped(feed.name()));
  if (!quiet) {
    PrintLag(feed);
    std::fprintf(output->Messages(), "wrote %s: %s of %dx%d at %s fps, captured from %s\n",
                 Escaped(output->WrittenName(frames)).c_str(), Counted(frames, "frame").c_str(), settings.width,
                 settings.height, RateText(settings.fps).c_str(), Escaped(feed.name()).c_str());
  }
}

}  // namespace

void RunListen(const ListenRequest& request) {
  if (request.listDevices) {
    ListDevices();
    return;
  }
  if (request.render) {
    if (request.duration)
      ListenForDuration(request);
    else
      ListenWhileRecording(request);
    return;
  }
  const auto library = LoadModule(request.module);
  // Before anything is captured: with no display, say so at once.
  const Display display;
  ListenFeed feed(request.settings);
  RunLiveLoop(library->info(), feed, request.settings);
  PrintLag(feed);
}

}  // namespace kelvane::program
