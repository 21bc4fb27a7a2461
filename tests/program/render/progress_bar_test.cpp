// The progress bar's line: frames done, speed and time left, within the
// terminal's width.
#include <gtest/gtest.h>

#include "render/progress_bar.h"

namespace kelvane::program {
namespace {

TEST(ProgressBar, ShowsFramesSpeedAndTimeLeftWithinTheTerminal) {
  const std::string line = FormatProgress(300, 1200, 5.0, 100);
  for (const char* part : {" 25%", "300/1200 frames", "60.0 fps", "0:15 left", "[##########"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  EXPECT_LT(line.size(), 100u);
  EXPECT_NE(FormatProgress(1, 120001, 1.0, 100).find("33:20:00 left"), std::string::npos);
  EXPECT_NE(FormatProgress(0, 10, 0.0, 100).find("--:-- left"), std::string::npos);
  // No total, as for audio read once: frames and speed, no share or time left.
  EXPECT_EQ(FormatProgress(300, 0, 5.0, 100), " 300 frames  60.0 fps");
  EXPECT_EQ(FormatProgress(1, 0, 1.0, 100), " 1 frame  1.0 fps");
  EXPECT_EQ(FormatProgress(300, 1200, 5.0, 40).find('['), std::string::npos) << "no room for a bar";
  EXPECT_LE(FormatProgress(300, 1200, 5.0, 20).size(), 19u);
}

}  // namespace
}  // namespace kelvane::program
