// What play and listen are asked for: the window and the picture's level,
// which the live loop takes, and what each feed needs of its own.
#pragma once

#include <cstdint>

#include "audio/capture_devices.h"
#include "audio/gain.h"

namespace kelvane::program {

struct LiveSettings {
  int width = 1280, height = 720;  // the window's first size
  bool fullscreen = false;
  Level level;  // of the picture, not of the sound
};

struct PlaySettings : LiveSettings {
  std::int64_t start = 0;  // samples at kSampleRate
};

// The window, the level and the device to capture from.
struct ListenSettings : LiveSettings, CaptureChoice {};

}  // namespace kelvane::program
