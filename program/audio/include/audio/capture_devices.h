// The devices sound can be captured from, through SDL with the sound
// server's monitors among them, and the choice of one.
#pragma once

#include <string>
#include <vector>

namespace kelvane::program {

// Where to capture from.
struct CaptureChoice {
  std::string device;    // a capture device's name; "" for the default input
  bool monitor = false;  // the monitor of the default output: what is playing
};

struct CaptureDevices {
  std::vector<std::string> names;
  std::string monitor;  // the one that carries the default output; "" if none
};

// What can be captured from. Throws Error.
CaptureDevices ListCaptureDevices();

}  // namespace kelvane::program
