// The sound card, through SDL: stereo floats at kSampleRate are queued to
// the default device or a named one, which takes them a buffer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sdl_sound.h"

namespace kelvane::program {

// The devices sound can be played on, as --device names them. Throws Error.
std::vector<std::string> ListOutputDevices();

class AudioOutput {
 public:
  // Opens the device of that name ("" for the default), paused; throws
  // Error, naming the devices there are for a name that is none of them.
  explicit AudioOutput(const std::string& device);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Samples the device takes at a time.
  int bufferSamples() const { return bufferSamples_; }
  void Queue(const float* stereo, std::size_t samples);
  // Samples waiting in the queue.
  std::int64_t Queued() const;
  // Samples the device has taken since it opened or was last cleared.
  std::int64_t Taken() const { return queuedTotal_ - Queued(); }
  // Drops what is queued and counts from 0 again.
  void Clear();
  void SetPaused(bool paused);

 private:
  SdlSound sound_;  // first: up before the device opens, down after it closes
  std::uint32_t device_ = 0;
  int bufferSamples_ = 0;
  std::int64_t queuedTotal_ = 0;
};

}  // namespace kelvane::program
