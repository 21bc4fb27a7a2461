// Which sample the listener hears now, from how much the audio device has
// taken: what it took last is heard after the device's own buffer, and
// between hand-overs, which come a buffer at a time, the position moves on
// with the wall clock, never more than a buffer past what was handed over.
#pragma once

#include <cstdint>

namespace kelvane::program {

class PlaybackClock {
 public:
  // rate: samples per second; bufferSamples: what the device holds and hands
  // over at a time.
  PlaybackClock(int rate, int bufferSamples) : rate_(rate), buffer_(bufferSamples) {}

  // Playback starts (or restarts, after a seek) at sample `start`, nothing
  // taken yet, at time `now` in seconds.
  void Restart(std::int64_t start, double now);
  // From now on the count starts `origin` samples later, the device going
  // on as it was: the next file's first sample, queued right after the last
  // one's, is heard at 0, and the position moves on without a jump.
  void Rebase(std::int64_t origin);
  // The device has taken `taken` samples since the restart, seen at `now`.
  void Observe(std::int64_t taken, double now);
  void Pause(double now);
  void Resume(double now);
  bool paused() const { return paused_; }

  // The sample heard at `now`.
  std::int64_t Position(double now) const;

 private:
  std::int64_t Extrapolated(double now) const;
  // The position when the device has just taken a buffer.
  std::int64_t Base() const;

  int rate_, buffer_;
  std::int64_t start_ = 0;
  std::int64_t taken_ = 0;  // at the last change
  double since_ = 0.0;      // when the last change was seen
  std::int64_t lead_ = 0;   // samples past Base() at since_
  bool paused_ = false;
  std::int64_t frozen_ = 0;  // the position while paused
};

}  // namespace kelvane::program
