// How kelvane feeds the ffmpeg it starts: the encoders' threads counted
// from the processors kelvane may run on, seen in the arguments a stand-in
// ffmpeg is given under a narrowed affinity mask; and frames larger than
// the pipe, which go into it by reference, arriving as they were drawn.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

// The processors this test may run on, in order.
std::vector<int> OurProcessors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) processors.push_back(cpu);
  return processors;
}

// The argument after `flag` in a list, or "" when there is none.
std::string After(const std::vector<std::string>& arguments, const std::string& flag) {
  const auto found = std::find(arguments.begin(), arguments.end(), flag);
  return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

TEST(VideoFeed, EncoderThreadsFollowTheProcessorsKelvaneMayRunOn) {
  const std::vector<int> ours = OurProcessors();
  ASSERT_FALSE(ours.empty());
  ScratchFolder folder;
  const std::string input = folder / "tones.wav";
  WriteAudio(input, kWav16, 44100, 2, 13230, Tones(300, 500));
  // Lists the encoders as the real one does; for a video, writes its
  // arguments one a line and reads both pipes to their end.
  fs::create_directory(folder / "bin");
  WriteText(folder / "bin/ffmpeg", "#!/bin/bash\n"
                                   "if [ \"$3\" = -encoders ]; then exec " + Tool("ffmpeg") + " \"$@\"; fi\n"
                                   "printf '%s\\n' \"$@\" > \"$KELVANE_TEST_ARGUMENTS\"\n" +
                                   Tool("cat") + " <&3 >/dev/null & " + Tool("cat") + " <&4 >/dev/null\nwait\n");
  fs::permissions(folder / "bin/ffmpeg", fs::perms::owner_all);
  const std::string logged = folder / "arguments";
  const auto arguments = [&](const std::vector<int>& processors, const std::string& output,
                             const std::vector<std::string>& extra) {
    std::string list;
    for (const int cpu : processors) list += (list.empty() ? "" : ",") + std::to_string(cpu);
    std::vector<std::string> command = {"-c", list, kKelvane, "render", input, "-o", folder / output, "--size",
                                        "64x36", "--fps", "10", "-q"};
    command.insert(command.end(), extra.begin(), extra.end());
    fs::remove(logged);
    const RunResult run =
        testing::Run(Tool("taskset"), command, {"PATH=" + folder / "bin", "KELVANE_TEST_ARGUMENTS=" + logged});
    EXPECT_EQ(run.status, 0) << list << " " << output << ": " << run.err;
    std::vector<std::string> lines;
    std::ifstream file(logged);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  };
  // One processor, two where there are two, and all of ours; never the
  // machine's count unless this process may use all of it.
  std::vector<std::vector<int>> masks = {{ours[0]}, ours};
  if (ours.size() > 2) masks.insert(masks.begin() + 1, {ours[0], ours[1]});
  for (const std::vector<int>& mask : masks) {
    const int n = static_cast<int>(mask.size());
    const std::string x264 = std::to_string(std::min(n, 12));
    const std::vector<std::string> h264 = arguments(mask, "a.mp4", {});
    EXPECT_EQ(After(h264, "-threads"), x264) << n << " processors";
    EXPECT_EQ(After(h264, "-x264-params"), "lookahead-threads=" + std::to_string(std::max(1, std::min(n, 12) / 2)))
        << n << " processors";
    EXPECT_EQ(After(arguments(mask, "a.webm", {}), "-threads"), std::to_string(n)) << n << " processors";
    EXPECT_EQ(After(arguments(mask, "a.mkv", {"--codec", "hevc"}), "-x265-params"),
              "log-level=error:pools=" + std::to_string(n))
        << n << " processors";
  }
}

// Frames of at least twice the pipe's capacity are handed to the pipe by
// reference, the slot they are in drawn again as soon as ffmpeg has taken
// them: FFV1 keeps them exactly, so every frame of the video must be the
// PNG of the same instant, byte for byte, opaque and (made by our workers)
// with alpha.
TEST(VideoFeed, FramesLargerThanThePipeArriveAsTheyWereDrawn) {
  ScratchFolder folder;
  const std::string input = folder / "sweep.wav";
  WriteAudio(input, kWav16, 44100, 2, 44100, [](double t, float* left, float* right) {
    *left = static_cast<float>(0.7 * std::sin(2 * std::numbers::pi * (100 + 4000 * t) * t));
    *right = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 900 * t) * std::sin(11 * t));
  });
  // 1280x720 in four bytes a pixel is 3.7 MB a frame, over three times the
  // widest pipe an unprivileged process may have.
  const auto decoded = [](const std::string& path, const std::vector<std::string>& before, bool alpha) {
    std::vector<std::string> arguments = {"-v", "error"};
    arguments.insert(arguments.end(), before.begin(), before.end());
    arguments.insert(arguments.end(), {"-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", alpha ? "rgba" : "rgb24",
                                       "pipe:1"});
    return testing::Run(Tool("ffmpeg"), arguments).out;
  };
  for (const bool transparent : {false, true}) {
    const std::string name = transparent ? "clear" : "opaque";
    // One job keeps two frames in flight, so each slot is drawn again at
    // once.
    std::vector<std::string> common = {"--size", "1280x720", "--fps", "30", "--jobs", "1", "-q"};
    if (transparent) common.push_back("--transparent");
    fs::create_directory(folder / name);
    for (const std::string& output : {folder / (name + "/%03d.png"), folder / (name + ".mkv")}) {
      std::vector<std::string> command = {"render", input, "-o", output};
      command.insert(command.end(), common.begin(), common.end());
      if (output.ends_with(".mkv")) command.insert(command.end(), {"--codec", "ffv1"});
      const RunResult run = testing::Run(kKelvane, command);
      ASSERT_EQ(run.status, 0) << output << ": " << run.err;
    }
    const std::string video = decoded(folder / (name + ".mkv"), {}, transparent);
    const std::string pictures = decoded(folder / (name + "/%03d.png"), {"-framerate", "30"}, transparent);
    const std::size_t frame = 1280u * 720u * (transparent ? 4 : 3);
    ASSERT_EQ(pictures.size(), 30 * frame) << name;
    ASSERT_EQ(video.size(), pictures.size()) << name;
    for (std::size_t n = 0; n < 30; ++n)
      EXPECT_TRUE(video.compare(n * frame, frame, pictures, n * frame, frame) == 0) << name << " frame " << n;
  }
}

}  // namespace
}  // namespace kelvane::testing
