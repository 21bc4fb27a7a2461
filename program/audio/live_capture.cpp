/*
 * Routes each captured block from the device's callback into the ring, stamped with the time of
 * the call, and on to the sink if one is set.
 */
#include "audio/live_capture.h"

#include <SDL.h>

#include "capture_device.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kRingSamples = 1 << 16;  // about 1.5 s

}  // namespace

void SDLCALL LiveCapture::Take(void* capture, Uint8* stream, int bytes) {
  auto* self = static_cast<LiveCapture*>(capture);
  // A stereo sample is two floats, 8 bytes: a block of 4096 bytes holds 512.
  const auto count = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
  const auto* samples = reinterpret_cast<const float*>(stream);
  self->ring_.Write(samples, count, SdlSeconds());
  if (self->sink_ != nullptr) self->sink_->Push(samples, count);
}

LiveCapture::LiveCapture(const CaptureChoice& choice)
    : ring_(kRingSamples), device_(std::make_unique<CaptureDevice>(choice, &LiveCapture::Take, this)) {}

// Members are destroyed in reverse order, so the device goes before the ring its callback writes
// to.
LiveCapture::~LiveCapture() = default;

const std::string& LiveCapture::name() const { return device_->name(); }

double LiveCapture::blockSeconds() const {
  return static_cast<double>(device_->blockSamples()) / kSampleRate;
}

void LiveCapture::Start() { device_->Start(); }

void LiveCapture::ThrowIfStopped() const { device_->ThrowIfStopped(); }

}  // namespace kelvane::program
