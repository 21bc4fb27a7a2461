/*
 * Streams interleaved stereo floats through libsoxr: the constructor builds a converter to
 * kSampleRate, each Process call pushes input and pulls output, and the destructor frees it. The
 * filter's history carries over between calls, so one object serves one stream, fed in order.
 */
#include "resampler.h"

#include <soxr.h>

#include <string>

#include "audio/sample_source.h"
#include "common/error.h"

namespace kelvane::program {

Resampler::Resampler(double inputRate) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // One thread: the conversion is streamed on the caller's thread, and its
  // output must not depend on how work is spread.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_ = soxr_create(inputRate, kSampleRate, 2, &error, &io, &quality, &runtime);
  if (soxr_ == nullptr || error != nullptr)
    throw Error("cannot resample from " + std::to_string(inputRate) + " Hz: " +
                (error != nullptr ? error : "unknown error"));
}

Resampler::~Resampler() { soxr_delete(soxr_); }

std::size_t Resampler::Process(const float* input, std::size_t inputSamples, std::size_t* used,
                               float* output, std::size_t outputCapacity) {
  std::size_t taken = 0, written = 0;
  // libsoxr counts samples per channel, so a count of 100 means 200 floats. Null input tells it
  // the stream has ended; taken then stays 0.
  const soxr_error_t error =
      soxr_process(soxr_, input, input != nullptr ? inputSamples : 0, input != nullptr ? &taken : nullptr,
                   output, outputCapacity, &written);
  if (error != nullptr) throw Error(std::string("resampling failed: ") + error);
  *used = taken;
  return written;
}

}  // namespace kelvane::program
