// A stretch of audio drawn through the module into its output: a video or a
// numbered PNG sequence, or one PNG picture, each made in full beside its
// path before it takes the path's place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/sample_source.h"
#include "common/error.h"
#include "kelvane/host_interface.h"
#include "output/render_settings.h"

namespace kelvane::program {

// Thrown, before anything is written, when audio of unknown length ends
// before the stretch or the moment asked for begins.
class AudioEndsBefore : public Error {
 public:
  AudioEndsBefore() : Error("the audio ends before the stretch asked for") {}
};

// What a render makes, set up from its settings before any work.
class RenderOutput {
 public:
  virtual ~RenderOutput() = default;
  // Renders the settings' stretch into the output; returns the number of
  // frames written, fewer than FramesOf where audio of unknown length ends
  // first. Throws Error (AudioEndsBefore where it ends before the first
  // frame) or Interrupted, leaving nothing at the output.
  virtual std::int64_t Render(const ModuleInfo& module, const SampleSource& audio,
                              const RenderSettings& settings) const = 0;
  // How a summary names what was written: the video's path, or the first
  // and last pictures of `frames` frames.
  virtual std::string WrittenName(std::int64_t frames) const = 0;
  // Where a command's own lines go: standard output, unless the video does.
  virtual std::FILE* Messages() const = 0;
};

// The output of settings.output, the one place that tells a video from a
// sequence. Throws Error, before any work, when it cannot be made as asked:
// ffmpeg or its encoder is missing for a video, a video for standard output
// would go to a terminal, or a sequence would land among frames of the same
// pattern and settings.overwrite is not set.
std::unique_ptr<RenderOutput> PrepareOutput(const RenderSettings& settings);

// Writes the frame that ends at sample `end` as a PNG picture at output,
// its samples multiplied by gain; RGBA with alpha from black when
// transparent.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, bool transparent, float gain);

}  // namespace kelvane::program
