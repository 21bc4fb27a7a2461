// The plug-in's pictures on VLC's clock: a grid of dates n / rate from the
// first block, each drawing the window that ends at the sample heard at its
// date, anchored afresh where the blocks' dates stop following each other;
// and the two channels it hands over.
#include <gtest/gtest.h>

#include <vector>

#include "channel_pair.h"
#include "host/sample_clock.h"
#include "picture_clock.h"

namespace kelvane::vlc {
namespace {

// Blocks of VLC's usual 50 ms (2,205 samples), dated back to back from
// `date`; the pictures they bring.
std::vector<PlannedPicture> Play(PictureClock* clock, std::int64_t date, std::int64_t first, int blocks) {
  std::vector<PlannedPicture> pictures;
  for (int b = 0; b < blocks; ++b) clock->Block(date + b * 50'000, first + b * 2205, 2205, &pictures);
  return pictures;
}

TEST(PictureClock, PicturesEveryPeriodEachAtTheSampleHeardAtItsDate) {
  struct Case {
    int rate;
    std::int64_t period;  // microseconds, the first picture's; later ones keep to n / rate exactly
  };
  for (const Case& c : {Case{60, 16'666}, Case{25, 40'000}, Case{1, 1'000'000}, Case{240, 4'166}}) {
    SCOPED_TRACE(c.rate);
    PictureClock clock(c.rate);
    const std::int64_t start = 7'000'123;
    const std::vector<PlannedPicture> pictures = Play(&clock, start, 1000, 40);  // two seconds
    ASSERT_EQ(static_cast<std::int64_t>(pictures.size()), 2 * c.rate);
    EXPECT_EQ(pictures[1].date - pictures[0].date, c.period);
    for (std::size_t n = 0; n < pictures.size(); ++n) {
      const std::int64_t offset = static_cast<std::int64_t>(n) * 1'000'000 / c.rate;
      EXPECT_EQ(pictures[n].date, start + offset);
      EXPECT_EQ(pictures[n].end, 1000 + host::MicrosecondsToSample(offset)) << n;
    }
  }
}

TEST(PictureClock, EachPictureComesWithTheBlockThatHoldsItsDate) {
  PictureClock clock(60);
  std::vector<PlannedPicture> pictures;
  // 10 ms blocks: most bring no picture, none brings one beyond its time.
  for (int b = 0; b < 10; ++b) {
    pictures.clear();
    clock.Block(b * 10'000, b * 441, 441, &pictures);
    for (const PlannedPicture& picture : pictures) {
      EXPECT_GE(picture.date, b * 10'000);
      EXPECT_LT(picture.date, (b + 1) * 10'000);
      EXPECT_GE(picture.end, b * 441);
      EXPECT_LE(picture.end, (b + 1) * 441);
    }
  }
}

TEST(PictureClock, AnchorsAfreshWhereTheDatesJumpAndKeepsTheGridThroughRounding) {
  struct Case {
    const char* what;
    std::int64_t shift;  // of the second run's dates from where the first run's time ended
    bool anchored;       // whether the grid starts again at the second run's first date
  };
  for (const Case& c : {Case{"a pause of a second", 1'000'000, true}, Case{"a jump back", -300'000, true},
                        Case{"a microsecond's rounding", 1, false}, Case{"half a period", 8'000, false}}) {
    SCOPED_TRACE(c.what);
    PictureClock clock(60);
    const std::vector<PlannedPicture> before = Play(&clock, 0, 0, 10);  // half a second
    const std::vector<PlannedPicture> after = Play(&clock, 500'000 + c.shift, 22'050, 10);
    ASSERT_FALSE(after.empty());
    if (c.anchored) {
      EXPECT_EQ(after.front().date, 500'000 + c.shift);
      EXPECT_EQ(after.front().end, 22'050);
    } else {
      EXPECT_EQ(after.front().date, before.back().date + 16'667) << "the grid went on";
      EXPECT_EQ(after[1].date, 31 * 1'000'000 / 60);
    }
  }
}

TEST(PictureClock, ResetStartsTheGridAtTheNextBlock) {
  PictureClock clock(60);
  Play(&clock, 0, 0, 3);
  clock.Reset();
  // The same dates again, as after a seek back to the start.
  const std::vector<PlannedPicture> again = Play(&clock, 150'000 - 5'000, 0, 1);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front().date, 145'000);
  EXPECT_EQ(again.front().end, 0);
}

TEST(ChannelPair, FirstTwoChannelsOrMonoInBoth) {
  const float mono[] = {0.1f, 0.2f, 0.3f};
  const float stereo[] = {0.1f, -0.1f, 0.2f, -0.2f};
  const float surround[] = {0.1f, -0.1f, 0.5f, 0.6f, 0.7f, 0.8f, 0.2f, -0.2f, 0.5f, 0.6f, 0.7f, 0.8f};
  struct Case {
    const float* samples;
    unsigned channels;
    std::size_t count;
    std::vector<float> expected;
  };
  for (const Case& c : {Case{mono, 1, 3, {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f}},
                        Case{stereo, 2, 2, {0.1f, -0.1f, 0.2f, -0.2f}},
                        Case{surround, 6, 2, {0.1f, -0.1f, 0.2f, -0.2f}}}) {
    std::vector<float> pair(2 * c.count, 9.0f);
    ChannelPair(c.samples, c.channels, c.count, pair.data());
    EXPECT_EQ(pair, c.expected) << c.channels << " channels";
  }
}

}  // namespace
}  // namespace kelvane::vlc
