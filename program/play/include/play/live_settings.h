// What play and listen are asked for: the window and the picture's level,
// which the live loop takes, and what each feed needs of its own.
#pragma once

#include <cstdint>
#include <string>

#include "audio/capture_devices.h"
#include "audio/gain.h"

namespace kelvane::program {

struct LiveSettings {
  int width = 1280, height = 720;  // the window's first size
  bool fullscreen = false;
  Level level;  // of the picture, not of the sound
  double fps = 0.0;  // pictures a second; 0 for the display's refresh
};

struct PlaySettings : LiveSettings {
  std::int64_t start = 0;  // samples at kSampleRate, into the first file
  bool shuffle = false;    // the files in an order of chance
  bool loop = false;       // from the first again after the last
  std::string device;      // the sound card's name; "" for the default
};

// The window, the level and the device to capture from.
struct ListenSettings : LiveSettings, CaptureChoice {};

}  // namespace kelvane::program
