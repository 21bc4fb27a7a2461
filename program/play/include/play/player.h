// Live play: the sound through the audio device and the module's picture of
// what is heard, in a window, until the audio ends or the user quits.
#pragma once

#include <cstdint>
#include <string>

#include "audio/gain.h"
#include "audio/sample_source.h"
#include "kelvane/host_interface.h"

namespace kelvane::program {

struct PlaySettings {
  std::int64_t start = 0;  // samples at kSampleRate
  int width = 1280, height = 720;
  bool fullscreen = false;
  Level level;  // of the picture, not of the sound
};

// Throws Error, in one line, when no window can be shown: SDL finds no
// display and would fall back to drawing off screen. An off-screen driver
// asked for by name (SDL_VIDEODRIVER) is taken as asked.
void RequireDisplay();

// Plays audio from settings.start, the module's init having run; name titles
// the window. Audio read once plays forward only, to its end. Throws Error,
// or Interrupted on Ctrl-C.
void Play(const ModuleInfo& module, const SampleSource& audio, const std::string& name,
          const PlaySettings& settings);

}  // namespace kelvane::program
