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

// Throws Error, before any work, when the output cannot be made as asked:
// ffmpeg or its encoder is missing for a video, a video for standard output
// would go to a terminal, or a sequence would land among frames of
// the same pattern and settings.overwrite is not set.
void CheckOutputBeforeWork(const RenderSettings& settings);

// Thrown, before anything is written, when audio of unknown length ends
// before the stretch or the moment asked for begins.
class AudioEndsBefore : public Error {
 public:
  AudioEndsBefore() : Error("the audio ends before the stretch asked for") {}
};

// Renders the settings' stretch into settings.output; returns the number of
// frames written, fewer than FramesOf where audio of unknown length ends
// first. Throws Error (AudioEndsBefore where it ends before the first
// frame) or Interrupted, leaving nothing at the output.
std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings);

// Writes the frame that ends at sample `end` as a PNG picture at output,
// its samples multiplied by gain; RGBA with alpha from black when
// transparent.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, bool transparent, float gain);

}  // namespace kelvane::program
