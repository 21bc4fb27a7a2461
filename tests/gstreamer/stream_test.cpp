// kelvanevis fed by hand through a harness: buffers marked as gaps, holes
// between buffers, gap events and flushes, each frame compared with
// kelvane's snapshot of a file holding what the element was given; and the
// element's clock against GStreamer's own arithmetic.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>

#include <limits>
#include <vector>

#include "gst_test_support.h"
#include "host/sample_clock.h"

namespace kelvane::testing {
namespace {

constexpr const char kAudioCaps[] = "audio/x-raw,format=" GST_AUDIO_NE(S16) ",rate=44100,channels=2,layout=interleaved";

GstClockTime AtSample(std::int64_t n) { return gst_util_uint64_scale(static_cast<guint64>(n), GST_SECOND, kRate); }

class Harness {
 public:
  Harness() {
    InitGst();
    harness_ = gst_harness_new("kelvanevis");
    gst_harness_set_src_caps_str(harness_, kAudioCaps);
    const std::string video = std::string("video/x-raw,format=") +
                              (G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB") +
                              ",width=320,height=240,framerate=60/1,pixel-aspect-ratio=1/1";
    gst_harness_set_sink_caps_str(harness_, video.c_str());
  }
  ~Harness() { gst_harness_teardown(harness_); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Samples [first, last) of stereo, stamped with their time.
  void Push(const std::vector<std::int16_t>& stereo, std::int64_t first, std::int64_t last,
            GstBufferFlags flags = static_cast<GstBufferFlags>(0)) {
    const gsize bytes = static_cast<gsize>(last - first) * 4;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, stereo.data() + 2 * first, bytes);
    GST_BUFFER_PTS(buffer) = AtSample(first);
    GST_BUFFER_DURATION(buffer) = AtSample(last) - AtSample(first);
    GST_BUFFER_FLAG_SET(buffer, flags);
    ASSERT_EQ(gst_harness_push(harness_, buffer), GST_FLOW_OK);
  }
  void Event(GstEvent* event) { ASSERT_TRUE(gst_harness_push_event(harness_, event)); }

  // The frames the element has pushed so far.
  std::vector<Frame> Frames() {
    std::vector<Frame> frames;
    GstCaps* caps = gst_pad_get_current_caps(harness_->sinkpad);
    while (GstBuffer* buffer = gst_harness_try_pull(harness_)) {
      GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
      frames.push_back(FrameOf(sample));
      gst_sample_unref(sample);
      gst_buffer_unref(buffer);
    }
    if (caps != nullptr) gst_caps_unref(caps);
    return frames;
  }

 private:
  GstHarness* harness_ = nullptr;
};

// Frames at n/60 s from `first` on, each as kelvane draws the same moment of
// heard, a file of what the element was meant to hear.
void ExpectFrames(const std::vector<Frame>& frames, std::int64_t first, std::int64_t count, const std::string& heard) {
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const Frame& frame = frames[static_cast<std::size_t>(i)];
    SCOPED_TRACE("frame at " + Seconds(frame.time));
    ASSERT_EQ(frame.time, FrameTime(first + i, 60));
    EXPECT_EQ(Difference(frame.picture, Snapshot(heard, frame.time, 320, 240)), "");
  }
}

TEST(KelvaneVisStream, GapBuffersHolesAndGapEventsAreHeardAsSilence) {
  const ScratchFolder folder;
  std::vector<std::int16_t> sent;
  AddTones(&sent, 0.0, 1.5, 700.0, 2500.0, 25000);
  // What the element is meant to hear: silence over the gap buffer (its
  // contents notwithstanding), the hole and the gap event.
  std::vector<std::int16_t> heard = sent;
  std::fill(heard.begin() + 2 * 22050, heard.begin() + 2 * 55125, 0);
  WriteWav(folder / "heard.wav", heard);

  Harness harness;
  harness.Push(sent, 0, 10000);
  harness.Push(sent, 10000, 22050);
  harness.Push(sent, 22050, 33075, GST_BUFFER_FLAG_GAP);  // 0.5 to 0.75 s
  // Nothing from 0.75 to 1 s, then no audio from 1 to 1.25 s: the gap
  // event alone brings the frames to 1.25 s, as a live source would need.
  harness.Event(gst_event_new_gap(AtSample(44100), AtSample(55125) - AtSample(44100)));
  std::vector<Frame> frames = harness.Frames();
  ASSERT_EQ(frames.size(), 75u) << "frames before 1.25 s";
  harness.Push(sent, 55125, 66150);
  harness.Event(gst_event_new_eos());
  for (Frame& frame : harness.Frames()) frames.push_back(std::move(frame));
  ExpectFrames(frames, 0, 90, folder / "heard.wav");
}

TEST(KelvaneVisStream, AfterAFlushFramesFollowTheNewSegmentAlone) {
  const ScratchFolder folder;
  std::vector<std::int16_t> sent;
  AddTones(&sent, 0.0, 0.5, 500.0, 4000.0, 20000);
  sent.resize(2 * 88200, 0);
  AddTones(&sent, 2.0, 2.5, 3000.0, 300.0, 20000);
  WriteWav(folder / "heard.wav", sent);

  Harness harness;
  harness.Push(sent, 0, 22050);
  ExpectFrames(harness.Frames(), 0, 30, folder / "heard.wav");
  // A flushing seek to 2 s, as a demuxer makes it.
  harness.Event(gst_event_new_flush_start());
  harness.Event(gst_event_new_flush_stop(TRUE));
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = segment.time = segment.position = 2 * GST_SECOND;
  harness.Event(gst_event_new_segment(&segment));
  harness.Push(sent, 88200, 99225, GST_BUFFER_FLAG_DISCONT);
  harness.Push(sent, 99225, 110250);
  harness.Event(gst_event_new_eos());
  // From 2 s on; the first frame's samples, before 2 s, are silence here
  // too, though before the flush 0 to 0.5 s was heard.
  ExpectFrames(harness.Frames(), 120, 30, folder / "heard.wav");
}

// The stamps of buffers and frames become sample positions, and positions
// times, as GStreamer's rounding scale makes them, up to the top of its
// clock.
TEST(KelvaneVisClock, StampsAndPositionsConvertAsGStreamerScalesThem) {
  constexpr guint64 kTop = std::numeric_limits<guint64>::max();
  std::vector<guint64> values{0, 1, 11337, 11338, 22675, 22676, 5000000, 4999999, GST_SECOND, 3 * GST_SECOND + 1,
                              kTop, kTop - 1, kTop / 2, kTop / 44100, kTop / 44100 * 1000, 18446744073709u};
  for (guint64 v = 1; v < kTop / 3; v = v * 3 + 1) values.push_back(v);
  for (const guint64 v : values) {
    const auto position = static_cast<std::int64_t>(gst_util_uint64_scale_round(v, kRate, GST_SECOND));
    EXPECT_EQ(host::NanosecondsToSample(v), position) << v;
    if (v <= static_cast<guint64>(std::numeric_limits<std::int64_t>::max())) {
      const auto sample = static_cast<std::int64_t>(v);
      EXPECT_EQ(host::SampleToNanoseconds(sample), gst_util_uint64_scale_round(v, GST_SECOND, kRate)) << v;
    }
  }
  EXPECT_EQ(host::SampleToNanoseconds(-5), 0u);
}

}  // namespace
}  // namespace kelvane::testing
