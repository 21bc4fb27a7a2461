// The built-in demo: a dozen seconds of music-like stereo sound, synthesised
// in code. A melody over a bass line, a glide through the whole band range
// and noise bursts, with louder and quieter passages and a different mix in
// each channel. Every sample is a pure function of its index, so any stretch
// can be made on its own, in any order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/sample_source.h"

namespace kelvane::program {

inline constexpr int kDemoRate = kSampleRate;
inline constexpr std::int64_t kDemoLength = 12 * kDemoRate;  // samples per channel

// Samples first .. first + count - 1 of each channel, full scale -1 to 1;
// zeros outside 0 .. kDemoLength - 1.
void DemoSignal(std::int64_t first, std::size_t count, float* left, float* right);

// The demo as a source the renderer can read like a file.
class DemoSource : public SampleSource {
 public:
  std::int64_t length() const override { return kDemoLength; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;
};

}  // namespace kelvane::program
