// Converts interleaved stereo floats from a file's rate to kSampleRate with
// libsoxr, a block at a time, keeping only the filter's own state.
#pragma once

#include <cstddef>

typedef struct soxr* soxr_t;

namespace kelvane::program {

class Resampler {
 public:
  // Throws Error when libsoxr cannot convert from inputRate.
  explicit Resampler(double inputRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Takes up to inputSamples samples of input (nullptr to drain what the filter
  // still holds at the end), writes up to outputCapacity samples of output.
  // *used is set to the input samples taken; returns the samples written.
  std::size_t Process(const float* input, std::size_t inputSamples, std::size_t* used, float* output,
                      std::size_t outputCapacity);

 private:
  soxr_t soxr_ = nullptr;
};

}  // namespace kelvane::program
