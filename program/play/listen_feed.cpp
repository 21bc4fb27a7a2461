#include "play/listen_feed.h"

#include <algorithm>

#include "audio/sdl_sound.h"

namespace kelvane::program {

std::optional<std::int64_t> ListenFeed::Turn(LiveGain& gain) {
  capture_.ThrowIfStopped();
  seen_ = capture_.ring().TakeSince(seen_, &fresh_, &arrival_);
  gain.Hear(fresh_.data(), fresh_.size() / 2);
  return seen_;
}

void ListenFeed::Shown(std::int64_t) {
  if (arrival_ <= 0.0) return;  // nothing captured yet
  // The newest sample of a block was captured up to a block before it came.
  const double lag = SdlSeconds() - arrival_ + capture_.blockSeconds();
  lagSum_ += lag;
  report_.mostLagSeconds = std::max(report_.mostLagSeconds, lag);
  ++report_.pictures;
}

ListenReport ListenFeed::report() const {
  ListenReport report = report_;
  if (report.pictures > 0) report.meanLagSeconds = lagSum_ / static_cast<double>(report.pictures);
  return report;
}

}  // namespace kelvane::program
