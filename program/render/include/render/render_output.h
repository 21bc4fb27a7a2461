// A stretch of audio drawn through the module into its output: a video, a
// numbered PNG sequence or one PNG picture, each made in full beside its path
// before it takes the path's place.
#pragma once

#include <cstdint>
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

// Throws Error, before any work, when the output needs a program that is
// missing: ffmpeg, for a video.
void CheckOutputTools(const OutputTarget& output);

// Renders the settings' stretch into settings.output; returns the number of
// frames written, fewer than FramesOf where audio of unknown length ends
// first. Throws Error (AudioEndsBefore where it ends before the first
// frame) or Interrupted, leaving nothing at the output.
std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings);

// Writes the frame that ends at sample `end` as a PNG picture at output,
// its samples multiplied by gain.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, float gain = 1.0f);

}  // namespace kelvane::program
