// kelvanevis inside a running pipeline: a seek in the middle, downstream
// asking for another size, and a module that cannot be loaded.
#include "gst_test_support.h"

namespace kelvane::testing {
namespace {

// Three seconds: quiet-free tones throughout, changing at 1.5 s, so that a
// frame drawn from stale samples would show.
std::string WriteThreeSeconds(const ScratchFolder& folder) {
  std::vector<std::int16_t> stereo;
  AddTones(&stereo, 0.0, 1.5, 500.0, 4000.0, 20000);
  AddTones(&stereo, 1.5, 3.0, 3000.0, 300.0, 20000);
  const std::string path = folder / "three.wav";
  WriteWav(path, stereo);
  return path;
}

std::string Decoding(const std::string& path) {
  return "filesrc location=" + path + " ! decodebin ! audioconvert ! audioresample ! kelvanevis name=vis ! ";
}

// Frames from a flushing seek to `to` (a frame time at 60 fps) on: the first
// at `to`, then one every 1/60 s; count of them, or to the end when count is 0.
void ExpectFramesAfterSeek(Pipeline& pipeline, const std::string& music, std::int64_t to, std::size_t count) {
  ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      FrameTime(to, 60)));
  std::vector<Frame> after;
  Frame frame;
  while ((count == 0 || after.size() < count) && pipeline.Pull(&frame)) after.push_back(frame);
  EXPECT_EQ(pipeline.Error(), "");
  ASSERT_EQ(after.size(), count != 0 ? count : static_cast<std::size_t>(180 - to));
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE("frame at " + Seconds(after[i].time) + " after a seek to " + Seconds(FrameTime(to, 60)));
    ASSERT_EQ(after[i].time, FrameTime(to + static_cast<std::int64_t>(i), 60));
    // The first frame's 512 samples lie before the seek, where nothing was
    // heard since: silence, the picture of time 0. From the next on, all
    // its samples came after the seek.
    EXPECT_EQ(Difference(after[i].picture, Snapshot(music, i == 0 ? 0 : after[i].time, 320, 240)), "");
  }
}

TEST(KelvaneVisSeek, FramesAfterASeekStartAtItsPositionAndShowOnlyNewSamples) {
  const ScratchFolder folder;
  const std::string music = WriteThreeSeconds(folder);
  Pipeline pipeline(Decoding(music) + "video/x-raw,width=320,height=240 ! appsink name=out sync=false max-buffers=2");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING)) << pipeline.Error();
  Frame frame;
  for (std::int64_t n = 0; n <= 30; ++n) {
    ASSERT_TRUE(pipeline.Pull(&frame)) << pipeline.Error();
    ASSERT_EQ(frame.time, FrameTime(n, 60));
  }
  EXPECT_EQ(Difference(frame.picture, Snapshot(music, frame.time, 320, 240)), "");
  // Forward past the change of tones with the pipeline running, then back
  // before where it started, and on to the end.
  ExpectFramesAfterSeek(pipeline, music, 120, 12);
  ExpectFramesAfterSeek(pipeline, music, 15, 0);
}

TEST(KelvaneVisCaps, DownstreamAskingForAnotherSizeGetsItFromTheNextFrames) {
  const ScratchFolder folder;
  const std::string music = WriteThreeSeconds(folder);
  Pipeline pipeline(Decoding(music) +
                    "capsfilter name=size caps=video/x-raw,width=320,height=240 ! "
                    "appsink name=out sync=false max-buffers=1");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING)) << pipeline.Error();
  std::vector<Frame> frames;
  Frame frame;
  while (pipeline.Pull(&frame)) {
    frames.push_back(frame);
    if (frames.size() == 40) {
      // Paused, so that the change reaches the element between two frames.
      ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED)) << pipeline.Error();
      GstCaps* caps = gst_caps_from_string("video/x-raw,width=640,height=360,framerate=25/1");
      g_object_set(pipeline.Child("size"), "caps", caps, nullptr);
      gst_caps_unref(caps);
      ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING)) << pipeline.Error();
    }
  }
  EXPECT_EQ(pipeline.Error(), "");
  // 320x240 at 60 fps, then from some frame on 640x360 at 25 fps to the end:
  // every frame on its rate's grid, none lost or repeated at the change, and
  // each as kelvane draws its moment at its size.
  std::size_t change = 0;
  while (change < frames.size() && frames[change].picture.width == 320) ++change;
  ASSERT_GE(change, 40u);
  ASSERT_LT(change, 45u) << "the new size came late";
  ASSERT_LT(change, frames.size());
  // The first frame at the new rate is the first of its grid after the last
  // frame at the old one.
  std::int64_t first25 = 0;
  while (FrameTime(first25, 25) <= frames[change - 1].time) ++first25;
  ASSERT_EQ(frames.size(), change + static_cast<std::size_t>(75 - first25)) << "to the last frame before 3 s";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i) + " at " + Seconds(frames[i].time));
    const bool before = i < change;
    ASSERT_EQ(frames[i].picture.width, before ? 320 : 640);
    ASSERT_EQ(frames[i].picture.height, before ? 240 : 360);
    ASSERT_EQ(frames[i].time, before ? FrameTime(static_cast<std::int64_t>(i), 60)
                                     : FrameTime(first25 + static_cast<std::int64_t>(i - change), 25));
    if (i % 4 == 0 || i + 1 == change || i == change || i + 1 == frames.size()) {
      EXPECT_EQ(Difference(frames[i].picture, Snapshot(music, frames[i].time, frames[i].picture.width,
                                                        frames[i].picture.height)),
                "");
    }
  }
}

// A module that cannot be loaded: the change to READY fails and the bus
// carries an error from the element that says why and names the file.
TEST(KelvaneVisModule, UnloadableModuleFailsTheStateChangeWithAClearError) {
  const ScratchFolder folder;
  WriteText(folder / "Kelvane_R.svp", "not a library");
  const struct {
    std::string module, why;
  } cases[] = {
      {folder / "absent/Kelvane_R.svp", "cannot load module " + folder / "absent/Kelvane_R.svp"},
      {folder / "Kelvane_R.svp", "cannot load module " + folder / "Kelvane_R.svp"},
      {KELVANE_NOT_A_MODULE, std::string(KELVANE_NOT_A_MODULE) + " is not a Kelvane module: it has no QueryModule"},
      {KELVANE_NULL_DESCRIPTOR_MODULE,
       std::string(KELVANE_NULL_DESCRIPTOR_MODULE) + ": QueryModule returned no descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    Pipeline pipeline("audiotestsrc ! kelvanevis name=vis module=" + c.module + " ! fakesink");
    EXPECT_EQ(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    const std::string error = pipeline.Error();
    EXPECT_EQ(error.rfind("Could not load the Kelvane module. | ", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_NE(error.find("| from vis"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvane::testing
