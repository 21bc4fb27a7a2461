// Renders a run of frames through the module on several threads. Frames are
// independent: the audio of each is read in order on the calling thread,
// workers draw them, and the sink gets them back in order, so the output is
// the same whatever the number of workers.
#pragma once

#include <cstdint>
#include <functional>

#include "host/frame_clock.h"
#include "host/sample_source.h"
#include "module/host_interface.h"

namespace kelvane::host {

struct RenderSettings {
  int width = 1280, height = 720;
  FrameClock clock;
  // For audio of unknown length, the most there may be: the frames end
  // with the audio.
  std::int64_t frames = 0;
  int jobs = 1;
  float gain = 1.0f;  // on the samples drawn
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // On a worker, as soon as frame n is drawn; frames in any order.
  virtual void Drawn(std::int64_t /*n*/, const std::uint32_t* /*pixels*/) {}
  // On the calling thread, frame after frame.
  virtual void InOrder(std::int64_t /*n*/, const std::uint32_t* /*pixels*/) {}
};

// Frames in flight at once: two per worker, within a memory budget, and at
// least one.
int FramesInFlight(int width, int height, int jobs);

// Draws frames 0 .. settings.frames - 1 into width x height pictures with
// packed rows, and returns how many were drawn. The module's init must have
// run. Throws what the sink or the audio throws, and Interrupted on Ctrl-C;
// every worker has stopped by the time it returns or throws. progress(done)
// follows the in-order sink.
std::int64_t RenderFrames(const ModuleInfo& module, const SampleSource& audio,
                  const RenderSettings& settings, FrameSink& sink,
                  const std::function<void(std::int64_t)>& progress = {});

}  // namespace kelvane::host
