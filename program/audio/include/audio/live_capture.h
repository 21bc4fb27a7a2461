// Sound captured live, for pictures of it as it comes: a capture device
// whose blocks SDL's audio thread writes into a ring of the newest 1.5 s.
#pragma once

#include <memory>
#include <string>

#include "audio/capture_devices.h"
#include "audio/capture_ring.h"
#include "audio/sample_queue.h"

namespace kelvane::program {

class CaptureDevice;

class LiveCapture {
 public:
  // Opens the device, not yet capturing; throws Error saying why it cannot
  // be captured.
  explicit LiveCapture(const CaptureChoice& choice);
  ~LiveCapture();
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;

  // What has been captured; its times are SdlSeconds().
  const CaptureRing& ring() const { return ring_; }
  // The device as messages name it.
  const std::string& name() const;
  // The newest sample of a block was captured at most this long before
  // the block came.
  double blockSeconds() const;
  // Each block captured from Start() on is also handed to `sink`, which
  // must outlive the capture; before Start().
  void Record(SampleQueue* sink) { sink_ = sink; }
  void Start();
  // Throws Error once the device has stopped capturing.
  void ThrowIfStopped() const;

 private:
  static void Take(void* capture, unsigned char* stream, int bytes);

  CaptureRing ring_;  // first: written until the device closes
  SampleQueue* sink_ = nullptr;
  std::unique_ptr<CaptureDevice> device_;
};

}  // namespace kelvane::program
