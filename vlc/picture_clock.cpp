#include "picture_clock.h"

#include <algorithm>
#include <cstdlib>

#include "host/sample_clock.h"

namespace kelvane::vlc {
namespace {
constexpr std::int64_t kMicroseconds = 1'000'000;

// The time of count samples, to the nearest microsecond.
std::int64_t Duration(std::int64_t count) {
  return (count * kMicroseconds * 2 + host::kSampleRate) / (2 * host::kSampleRate);
}
}  // namespace

PictureClock::PictureClock(int rate) : rate_(std::max(rate, 1)) {}

void PictureClock::Reset() { anchored_ = false; }

std::int64_t PictureClock::PictureDate(std::int64_t index) const { return anchor_ + index * kMicroseconds / rate_; }

void PictureClock::Block(std::int64_t date, std::int64_t first, std::int64_t count,
                         std::vector<PlannedPicture>* pictures) {
  // VLC stamps consecutive blocks to the microsecond; half a picture's
  // period off is no rounding but another timeline.
  const std::int64_t slack = kMicroseconds / (2 * rate_);
  if (!anchored_ || std::llabs(date - expected_) > slack) {
    anchored_ = true;
    anchor_ = date;
    next_ = 0;
  }
  expected_ = date + Duration(count);
  for (; PictureDate(next_) < expected_; ++next_) {
    const std::int64_t at = PictureDate(next_);
    const std::int64_t offset = std::clamp<std::int64_t>(host::MicrosecondsToSample(at - date), 0, count);
    pictures->push_back({at, first + offset});
  }
}

}  // namespace kelvane::vlc
