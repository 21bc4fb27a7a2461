// kelvanevis as a user meets it: listed by gst-inspect-1.0, run by
// gst-launch-1.0 behind a decoder and in playbin, and installed with the
// rest. Its frames are compared word for word with kelvane snapshot.
#include <regex>

#include "gst_test_support.h"

namespace kelvane::testing {
namespace {

RunResult Gst(const std::string& tool, const std::vector<std::string>& arguments) {
  return testing::Run(Program(tool), arguments, GstEnvironment());
}

// The music of the tests: a pair of quiet tones (quiet, so that no bar
// reaches the edge, where neighbours would tie), another pair, then a loud
// one at full scale, where the 8-bit conversion clamps.
struct Music {
  struct Part {
    double from, to, leftHz, rightHz, amplitude;
  };
  std::string path;
  std::vector<Part> parts{{0.0, 0.4, 500.0, 4000.0, 4000}, {0.4, 0.8, 3000.0, 300.0, 4000},
                          {0.8, 1.0, 1000.0, 150.0, 32767}};
};

Music WriteMusic(const ScratchFolder& folder) {
  Music music;
  music.path = folder / "music.wav";
  std::vector<std::int16_t> stereo;
  for (const Music::Part& part : music.parts)
    AddTones(&stereo, part.from, part.to, part.leftHz, part.rightHz, part.amplitude);
  WriteWav(music.path, stereo);
  return music;
}

// What gst-launch-1.0 -m says multifilesink wrote: file and time of each frame.
struct Written {
  std::string file;
  GstClockTime time;
};

std::vector<Written> FramesWritten(const std::string& messages) {
  static const std::regex pattern(
      R"(GstMultiFileSink, filename=\(string\)([^,]+), index=\(int\)\d+, timestamp=\(guint64\)(\d+))");
  std::vector<Written> frames;
  for (auto it = std::sregex_iterator(messages.begin(), messages.end(), pattern); it != std::sregex_iterator(); ++it)
    frames.push_back({(*it)[1].str(), std::stoull((*it)[2].str())});
  return frames;
}

// Every frame at n/60 s for a second, each equal to kelvane's snapshot of its
// moment, and each part's tones raising their own columns.
void ExpectFramesOfMusic(const Music& music, const std::vector<Written>& frames) {
  ASSERT_EQ(frames.size(), 60u);
  for (std::size_t n = 0; n < frames.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n) + " at " + Seconds(frames[n].time));
    ASSERT_EQ(frames[n].time, FrameTime(static_cast<std::int64_t>(n), 60));
    const Picture picture = ReadPng(frames[n].file);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 720);
    EXPECT_EQ(Difference(picture, Snapshot(music.path, frames[n].time, 1280, 720)), "");
  }
  for (const Music::Part& part : music.parts) {
    if (part.amplitude > 10000) continue;
    const Picture middle = ReadPng(frames[static_cast<std::size_t>((part.from + part.to) / 2 * 60)].file);
    EXPECT_EQ(TallestColumn(middle, true), ColumnNearest(part.leftHz, 1280)) << part.leftHz << " Hz above";
    EXPECT_EQ(TallestColumn(middle, false), ColumnNearest(part.rightHz, 1280)) << part.rightHz << " Hz below";
  }
}

TEST(KelvaneVisInspect, ListsTheElementWithItsPadsAndProperties) {
  const RunResult inspect = Gst("gst-inspect-1.0", {"kelvanevis"});
  ASSERT_EQ(inspect.status, 0) << "the registry did not load the plug-in:\n" << inspect.out << inspect.err;
  EXPECT_TRUE(std::regex_search(inspect.out, std::regex(R"(Klass\s+Visualization\n)"))) << inspect.out;
  for (const char* expected :
       {"GstAudioVisualizer", "SINK template: 'sink'",
        "SRC template: 'src'", "audio/x-raw", "rate: 44100", "channels: 2", "video/x-raw",
        G_BYTE_ORDER == G_LITTLE_ENDIAN ? "format: BGRx" : "format: xRGB", "width: 1280", "height: 720",
        "framerate: 60/1", "module              : Path of Kelvane_R.svp", "libgstkelvane.so",
        // Shading off unless asked, so frames are the module's pictures.
        "shader              : ", R"(Default: 0, "none")"})
    EXPECT_NE(inspect.out.find(expected), std::string::npos) << expected << " is missing from\n" << inspect.out;
}

TEST(KelvaneVisLaunch, DecodedFileGivesKelvanesFramesAndToneColumns) {
  const ScratchFolder folder;
  const Music music = WriteMusic(folder);
  const RunResult launch =
      Gst("gst-launch-1.0", {"-m", "filesrc", "location=" + music.path, "!", "decodebin", "!", "audioconvert", "!",
                             "audioresample", "!", "kelvanevis", "!", "videoconvert", "!", "pngenc", "!",
                             "multifilesink", "location=" + folder / "frame-%05d.png", "post-messages=true"});
  ASSERT_EQ(launch.status, 0) << launch.out << launch.err;
  ExpectFramesOfMusic(music, FramesWritten(launch.out));
}

TEST(KelvaneVisPlaybin, PlaysAnAudioFileToTheEndWithItsFrames) {
  const ScratchFolder folder;
  const Music music = WriteMusic(folder);
  const RunResult play = Gst(
      "gst-launch-1.0",
      {"-m", "playbin", "uri=file://" + music.path, "flags=audio+vis", "vis-plugin=kelvanevis",
       "audio-sink=fakesink sync=false",
       "video-sink=videoconvert ! pngenc ! multifilesink sync=false post-messages=true location=" +
           folder / "frame-%05d.png"});
  ASSERT_EQ(play.status, 0) << play.out << play.err;
  EXPECT_NE(play.out.find("Got EOS from element \"playbin0\""), std::string::npos) << play.out;
  ExpectFramesOfMusic(music, FramesWritten(play.out));
}

// cmake --install puts the plug-in under lib/<multiarch>/gstreamer-1.0 and
// the module in lib/kelvane, where the installed plug-in finds it unasked.
TEST(KelvaneVisInstall, InstalledPluginFindsTheInstalledModule) {
  const ScratchFolder prefix;
  const RunResult install =
      testing::Run(KELVANE_CMAKE, {"--install", KELVANE_BUILD_FOLDER, "--prefix", prefix.path().string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::string plugins = prefix / KELVANE_GST_INSTALL_FOLDER;
  ASSERT_TRUE(fs::exists(plugins + "/libgstkelvane.so")) << install.out;
  ASSERT_TRUE(fs::exists(prefix / "lib/kelvane/Kelvane_R.svp")) << install.out;
  const ScratchFolder registry;
  const std::vector<std::string> environment{"GST_REGISTRY=" + registry / "registry.bin",
                                             "GST_REGISTRY_1_0=" + registry / "registry.bin",
                                             "GST_PLUGIN_PATH=" + plugins, "GST_PLUGIN_PATH_1_0=" + plugins};
  const std::vector<std::string> pipeline{"audiotestsrc", "num-buffers=5", "!", "kelvanevis", "!",
                                          "video/x-raw,width=64,height=48", "!", "fakesink"};
  const RunResult found = testing::Run(Program("gst-launch-1.0"), pipeline, environment);
  EXPECT_EQ(found.status, 0) << found.out << found.err;
  // Without the module it says where it looked.
  fs::remove(prefix / "lib/kelvane/Kelvane_R.svp");
  const RunResult missing = testing::Run(Program("gst-launch-1.0"), pipeline, environment);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE((missing.out + missing.err).find("Could not load the Kelvane module."), std::string::npos)
      << missing.out << missing.err;
  EXPECT_NE((missing.out + missing.err).find(prefix / "lib/kelvane/Kelvane_R.svp"), std::string::npos)
      << missing.out << missing.err;
}

}  // namespace
}  // namespace kelvane::testing
