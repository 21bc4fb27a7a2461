/*
 * Turns a capture device into a sample source of a set length. The device is opened without a
 * callback, so SDL queues what it captures and the stream takes it from that queue, block by
 * block. Capturing begins only with Start(); until then a read finds the queue empty and keeps
 * waiting.
 */
#include "audio/captured_audio.h"

#include <SDL.h>

#include <algorithm>

#include "audio/streamed_audio.h"
#include "capture_device.h"
#include "common/interrupt.h"

namespace kelvane::program {
namespace {

// Captured sound as a stream: each read waits until SDL has captured what
// it asks for, and the stream ends after `samples`.
class CaptureStream : public SampleStream {
 public:
  CaptureStream(const CaptureDevice& device, std::int64_t samples) : device_(device), left_(samples) {}

  std::size_t Read(float* stereo, std::size_t count) override {
    // Once nothing is left this makes count 0, and the 0 returned ends the stream.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), left_));
    std::size_t done = 0;
    while (done < count) {
      ThrowIfInterrupted();
      const Uint32 bytes = SDL_DequeueAudio(device_.id(), stereo + 2 * done,
                                            static_cast<Uint32>((count - done) * 2 * sizeof(float)));
      // SDL answers in bytes, 8 to a stereo sample: 2048 bytes are 256 samples.
      done += bytes / (2 * sizeof(float));
      // A request the queue has filled returns before the device's state is looked at.
      if (done == count) break;
      device_.ThrowIfStopped();
      SDL_Delay(2);
    }
    left_ -= static_cast<std::int64_t>(done);
    return done;
  }

 private:
  const CaptureDevice& device_;
  std::int64_t left_;
};

}  // namespace

struct CapturedAudio::Parts {
  // Declared before audio because the stream built for it keeps a reference to this device.
  CaptureDevice device;
  std::unique_ptr<StreamedAudio> audio;  // reads the device: goes first

  Parts(const CaptureChoice& choice, std::int64_t samples)
      : device(choice, nullptr, nullptr),
        audio(std::make_unique<StreamedAudio>(std::make_unique<CaptureStream>(device, samples))) {}
};

CapturedAudio::CapturedAudio(const CaptureChoice& choice, std::int64_t samples)
    : parts_(std::make_unique<Parts>(choice, samples)) {}

CapturedAudio::~CapturedAudio() = default;

const SampleSource& CapturedAudio::audio() const { return *parts_->audio; }

const std::string& CapturedAudio::name() const { return parts_->device.name(); }

void CapturedAudio::Start() { parts_->device.Start(); }

}  // namespace kelvane::program
