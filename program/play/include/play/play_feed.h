// play's feed of the live loop: the sound of files in turn, each one's
// first sample straight after the last one's, or of audio read once,
// through the sound card, paused and sought by keys, the next or the one
// before on a key, louder, softer or muted; the moment drawn is the sample
// heard, so that picture and sound keep in step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "audio/shared_reading.h"
#include "play/audio_output.h"
#include "play/live_feed.h"
#include "play/live_settings.h"
#include "play/playback_clock.h"

namespace kelvane::program {

class PlayFeed : public LiveFeed {
 public:
  // Opens the sound card and the first file that can be played, at
  // settings.start in it; files as ListToPlay gives them. Audio read once
  // plays forward only, to its end. Throws Error: for one file, why it
  // cannot be played; for several, when none can.
  PlayFeed(std::vector<std::string> files, const PlaySettings& settings);

  const SampleSource& sound() const override { return *audio_; }
  std::int64_t firstMoment() const override { return first_; }
  std::string Title() const override;
  std::string Heading() const override;
  std::int64_t Length() const override { return audio_->length(); }
  bool playsFiles() const override { return true; }
  std::string ShotStem() const override;
  int soundChanges() const override { return changes_; }
  std::string TakeNews() override;
  void Start(LiveGain& gain) override;
  std::int64_t Moment() const override;
  // When the end of the sound will be heard, once all of it is read: the
  // end does not wait for the next picture, nor the next file for the end's.
  double TurnDue(double now) const override;
  std::optional<std::int64_t> Turn(LiveGain& gain) override;
  void Act(LiveAction action, std::int64_t at) override;
  void Shown(std::int64_t) override {}
  // Where the last seek landed, which file of how many, the volume.
  std::string Report() const override;

 private:
  // Where the sound of the file heard ends, and of the one being queued.
  std::int64_t End() const;
  std::int64_t FedEnd() const;
  // A file opened to play from `start`, and where it is in order_.
  struct Found {
    std::size_t position;
    std::unique_ptr<SampleSource> audio;
    std::int64_t start;
  };
  // The file after the one heard, opened once that was queued to its end:
  // its sound follows in the device's queue with nothing between, and it is
  // the one heard from when its first sample is, `at` in the one heard.
  struct Next {
    Found found;
    std::unique_ptr<SharedReading> audio;  // after found: reads its file
    std::int64_t at;
  };
  // The file at order_[position], or the next that can be played going
  // `step` (1 or -1), said on the way; nothing when there is none. With
  // step 0 only that one, throwing Error when it cannot be played.
  std::optional<Found> Find(std::size_t position, int step, std::int64_t start) const;
  void Install(Found found);
  // The file shown and heard from now on, its first picture near `first`.
  void Become(std::unique_ptr<SampleSource> file, std::unique_ptr<SharedReading> audio, std::size_t position,
              std::int64_t first);
  // Opens the next file, as Move(1) would, to queue it after this one.
  void LookAhead();
  // The next file's first sample is heard.
  void HearNext();
  bool OpenAt(std::size_t position, int step);
  // The next file, or the one before; false at the end of the list.
  bool Move(int step);
  void SeekTo(std::int64_t target);
  void TogglePause();
  // Queues sound until `ahead` samples wait to be heard.
  void Queue(LiveGain& gain, std::int64_t ahead);
  void Order();

  std::vector<std::string> files_;
  bool shuffle_, loop_;
  std::int64_t ahead_;  // samples each turn leaves queued
  std::vector<std::size_t> order_;  // files_' indexes in the order played
  std::size_t position_ = 0;        // in order_
  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<PlaybackClock> clock_;
  // The file playing, and the one before it, which the loop may still be
  // reading until it sees the change; each file's sound and pictures share
  // one reading, which keeps what was heard in the last half minute.
  std::unique_ptr<SampleSource> file_, retiredFile_;
  std::unique_ptr<SharedReading> audio_, retired_;
  std::string name_;
  bool rewindable_ = true;
  std::int64_t first_ = 0;
  int changes_ = 0;
  std::optional<Next> next_;
  bool lookedAhead_ = false;  // for the file queued: no other is looked for again
  // What is queued is of the next file once there is one.
  std::unique_ptr<SampleStream> stream_;  // after next_ and audio_, which it reads
  std::int64_t fed_ = 0;        // the next sample to queue
  std::int64_t soundEnd_ = -1;  // where the sound was found to end, once it was
  bool endShown_ = false;       // the picture of the end heard was drawn
  std::int64_t seekTo_ = 0;
  int volume_ = 100;  // percent
  bool muted_ = false;
  std::string news_;
  std::vector<float> block_, heard_;
};

}  // namespace kelvane::program
