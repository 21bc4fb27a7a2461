/*
 * Builds the text laid over the picture: Say keeps a status line with the time it runs out, and
 * Compose gathers info, help and status for a given moment without changing any state.
 */
#include "play/live_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/time_format.h"
#include "play/live_keys.h"

namespace kelvane::program {

std::string DecibelText(double decibels) {
  // Rounded before the form is chosen, so that 2.96 reads "+3 dB", 2.5 reads "+2.5 dB" and -0.04
  // reads "0 dB", with no stray sign.
  const double tenths = std::round(decibels * 10.0) / 10.0;
  char text[32];
  if (tenths == 0.0)
    std::snprintf(text, sizeof text, "0 dB");
  else if (tenths == std::round(tenths))
    std::snprintf(text, sizeof text, "%+.0f dB", tenths);
  else
    std::snprintf(text, sizeof text, "%+.1f dB", tenths);
  return text;
}

void LiveOverlay::Say(const std::string& line, double now) {
  status_ = line;
  statusUntil_ = now + kStatusSeconds;
}

Overlay LiveOverlay::Compose(double now, const LiveFeed& feed, std::int64_t moment, double gainDb,
                             bool automatic) const {
  Overlay overlay;
  if (infoShown(now)) {
    overlay.info.push_back(feed.Heading());
    const std::int64_t length = feed.Length();
    // The moment can lie before the first sample or past the length, so it is held within the
    // range shown; with no known length only the lower bound applies.
    overlay.info.push_back(length == kUnknownLength ? FormatTime(std::max<std::int64_t>(moment, 0))
                                                    : FormatTime(std::clamp<std::int64_t>(moment, 0, length)) +
                                                          " / " + FormatTime(length));
    overlay.info.push_back("level " + DecibelText(gainDb) + (automatic ? " (from the loudness)" : ""));
  }
  if (help_) {
    overlay.help = KeyHelpLines(play_);
    overlay.help.emplace_back();
    for (const std::string& line : MouseHelpLines(play_)) overlay.help.push_back(line);
  }
  overlay.status = status(now);
  return overlay;
}

}  // namespace kelvane::program
