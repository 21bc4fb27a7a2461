// play's feed of the live loop: the sound of a file, or of audio read once,
// through the sound card from a start, paused and sought by keys; the
// moment drawn is the sample heard, so that picture and sound keep in step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "play/audio_output.h"
#include "play/live_feed.h"
#include "play/playback_clock.h"

namespace kelvane::program {

class PlayFeed : public LiveFeed {
 public:
  // Opens the sound card for audio from `start`, in samples; name titles
  // the window. Audio read once plays forward only, to its end. Throws Error.
  PlayFeed(const SampleSource& audio, const std::string& name, std::int64_t start);

  const SampleSource& sound() const override { return audio_; }
  std::int64_t firstMoment() const override { return start_; }
  std::string Title() const override;
  void Start() override;
  std::int64_t Moment() const override;
  std::optional<std::int64_t> Turn(LiveGain& gain) override;
  void Act(LiveAction action, std::int64_t at) override;
  void Shown(std::int64_t) override {}
  // Where the last seek landed.
  std::string Report() const override { return " seek " + std::to_string(seekTo_); }

 private:
  std::int64_t End() const;
  void SeekTo(std::int64_t target);
  void TogglePause();
  void Queue(LiveGain& gain);

  const SampleSource& audio_;
  bool rewindable_;
  std::string name_;
  std::int64_t start_;
  AudioOutput output_;
  PlaybackClock clock_;
  std::unique_ptr<SampleStream> stream_;
  std::int64_t fed_ = 0;        // the next sample to queue
  std::int64_t soundEnd_ = -1;  // where the sound was found to end, once it was
  std::int64_t seekTo_ = 0;
  std::vector<float> block_;
};

}  // namespace kelvane::program
