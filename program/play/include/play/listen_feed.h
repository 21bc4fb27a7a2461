// listen's feed of the live loop: sound captured live, from the default
// input, a named device or the monitor of the default output, which
// carries what any other program plays; the moment drawn is the newest
// sample captured. It tells how closely the pictures followed the sound.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/capture_devices.h"
#include "audio/live_capture.h"
#include "play/live_feed.h"

namespace kelvane::program {

// How closely the window's pictures followed the captured sound.
struct ListenReport {
  long pictures = 0;
  double meanLagSeconds = 0.0, mostLagSeconds = 0.0;
};

class ListenFeed : public LiveFeed {
 public:
  // Opens the device, not yet capturing; throws Error saying why it cannot
  // be captured.
  explicit ListenFeed(const CaptureChoice& choice) : capture_(choice) {}

  const SampleSource& sound() const override { return capture_.ring(); }
  std::int64_t firstMoment() const override { return 0; }
  std::string Title() const override { return "Kelvane - listening to " + capture_.name(); }
  std::string Heading() const override { return "listening to " + capture_.name(); }
  std::int64_t Length() const override { return kUnknownLength; }
  std::string ShotStem() const override { return "listen"; }
  // Each block captured is also handed to sink, for a recording; before
  // Start().
  void Record(SampleQueue* sink) { capture_.Record(sink); }
  // What is captured reaches gain by Turn().
  void Start(LiveGain&) override { capture_.Start(); }
  // The next block to come: the picture is drawn as soon as it has.
  void AwaitFresh(double until) override { capture_.ring().AwaitBeyond(capture_.ring().written(), until); }
  std::int64_t Moment() const override { return capture_.ring().written(); }
  std::optional<std::int64_t> Turn(LiveGain& gain) override;
  // Live sound is neither paused nor sought.
  void Act(LiveAction, std::int64_t) override {}
  void Shown(std::int64_t moment) override;
  std::string Report() const override { return ""; }

  ListenReport report() const;
  // The device as messages name it.
  const std::string& name() const { return capture_.name(); }

 private:
  LiveCapture capture_;
  std::vector<float> fresh_;
  std::int64_t seen_ = 0;
  double arrival_ = 0.0;  // when the newest sample of the moment drawn came
  ListenReport report_;
  double lagSum_ = 0.0;
};

}  // namespace kelvane::program
