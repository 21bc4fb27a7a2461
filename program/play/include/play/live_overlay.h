// When the overlay's panels show: the title, time and length for a moment
// after I or the mouse moving, the keys until H again, and a status line
// for a moment after each change.
#pragma once

#include <cstdint>
#include <string>

#include "play/live_feed.h"
#include "play/overlay.h"

namespace kelvane::program {

class LiveOverlay {
 public:
  // play: the keys of play, else listen's.
  explicit LiveOverlay(bool play) : play_(play) {}

  void ShowInfo(double now) { infoUntil_ = now + kInfoSeconds; }
  void ToggleHelp() { help_ = !help_; }
  void Say(const std::string& line, double now);

  bool infoShown(double now) const { return now < infoUntil_; }
  bool helpShown() const { return help_; }
  // The status line shown at `now`, or "".
  std::string status(double now) const { return now < statusUntil_ ? status_ : ""; }

  // The panels at `now`: what feed shows at `moment`, at `gainDb`.
  Overlay Compose(double now, const LiveFeed& feed, std::int64_t moment, double gainDb, bool automatic) const;

  static constexpr double kInfoSeconds = 3.0, kStatusSeconds = 2.5;

 private:
  bool play_;
  double infoUntil_ = 0.0, statusUntil_ = 0.0;
  bool help_ = false;
  std::string status_;
};

// "+3 dB", "-1.5 dB", "0 dB": the level as the overlay says it.
std::string DecibelText(double decibels);

}  // namespace kelvane::program
