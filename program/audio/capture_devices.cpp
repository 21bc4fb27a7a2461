// Capture devices through SDL: listing them, the one the user chose, and
// opening it.
#include "audio/capture_devices.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "audio/sound_server.h"
#include "capture_device.h"
#include "common/error.h"

namespace kelvane::program {
namespace {

constexpr int kCaptureBlock = 256;  // samples SDL hands over at a time

std::vector<std::string> CaptureDeviceNames() {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  return names;
}

// The capture device that carries the default output, as the sound server
// names it: "Monitor of " and the output's name.
std::string DefaultMonitor() {
  char* name = nullptr;
  SDL_AudioSpec format{};
  if (SDL_GetDefaultAudioInfo(&name, &format, 0) != 0 || name == nullptr) return "";
  std::string monitor = std::string("Monitor of ") + name;
  SDL_free(name);
  return monitor;
}

// The device to capture from, checked; "" for the default input.
std::string ChosenDevice(const CaptureChoice& choice) {
  std::string device = choice.device;
  if (choice.monitor) {
    device = DefaultMonitor();
    if (device.empty()) throw Error("the sound system names no default output to take the monitor of");
  }
  if (!device.empty()) {
    const std::vector<std::string> names = CaptureDeviceNames();
    if (std::find(names.begin(), names.end(), device) == names.end())
      throw Error("no capture device is named '" + device + "' (see kelvane listen --list-devices)");
  }
  return device;
}

}  // namespace

CaptureDevices ListCaptureDevices() {
  if (SoundServerWithoutDevices()) return {};
  const SdlSound sound;
  return {CaptureDeviceNames(), DefaultMonitor()};
}

CaptureDevice::CaptureDevice(const CaptureChoice& choice, SDL_AudioCallback callback, void* user) {
  const std::string device = ChosenDevice(choice);
  name_ = device.empty() ? "the default input" : device;
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kCaptureBlock;
  want.callback = callback;
  want.userdata = user;
  id_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
  if (id_ == 0)
    throw Error("cannot capture from " + (device.empty() ? std::string("the default input") : "'" + device + "'") +
                ": " + SDL_GetError());
  blockSamples_ = have.samples;
}

CaptureDevice::~CaptureDevice() { SDL_CloseAudioDevice(id_); }

void CaptureDevice::Start() { SDL_PauseAudioDevice(id_, 0); }

void CaptureDevice::ThrowIfStopped() const {
  if (SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED) throw Error("the capture from " + name_ + " stopped");
}

}  // namespace kelvane::program
