// The last few seconds of a stream's stereo audio, kept by sample position,
// so that a frame can ask for the window that ends at its own position,
// wherever the edges of the blocks a host is handed fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvane/host_interface.h"

namespace kelvane::host {

class SampleRing {
 public:
  SampleRing();

  // Forgets everything: a new timeline begins.
  void Reset();

  // Stores count interleaved stereo samples, the first at position first:
  // 16-bit, at full scale -1..1, or silence. Writing after a hole fills it
  // with silence; writing into an empty ring, before what is held, or after
  // a hole longer than the ring, starts afresh at first, and then they
  // return true. Of more than the ring holds, only the last part is kept.
  bool Write(std::int64_t first, const std::int16_t* stereo, std::size_t count);
  bool Write(std::int64_t first, const float* stereo, std::size_t count);
  bool WriteSilence(std::int64_t first, std::size_t count);

  // The positions held, [start(), end()); meaningful when !empty().
  std::int64_t start() const { return start_; }
  std::int64_t end() const { return end_; }
  bool empty() const { return start_ == end_; }

  // The window before position end, converted into the record; samples the
  // ring does not hold are silence.
  void Fill(std::int64_t end, HostFrame* frame) const;

  // Positions held at most: about 6 seconds.
  static constexpr std::int64_t kCapacity = std::int64_t{1} << 18;

 private:
  // Stores stereo, or silence where it is null.
  template <typename Sample>
  bool Store(std::int64_t first, const Sample* stereo, std::size_t count);
  // Makes end_ equal first: across a short hole, or afresh (true).
  bool MoveTo(std::int64_t first);

  std::vector<float> stereo_;         // position p at pair p mod kCapacity
  std::int64_t start_ = 0, end_ = 0;  // positions held: [start_, end_)
};

}  // namespace kelvane::host
