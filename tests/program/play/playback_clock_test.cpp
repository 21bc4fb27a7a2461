// The playback clock that keeps the picture of play with the sound: which
// sample is heard, between the device's hand-overs, paused and sought.
#include <gtest/gtest.h>

#include "play/playback_clock.h"

namespace kelvane::program {
namespace {

// Times are binary fractions, so that the expected frames are exact.
TEST(PlaybackClock, FollowsTheDeviceBetweenHandOversAndNeverGoesBack) {
  PlaybackClock clock(44100, 1024);
  clock.Restart(0, 0.0);
  EXPECT_EQ(clock.Position(0.0), -1024);  // nothing heard yet: the buffer is ahead
  clock.Observe(1024, 0.0);
  EXPECT_EQ(clock.Position(0.0), 0);
  EXPECT_EQ(clock.Position(0.0078125), 344);
  EXPECT_EQ(clock.Position(1.0), 1024) << "no further than what was handed over";
  // A hand-over seen late does not pull the picture back.
  clock.Observe(1100, 1.0);
  EXPECT_EQ(clock.Position(1.0), 1024);
  EXPECT_EQ(clock.Position(1.0009765625), 1067);
  EXPECT_EQ(clock.Position(1.5), 1100);
  clock.Observe(4096, 2.0);
  EXPECT_EQ(clock.Position(2.0), 3072);
}

TEST(PlaybackClock, HoldsStillWhilePausedAndGoesOnFromThere) {
  PlaybackClock clock(44100, 1024);
  clock.Restart(44100, 0.0);
  clock.Observe(2048, 0.0);
  clock.Pause(0.0078125);
  EXPECT_TRUE(clock.paused());
  EXPECT_EQ(clock.Position(0.0078125), 45468);
  EXPECT_EQ(clock.Position(5.0), 45468);
  clock.Resume(5.0);
  EXPECT_EQ(clock.Position(5.0), 45468);
  EXPECT_EQ(clock.Position(6.0), 44100 + 2048) << "and on, up to what was handed over";
  // A seek while paused shows where it lands.
  clock.Pause(6.0);
  clock.Restart(88200, 6.0);
  EXPECT_EQ(clock.Position(7.0), 88200);
}

// The next file's sound queued behind the last one's: the count moves to
// it without a jump, playing or paused, and goes on with the device.
TEST(PlaybackClock, RebasedGoesOnFromTheNewOriginWithoutAJump) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    PlaybackClock clock(44100, 1024);
    clock.Restart(1000, 0.0);
    clock.Observe(3072, 0.0);
    if (paused) clock.Pause(0.0078125);
    const std::int64_t before = clock.Position(0.0078125);
    EXPECT_EQ(before, 3392);
    clock.Rebase(3000);
    EXPECT_EQ(clock.Position(0.0078125), before - 3000);
    if (paused) clock.Resume(1.0);
    clock.Observe(4096, 1.0);
    // 1000 + 4096 - 1024 heard of the old count, less the new origin.
    EXPECT_EQ(clock.Position(1.0), 1072);
    EXPECT_EQ(clock.Position(2.0), 1072 + 1024) << "up to what was handed over";
  }
}

}  // namespace
}  // namespace kelvane::program
