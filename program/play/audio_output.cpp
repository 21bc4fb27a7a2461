/*
 * Plays stereo float sound by pushing it into SDL's own queue, with no callback. The constructor
 * checks a named device against the list, then opens it paused, so nothing is heard until
 * SetPaused(false). Queue() adds to a running total, from which Taken() subtracts what still
 * waits.
 */
#include "play/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "audio/sample_source.h"
#include "audio/sound_server.h"
#include "common/error.h"

namespace kelvane::program {
namespace {
// One sample is a left and right float together, 8 bytes.
constexpr int kSampleBytes = 2 * sizeof(float);
}

std::vector<std::string> ListOutputDevices() {
  if (SoundServerWithoutDevices()) return {};
  const SdlSound sound;
  std::vector<std::string> names;
  // SDL may return -1 when it cannot list devices; the loop then adds no names.
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
  return names;
}

AudioOutput::AudioOutput(const std::string& device) {
  if (!device.empty()) {
    const std::vector<std::string> names = ListOutputDevices();
    if (std::find(names.begin(), names.end(), device) == names.end())
      throw Error("no sound device is named '" + device + "' (see kelvane play --list-devices)");
  }
  // The zeroed callback stays null, which SDL_QueueAudio requires.
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // about 23 ms a buffer
  // SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
  if (device_ == 0)
    throw Error("cannot open " + (device.empty() ? std::string("the audio device") : "'" + device + "'") + ": " +
                SDL_GetError());
  bufferSamples_ = have.samples;
}

AudioOutput::~AudioOutput() {
  // Nothing left to drain: the device closes as soon as it can.
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
  SDL_CloseAudioDevice(device_);
}

void AudioOutput::Queue(const float* stereo, std::size_t samples) {
  if (SDL_QueueAudio(device_, stereo, static_cast<Uint32>(samples * kSampleBytes)) != 0)
    throw Error(std::string("cannot play audio: ") + SDL_GetError());
  // Counted only once SDL has accepted the samples, so a failed call leaves Taken() unchanged.
  queuedTotal_ += static_cast<std::int64_t>(samples);
}

std::int64_t AudioOutput::Queued() const { return SDL_GetQueuedAudioSize(device_) / kSampleBytes; }

void AudioOutput::Clear() {
  // Both go together: with 3000 queued and 1000 waiting, emptying the queue alone would move
  // Taken() from 2000 to 3000.
  SDL_ClearQueuedAudio(device_);
  queuedTotal_ = 0;
}

void AudioOutput::SetPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

}  // namespace kelvane::program
