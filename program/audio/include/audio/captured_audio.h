// The sound of a capture device for a render: a stretch of it from Start(),
// as audio read once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/capture_devices.h"
#include "audio/sample_source.h"

namespace kelvane::program {

class CapturedAudio {
 public:
  // Opens the device, not yet capturing; the audio ends after `samples`.
  // Throws Error saying why it cannot be captured.
  CapturedAudio(const CaptureChoice& choice, std::int64_t samples);
  ~CapturedAudio();
  CapturedAudio(const CapturedAudio&) = delete;
  CapturedAudio& operator=(const CapturedAudio&) = delete;

  const SampleSource& audio() const;
  // The device as messages name it.
  const std::string& name() const;
  void Start();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kelvane::program
