// The last few seconds of a stream's audio as the module takes it, 8-bit
// stereo, kept by sample position so that a frame can ask for the 512
// samples that end at its own time, wherever the buffers' edges fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvane/host_interface.h"

namespace kelvane::gst {

inline constexpr int kSampleRate = 44100;
inline constexpr int kFrameSamples = 512;

// A 16-bit sample as kelvane converts a sample of its files: the value at
// full scale -1..1 (s / 32768) scaled by 128, rounded half away from zero
// and clamped to -128..127.
std::int8_t Sample8(std::int16_t s);

class SampleRing {
 public:
  SampleRing();

  // Forgets everything: a new timeline begins.
  void Reset();

  // Stores count interleaved stereo samples, the first at position first.
  // Writing after a hole fills it with silence; writing into an empty ring,
  // before what is held, or after a hole longer than the ring, starts afresh
  // at first, and then they return true.
  bool Write(std::int64_t first, const std::int16_t* stereo, std::size_t count);
  bool WriteSilence(std::int64_t first, std::size_t count);

  // The positions held, [start(), end()); meaningful when !empty().
  std::int64_t start() const { return start_; }
  std::int64_t end() const { return end_; }
  bool empty() const { return start_ == end_; }

  // The 512 samples of each channel before position end; any that the ring
  // does not hold are silence.
  void Fill(std::int64_t end, HostFrame* frame) const;

 private:
  // Makes end_ equal first: across a short hole, or afresh (true).
  bool MoveTo(std::int64_t first);
  void Advance(std::size_t count);

  static constexpr std::int64_t kCapacity = std::int64_t{1} << 18;  // about 6 s
  std::vector<std::int8_t> left_, right_;  // position p at index p % kCapacity
  std::int64_t start_ = 0, end_ = 0;       // positions held: [start_, end_)
};

}  // namespace kelvane::gst
