// The small parts of watching work progress: the playback clock that keeps
// the picture with the sound, and the progress bar's line.
#include <gtest/gtest.h>

#include "render/progress_bar.h"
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

TEST(ProgressBar, ShowsFramesSpeedAndTimeLeftWithinTheTerminal) {
  const std::string line = FormatProgress(300, 1200, 5.0, 100);
  for (const char* part : {" 25%", "300/1200 frames", "60.0 fps", "0:15 left", "[##########"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  EXPECT_LT(line.size(), 100u);
  EXPECT_NE(FormatProgress(1, 120001, 1.0, 100).find("33:20:00 left"), std::string::npos);
  EXPECT_NE(FormatProgress(0, 10, 0.0, 100).find("--:-- left"), std::string::npos);
  // No total, as for audio read once: frames and speed, no share or time left.
  EXPECT_EQ(FormatProgress(300, 0, 5.0, 100), " 300 frames  60.0 fps");
  EXPECT_EQ(FormatProgress(300, 1200, 5.0, 40).find('['), std::string::npos) << "no room for a bar";
  EXPECT_LE(FormatProgress(300, 1200, 5.0, 20).size(), 19u);
}

}  // namespace
}  // namespace kelvane::program
