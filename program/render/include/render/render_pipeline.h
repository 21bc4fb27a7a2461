// Renders a run of frames through the module on several threads. Frames are
// independent: the audio of each is read in order on the calling thread,
// workers draw them, and the sink gets them back in order, so the output is
// the same whatever the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "audio/sample_source.h"
#include "kelvane/host_interface.h"
#include "output/render_settings.h"

namespace kelvane::program {

// Bytes the frames in flight take at most, pictures and what the sink
// prepares beside them: nine 3840x2160 frames fit, which keeps the program
// under 400 MB there, and nine workers still draw them many times faster
// than a PNG encoder takes them; at 1920x1080 the two frames per worker fit
// for up to 16 workers.
inline constexpr std::size_t kInFlightBytes = std::size_t{288} << 20;

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The bytes of frames in flight this sink needs at most: one that takes
  // frames slower than a few workers draw them needs fewer.
  virtual std::size_t InFlightBytes() const { return kInFlightBytes; }
  // Bytes each frame in flight keeps beside its picture for the sink: what
  // Drawn prepares from the picture for InOrder to send.
  virtual std::size_t PreparedBytes() const { return 0; }
  // On a worker, as soon as frame n is drawn; frames in any order. prepared
  // holds PreparedBytes() bytes.
  virtual void Drawn(std::int64_t /*n*/, const std::uint32_t* /*pixels*/, std::uint8_t* /*prepared*/) {}
  // On the calling thread, frame after frame.
  virtual void InOrder(std::int64_t /*n*/, const std::uint32_t* /*pixels*/, const std::uint8_t* /*prepared*/) {}
};

// Frames in flight at once: two per worker, as many as fit in `budget` bytes
// (with the sink's prepared bytes beside each picture), and at least one.
// There are never more workers than frames in flight, so the bytes bound the
// memory whatever the number of jobs.
int FramesInFlight(int width, int height, int jobs, std::size_t preparedBytes = 0,
                   std::size_t budget = kInFlightBytes);

// Draws the frames of the settings' stretch (FramesOf, at ClockOf) into
// width x height pictures with packed rows, on settings.jobs workers, and
// returns how many were drawn: for audio of unknown length, FramesOf is the
// most there may be, and the frames end with the audio. The module's init
// must have run. Throws what the sink or the audio throws, and Interrupted on
// Ctrl-C; every worker has stopped by the time it returns or throws.
// progress(done) follows the in-order sink.
std::int64_t RenderFrames(const ModuleInfo& module, const SampleSource& audio,
                  const RenderSettings& settings, FrameSink& sink,
                  const std::function<void(std::int64_t)>& progress = {});

}  // namespace kelvane::program
