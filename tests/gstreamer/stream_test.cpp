// kelvanevis fed by hand through a harness: buffers marked as gaps, holes
// between buffers, gap events and flushes, each frame compared with
// kelvane's snapshot of a file holding what the element was given; and the
// element's clock against GStreamer's own arithmetic.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "gst_test_support.h"
#include "host/sample_clock.h"

namespace kelvane::testing {
namespace {

constexpr const char kAudioCaps[] = "audio/x-raw,format=" GST_AUDIO_NE(S16) ",rate=44100,channels=2,layout=interleaved";

GstClockTime AtSample(std::int64_t n) { return gst_util_uint64_scale(static_cast<guint64>(n), GST_SECOND, kRate); }

class Harness {
 public:
  explicit Harness(const std::string& size = "width=320,height=240") {
    InitGst();
    harness_ = gst_harness_new("kelvanevis");
    gst_harness_set_src_caps_str(harness_, kAudioCaps);
    const std::string video = std::string("video/x-raw,format=") +
                              (G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB") + "," + size +
                              ",framerate=60/1,pixel-aspect-ratio=1/1";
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

  // Interleaved stereo samples stamped pts (GST_CLOCK_TIME_NONE: unstamped).
  GstFlowReturn PushSamples(const std::vector<std::int16_t>& stereo, GstClockTime pts, GstBufferFlags flags) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stereo.size() * 2, nullptr);
    gst_buffer_fill(buffer, 0, stereo.data(), stereo.size() * 2);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_FLAG_SET(buffer, flags);
    return gst_harness_push(harness_, buffer);
  }

  // count samples of a tone stamped pts.
  GstFlowReturn PushStamped(GstClockTime pts, std::int64_t count, GstBufferFlags flags) {
    std::vector<std::int16_t> stereo;
    AddTones(&stereo, 0.0, static_cast<double>(count) / kRate, 900.0, 3100.0, 20000);
    stereo.resize(static_cast<std::size_t>(2 * count), 0);
    return PushSamples(stereo, pts, flags);
  }

  GstElement* element() const { return harness_->element; }

  // The words of the frames pushed so far, the top byte kept, row by row.
  std::vector<std::vector<std::uint32_t>> Words() {
    std::vector<std::vector<std::uint32_t>> frames;
    GstCaps* caps = gst_pad_get_current_caps(harness_->sinkpad);
    GstVideoInfo info;
    const bool known = caps != nullptr && gst_video_info_from_caps(&info, caps);
    while (GstBuffer* buffer = gst_harness_try_pull(harness_)) {
      GstVideoFrame video;
      if (known && gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
        std::vector<std::uint32_t> words;
        const auto* bytes = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
        for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&video); ++y) {
          const auto* row = reinterpret_cast<const std::uint32_t*>(
              bytes + static_cast<std::ptrdiff_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
          words.insert(words.end(), row, row + GST_VIDEO_FRAME_WIDTH(&video));
        }
        frames.push_back(std::move(words));
        gst_video_frame_unmap(&video);
      }
      gst_buffer_unref(buffer);
    }
    if (caps != nullptr) gst_caps_unref(caps);
    return frames;
  }

  // After `limit` frames the element's pushes fail, so that an element that
  // would push frames without end stops with an error instead.
  void LimitFrames(guint limit) {
    limit_ = limit;
    GstPad* src = gst_element_get_static_pad(harness_->element, "src");
    gst_pad_add_probe(
        src, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer self) {
          auto* harness = static_cast<Harness*>(self);
          if (++harness->pushed_ <= harness->limit_) return GST_PAD_PROBE_OK;
          gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
          GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
          return GST_PAD_PROBE_HANDLED;
        },
        this, nullptr);
    gst_object_unref(src);
  }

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
  guint limit_ = 0, pushed_ = 0;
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

// Shading, asked for through the base class's properties: each frame is the
// module's picture where it draws (every such word has 0xFF on top) and the
// last frame, shaded, where it draws nothing. Shading that keeps the last
// frame as it is (amount 0) shows it exactly; a fade darkens it.
TEST(KelvaneVisShading, TrailsOfTheLastFramesShowWhereTheModuleDrawsNothing) {
  std::vector<std::int16_t> sent;
  AddTones(&sent, 0.0, 0.25, 400.0, 5000.0, 26000);
  AddTones(&sent, 0.25, 0.5, 6000.0, 300.0, 12000);
  // shader: a value of the property by its nick; "" leaves it alone.
  const auto framesOf = [&](const char* shader, guint amount) {
    Harness harness("width=96,height=54");
    if (*shader != 0) {
      gst_util_set_object_arg(G_OBJECT(harness.element()), "shader", shader);
      g_object_set(harness.element(), "shade-amount", amount, nullptr);
    }
    harness.Push(sent, 0, static_cast<std::int64_t>(sent.size() / 2));
    harness.Event(gst_event_new_eos());
    return harness.Words();
  };
  // The default, and shading set off, are the module's pictures alone.
  const auto plain = framesOf("", 0);
  ASSERT_EQ(plain.size(), 30u);
  EXPECT_EQ(framesOf("none", 0x00404040), plain);

  const auto kept = framesOf("fade", 0);
  const auto faded = framesOf("fade", 0x00404040);
  ASSERT_EQ(kept.size(), plain.size());
  ASSERT_EQ(faded.size(), plain.size());
  std::size_t trails = 0, darker = 0;
  for (std::size_t n = 0; n < plain.size(); ++n) {
    for (std::size_t i = 0; i < plain[n].size(); ++i) {
      const std::uint32_t module = plain[n][i];
      const std::string where = "frame " + std::to_string(n) + ", word " + std::to_string(i);
      if ((module >> 24) != 0 || n == 0) {
        ASSERT_EQ(kept[n][i], module) << where;
        ASSERT_EQ(faded[n][i], module) << where;
        continue;
      }
      // The shader may change the unused top byte; the colour is kept.
      ASSERT_EQ(kept[n][i] & 0x00FFFFFFu, kept[n - 1][i] & 0x00FFFFFFu) << where;
      for (const int shift : {0, 8, 16}) {
        const std::uint32_t now = (faded[n][i] >> shift) & 0xFFu;
        const std::uint32_t earlier = (faded[n - 1][i] >> shift) & 0xFFu;
        ASSERT_LE(now, earlier) << where;
        darker += now < earlier;
      }
      trails += (kept[n][i] & 0x00FFFFFFu) != 0;
    }
  }
  EXPECT_GT(trails, 1000u) << "no trail showed";
  EXPECT_GT(darker, 1000u) << "nothing faded";
}

// A buffer after a contiguous feed, stamped near where the feed ends: up to
// a sample early or late it continues the feed (its stamp rounded), two
// samples late leaves a hole of silence, two early starts afresh there. Each
// is told by its frames, against feeds in one buffer that need no rule.
TEST(KelvaneVisStream, ABufferStampedWithinASampleOfTheEndContinuesTheFeed) {
  // Noise, so that a shift of one sample changes the picture.
  std::vector<std::int16_t> before, after;
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(seed >> 16) - 32768);
  };
  constexpr std::int64_t kEnd = 30000, kAfter = 20000;  // the feed's end lies inside a frame's window
  for (std::int64_t i = 0; i < 2 * kEnd; ++i) before.push_back(noise());
  for (std::int64_t i = 0; i < 2 * kAfter; ++i) after.push_back(noise());
  const auto joined = [&](std::int64_t silent) {
    std::vector<std::int16_t> all = before;
    all.resize(all.size() + static_cast<std::size_t>(2 * silent), 0);
    all.insert(all.end(), after.begin(), after.end());
    return all;
  };
  constexpr auto kPlain = static_cast<GstBufferFlags>(0);
  // The frames at each time, of the feed in one buffer from `first` on.
  const auto framesOf = [&](const std::vector<std::int16_t>& stereo, std::int64_t first) {
    Harness harness("width=64,height=36");
    EXPECT_EQ(harness.PushSamples(stereo, AtSample(first), kPlain), GST_FLOW_OK);
    harness.Event(gst_event_new_eos());
    std::map<GstClockTime, Picture> byTime;
    for (Frame& frame : harness.Frames()) byTime[frame.time] = std::move(frame.picture);
    return byTime;
  };
  const auto contiguous = framesOf(joined(0), 0);
  const auto holeOfTwo = framesOf(joined(2), 0);
  const auto afreshTwoEarly = framesOf(after, kEnd - 2);

  const struct {
    std::int64_t offset;  // of the stamp from the feed's end, in samples
    const std::map<GstClockTime, Picture>* expected;
  } rows[] = {{-1, &contiguous}, {0, &contiguous}, {1, &contiguous}, {2, &holeOfTwo}, {-2, &afreshTwoEarly}};
  for (const auto& row : rows) {
    SCOPED_TRACE("stamped " + std::to_string(row.offset) + " from the end");
    Harness harness("width=64,height=36");
    EXPECT_EQ(harness.PushSamples(before, AtSample(0), kPlain), GST_FLOW_OK);
    EXPECT_EQ(harness.PushSamples(after, AtSample(kEnd + row.offset), kPlain), GST_FLOW_OK);
    harness.Event(gst_event_new_eos());
    // The frames whose windows hold the second buffer, where both have one.
    int compared = 0, unlike = 0;
    for (const Frame& frame : harness.Frames()) {
      if (host::NanosecondsToSample(frame.time) <= kEnd + 2) continue;
      const auto found = row.expected->find(frame.time);
      if (found == row.expected->end()) continue;
      ++compared;
      EXPECT_EQ(Difference(frame.picture, found->second), "") << "frame at " << Seconds(frame.time);
      for (const auto* other : {&contiguous, &holeOfTwo, &afreshTwoEarly}) {
        const auto same = other->find(frame.time);
        if (other != row.expected && same != other->end() && Difference(frame.picture, same->second) != "") ++unlike;
      }
    }
    EXPECT_GE(compared, 20);
    EXPECT_GT(unlike, 0) << "the three readings draw alike: the rows tell nothing";
  }
}

// "" when every frame's time is a valid time on the 60 fps grid, from
// `from` on (less a sample's rounding), each later than the one before;
// else the first frame that is not.
std::string FirstFrameOffTheClock(const std::vector<Frame>& frames, GstClockTime from) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const GstClockTime time = frames[i].time;
    const std::string which = "frame " + std::to_string(i) + " at " + std::to_string(time);
    if (!GST_CLOCK_TIME_IS_VALID(time)) return which + ": no time";
    if (time + GST_MSECOND < from) return which + ": before " + std::to_string(from);
    if (i > 0 && time <= frames[i - 1].time) return which + ": not after the one before";
    const guint64 n = gst_util_uint64_scale_ceil(time, 60, GST_SECOND);
    if (FrameTime(static_cast<std::int64_t>(n), 60) != time) return which + ": off the grid";
  }
  return "";
}

// Stamps anywhere on the clock, up to its top, none at all and jumps back:
// every frame's time is a valid time on the 60 fps grid, later than the
// one before, and the frames are as many as the audio fed lasts, however
// the stamps fall; near the top the frames go up to it and end there.
TEST(KelvaneVisClock, AnyStampGivesBoundedFramesOnTheGridWithoutWrapping) {
  constexpr GstClockTime kTop = GST_CLOCK_TIME_NONE - 1;  // the last valid time
  constexpr auto kNone = static_cast<GstBufferFlags>(0);
  constexpr auto kJump = GST_BUFFER_FLAG_DISCONT;
  struct Buffer {
    GstClockTime pts;  // GST_CLOCK_TIME_NONE: unstamped, it follows the last
    std::int64_t samples;
    GstBufferFlags flags;
  };
  struct Gap {
    GstClockTime time, duration;
  };
  const struct {
    const char* name;
    std::vector<Buffer> buffers;
    std::vector<Gap> gaps;          // gap events after the buffers
    GstClockTime from;              // no frame before this time (less a sample's rounding)
    std::size_t atLeast;            // frames that must come
  } rows[] = {
      {"across the top", {{kTop - GST_SECOND / 2, 44100, kNone}}, {}, kTop - GST_SECOND / 2, 25},
      {"at the last valid time", {{kTop, 1000, kNone}}, {}, kTop, 0},
      {"a frame before the top", {{kTop - GST_SECOND / 60, 2000, kNone}}, {}, kTop - GST_SECOND / 60, 0},
      {"stamped, then unstamped up to the top and past it",
       {{kTop - 2 * GST_SECOND, 44100, kNone},
        {GST_CLOCK_TIME_NONE, 44100, kNone},
        {GST_CLOCK_TIME_NONE, 44100, kNone}},
       {}, kTop - 2 * GST_SECOND, 100},
      {"never stamped", {{GST_CLOCK_TIME_NONE, 22050, kNone}, {GST_CLOCK_TIME_NONE, 22050, kNone}}, {}, 0, 55},
      {"back and forth", {{10 * GST_SECOND, 22050, kNone}, {2 * GST_SECOND, 22050, kJump},
                          {GST_SECOND, 22050, kNone}, {11 * GST_SECOND, 22050, kNone}}, {}, 10 * GST_SECOND, 25},
      {"the top, then back to the start",
       {{kTop - GST_SECOND / 4, 22050, kNone}, {0, 22050, kJump}, {GST_SECOND, 22050, kNone}}, {},
       kTop - GST_SECOND / 4, 10},
      {"a gap event across the top", {{kTop - 3 * GST_SECOND, 4410, kNone}}, {{kTop - 2 * GST_SECOND, 10 * GST_SECOND}},
       kTop - 3 * GST_SECOND, 100},
      {"a gap event to the top", {{GST_SECOND, 4410, kNone}}, {{GST_SECOND, GST_CLOCK_TIME_NONE - GST_SECOND}},
       GST_SECOND, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Frames as long as the audio lasts, each buffer starting a frame
    // early at most, and of a gap only its last ringful.
    double seconds = 0;
    for (const Buffer& buffer : row.buffers) seconds += static_cast<double>(buffer.samples) / kRate + 1.0 / 60;
    for (const Gap& gap : row.gaps)
      seconds += std::min(static_cast<double>(gap.duration) / GST_SECOND, 6.0) + 1.0 / 60;
    const auto bound = static_cast<std::size_t>(seconds * 60) + 1;

    Harness harness("width=32,height=18");
    harness.LimitFrames(static_cast<guint>(bound) + 100);
    for (const Buffer& buffer : row.buffers)
      EXPECT_EQ(harness.PushStamped(buffer.pts, buffer.samples, buffer.flags), GST_FLOW_OK);
    for (const Gap& gap : row.gaps) harness.Event(gst_event_new_gap(gap.time, gap.duration));
    harness.Event(gst_event_new_eos());
    const std::vector<Frame> frames = harness.Frames();
    EXPECT_LE(frames.size(), bound);
    EXPECT_GE(frames.size(), row.atLeast);
    EXPECT_EQ(FirstFrameOffTheClock(frames, row.from), "");
  }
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
