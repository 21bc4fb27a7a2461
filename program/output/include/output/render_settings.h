// One render as the command line asks for it: what is made, the picture, the
// rate, the workers and the stretch of audio. Read once and passed whole from
// the command line through the pipeline to the writer.
#pragma once

#include <cstdint>

#include "frames/frame_clock.h"
#include "output/output_target.h"

namespace kelvane::program {

struct RenderSettings {
  OutputTarget output;
  int width = 1280, height = 720, jobs = 1;
  FrameRate fps;
  bool quiet = false;  // no progress bar, no summary
  // Frames of an earlier sequence of the same pattern are removed before the
  // new ones take their place; without it their presence is refused.
  bool overwrite = false;
  // Black fully transparent: alpha from the picture (RGBA PNGs, or a video
  // whose codec carries alpha).
  bool transparent = false;
  // The stretch of audio, at kSampleRate; for audio of unknown length,
  // samples is the most it may be, and the stretch ends with the audio.
  std::int64_t firstSample = 0, samples = 0;
  float gain = 1.0f;  // on the samples drawn, not on the video's sound
};

inline FrameClock ClockOf(const RenderSettings& settings) { return {settings.firstSample, settings.fps}; }
// Frames of the video: every frame whose time lies inside the stretch (for
// audio of unknown length, the most there may be).
inline std::int64_t FramesOf(const RenderSettings& settings) { return FrameCount(settings.samples, settings.fps); }

}  // namespace kelvane::program
