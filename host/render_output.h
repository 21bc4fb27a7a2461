// A stretch of audio drawn through the module into an output path: a video,
// a numbered PNG sequence or one PNG picture, each made in full beside its
// path before it takes the path's place.
#pragma once

#include <cstdint>
#include <string>

#include "host/error.h"
#include "host/sample_source.h"
#include "module/host_interface.h"

namespace kelvane::host {

struct OutputJob {
  std::string output;  // .mp4, .mkv, .webm, or a pattern such as frames/%05d.png
  int width = 1280, height = 720, fps = 60, jobs = 1;
  bool progress = true;  // a progress bar on a terminal
  // The stretch, at kSampleRate; for audio of unknown length, samples is
  // the most it may be, and the stretch ends with the audio.
  std::int64_t firstSample = 0, samples = 0;
  float gain = 1.0f;  // on the samples drawn, not on the video's sound
};

// Thrown, before anything is written, when audio of unknown length ends
// before the stretch or the moment asked for begins.
class AudioEndsBefore : public Error {
 public:
  AudioEndsBefore() : Error("the audio ends before the stretch asked for") {}
};

// Throws Error, before any work, when output names neither a video nor a
// frame pattern, or when a video needs an ffmpeg that is missing.
void CheckOutputKind(const std::string& output);

// Renders the stretch; returns the number of frames written. Throws Error
// or Interrupted, leaving nothing at the output path.
std::int64_t RenderToPath(const ModuleInfo& module, const SampleSource& audio, const OutputJob& job);

// Writes the frame that ends at sample `end` as a PNG picture at output.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, float gain = 1.0f);

}  // namespace kelvane::host
