// Live listening: sound captured through SDL (monitors included) from the
// default input, a named device or the monitor of the default output, which
// carries what any other program plays; shown in a window as it comes, or
// handed on as audio read once for a render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/gain.h"
#include "audio/sample_source.h"
#include "kelvane/host_interface.h"

namespace kelvane::program {

struct ListenSettings {
  std::string device;    // a capture device's name; "" for the default input
  bool monitor = false;  // the monitor of the default output: what is playing
  int width = 1280, height = 720;
  bool fullscreen = false;
  Level level;
};

struct CaptureDevices {
  std::vector<std::string> names;
  std::string monitor;  // the one that carries the default output; "" if none
};

// What can be captured from. Throws Error.
CaptureDevices ListCaptureDevices();

// How closely the window's pictures followed the captured sound.
struct ListenReport {
  long pictures = 0;
  double meanLagSeconds = 0.0, mostLagSeconds = 0.0;
};

// Shows the module's picture of the newest 512 samples captured, in a
// window, until the user quits; the module's init having run. Throws Error,
// or Interrupted on Ctrl-C.
ListenReport Listen(const ModuleInfo& module, const ListenSettings& settings);

// The sound of settings' device, captured for `samples` samples from
// Start(), as audio read once.
class Capture {
 public:
  // Opens the device; throws Error saying why it cannot be captured.
  Capture(const ListenSettings& settings, std::int64_t samples);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const SampleSource& audio() const;
  // The device as messages name it.
  const std::string& name() const;
  void Start();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kelvane::program
