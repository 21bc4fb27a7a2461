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

// Throws Error, before any work, when the output needs a program that is
// missing: ffmpeg, for a video.
void CheckOutputTools(const OutputTarget& output);

// Renders the settings' stretch into settings.output; returns the number of
// frames written. Throws Error or Interrupted, leaving nothing at the output.
std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings);

// Writes the frame that ends at sample `end` as a PNG picture at output.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output);

}  // namespace kelvane::program
