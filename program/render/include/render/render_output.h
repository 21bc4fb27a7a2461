// A stretch of audio drawn through the module into its output: a video, a
// numbered PNG sequence or one PNG picture, each made in full beside its path
// before it takes the path's place.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sample_source.h"
#include "kelvane/host_interface.h"
#include "output/render_settings.h"

namespace kelvane::program {

// Throws Error, before any work, when the output cannot be made as asked:
// ffmpeg or its encoder is missing for a video, a video for standard output
// would go to a terminal, or a sequence would land among frames of
// the same pattern and settings.overwrite is not set.
void CheckOutputBeforeWork(const RenderSettings& settings);

// Renders the settings' stretch into settings.output; returns the number of
// frames written. Throws Error or Interrupted, leaving nothing at the output.
std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings);

// Writes the frame that ends at sample `end` as a PNG picture at output,
// RGBA with alpha from black when transparent.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, bool transparent = false);

}  // namespace kelvane::program
