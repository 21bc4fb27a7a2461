// A stretch of audio drawn through the module into an output path: a video,
// a numbered PNG sequence or one PNG picture, each made in full beside its
// path before it takes the path's place.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sample_source.h"
#include "kelvane/host_interface.h"

namespace kelvane::program {

struct OutputJob {
  std::string output;  // .mp4, .mkv, .webm, or a pattern such as frames/%05d.png
  int width = 1280, height = 720, fps = 60, jobs = 1;
  bool progress = true;  // a progress bar on a terminal
  std::int64_t firstSample = 0, samples = 0;  // the stretch, at kSampleRate
};

// Throws Error, before any work, when output names neither a video nor a
// frame pattern, or when a video needs an ffmpeg that is missing.
void CheckOutputKind(const std::string& output);

// Renders the stretch; returns the number of frames written. Throws Error
// or Interrupted, leaving nothing at the output path.
std::int64_t RenderToPath(const ModuleInfo& module, const SampleSource& audio, const OutputJob& job);

// Writes the frame that ends at sample `end` as a PNG picture at output.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output);

}  // namespace kelvane::program
