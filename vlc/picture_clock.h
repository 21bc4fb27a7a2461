// When the plug-in's pictures are shown and which samples each one draws.
// VLC hands a visualisation blocks of sound stamped with the date, on VLC's
// clock in microseconds, at which their first sample will be heard. Pictures
// lie on a grid of dates n / rate from an anchor; each draws the window of
// samples that ends at the sample heard at its date. A block whose stamp
// does not follow the last one's end (a pause shifts every later date, a
// seek or a new stream starts a new timeline) anchors the grid afresh.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvane::vlc {

struct PlannedPicture {
  std::int64_t date;  // microseconds on VLC's clock
  std::int64_t end;   // one past the window's last sample, by position
};

class PictureClock {
 public:
  // rate: pictures per second, 1 or more.
  explicit PictureClock(int rate);

  // Forgets the grid: the next block anchors it.
  void Reset();

  // A block of `count` samples at the host rate, the first at position
  // `first` and heard at `date`: appends every picture whose date falls in
  // the block's time, in order.
  void Block(std::int64_t date, std::int64_t first, std::int64_t count, std::vector<PlannedPicture>* pictures);

  int rate() const { return rate_; }

 private:
  std::int64_t PictureDate(std::int64_t index) const;

  int rate_;
  bool anchored_ = false;
  std::int64_t anchor_ = 0;    // the date of picture 0 of the grid
  std::int64_t next_ = 0;      // the index of the next picture
  std::int64_t expected_ = 0;  // the date at which the last block's time ends
};

}  // namespace kelvane::vlc
