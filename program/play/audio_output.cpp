/*
 * Opens SDL's default output without a callback, so sound is pushed by Queue and drained by the
 * device. The running total of queued samples, less what SDL still holds, tells how much the
 * device has taken.
 */
#include "play/audio_output.h"

#include <SDL.h>

#include <string>

#include "audio/sample_source.h"
#include "common/error.h"

namespace kelvane::program {
namespace {
constexpr int kSampleBytes = 2 * sizeof(float);
}

AudioOutput::AudioOutput() {
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // about 23 ms a buffer
  // SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) throw Error(std::string("cannot open the audio device: ") + SDL_GetError());
  bufferSamples_ = have.samples;
}

AudioOutput::~AudioOutput() { SDL_CloseAudioDevice(device_); }

void AudioOutput::Queue(const float* stereo, std::size_t samples) {
  if (SDL_QueueAudio(device_, stereo, static_cast<Uint32>(samples * kSampleBytes)) != 0)
    throw Error(std::string("cannot play audio: ") + SDL_GetError());
  queuedTotal_ += static_cast<std::int64_t>(samples);
}

std::int64_t AudioOutput::Queued() const { return SDL_GetQueuedAudioSize(device_) / kSampleBytes; }

void AudioOutput::Clear() {
  SDL_ClearQueuedAudio(device_);
  // Reset together with SDL's queue; otherwise the dropped samples would count as taken. With 4096
  // queued and 1024 waiting, Taken() would jump from 3072 to 4096 instead of 0.
  queuedTotal_ = 0;
}

void AudioOutput::SetPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

}  // namespace kelvane::program
