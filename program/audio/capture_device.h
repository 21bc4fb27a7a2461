// A capture device opened as stereo floats at kSampleRate, which SDL
// converts to, with SDL's audio held up around it; for the capture's own
// sources.
#pragma once

#include <SDL.h>

#include <string>

#include "audio/capture_devices.h"
#include "audio/sdl_sound.h"

namespace kelvane::program {

class CaptureDevice {
 public:
  // Opens the device of choice, checked, not yet capturing: its blocks go
  // to callback, or are queued for SDL_DequeueAudio when it is null.
  // Throws Error saying why it cannot be captured.
  CaptureDevice(const CaptureChoice& choice, SDL_AudioCallback callback, void* user);
  ~CaptureDevice();
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  SDL_AudioDeviceID id() const { return id_; }
  // The device as messages name it.
  const std::string& name() const { return name_; }
  // Samples SDL hands over at a time.
  int blockSamples() const { return blockSamples_; }
  void Start();
  // Throws Error once the device has stopped capturing.
  void ThrowIfStopped() const;

 private:
  SdlSound sound_;  // first: up before the device opens, down after it closes
  std::string name_;
  SDL_AudioDeviceID id_ = 0;
  int blockSamples_ = 0;
};

}  // namespace kelvane::program
