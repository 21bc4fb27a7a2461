// What the tests of the kelvanevis element share: a private GStreamer
// registry that finds the plug-in in the build, audio files written on the
// spot, frames as 0x00RRGGBB pictures, and kelvane's own snapshot of a moment
// to compare them with.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/program_test_support.h"

namespace kelvane::testing {

inline constexpr int kRate = 44100;

// The registry of this process and of the programs it runs: a file of its
// own, so that a plug-in the registry cannot load fails the test rather than
// hiding behind an older entry.
inline const ScratchFolder& GstScratch() {
  static const ScratchFolder folder;
  return folder;
}

inline std::vector<std::string> GstEnvironment() {
  return {"GST_REGISTRY=" + GstScratch() / "registry.bin", "GST_REGISTRY_1_0=" + GstScratch() / "registry.bin",
          std::string("GST_PLUGIN_PATH=") + KELVANE_GST_PLUGIN_FOLDER,
          std::string("GST_PLUGIN_PATH_1_0=") + KELVANE_GST_PLUGIN_FOLDER, "GST_DEBUG_NO_COLOR=1"};
}

inline void InitGst() {
  static const bool done = [] {
    for (const std::string& entry : GstEnvironment()) {
      const auto equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

inline std::string Program(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (fs::exists(std::string(folder) + name)) return std::string(folder) + name;
  return name;
}

// Stereo 16-bit samples at 44,100 Hz, interleaved, written as a WAV file.
inline void WriteWav(const std::string& path, const std::vector<std::int16_t>& stereo) {
  WriteBytes(path, WavBytes16(kRate, 2, stereo));
}

// A tone in each channel, at amplitude (of 32767) over [from, to) seconds.
inline void AddTones(std::vector<std::int16_t>* stereo, double from, double to, double leftHz, double rightHz,
                     double amplitude) {
  const auto first = static_cast<std::size_t>(from * kRate), last = static_cast<std::size_t>(to * kRate);
  if (stereo->size() < 2 * last) stereo->resize(2 * last, 0);
  for (std::size_t n = first; n < last; ++n) {
    const double t = static_cast<double>(n) / kRate;
    (*stereo)[2 * n] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * leftHz * t)));
    (*stereo)[2 * n + 1] =
        static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * rightHz * t)));
  }
}

// "1.016666666": a time in nanoseconds as kelvane reads it, exact to the
// nanosecond, so that both round it to the same sample.
inline std::string Seconds(GstClockTime time) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%09llu", static_cast<unsigned long long>(time / GST_SECOND),
                static_cast<unsigned long long>(time % GST_SECOND));
  return text;
}

// kelvane's picture of the moment `time` of file, at width x height.
inline Picture Snapshot(const std::string& file, GstClockTime time, int width, int height) {
  static const ScratchFolder folder;
  const std::string out = folder / "snapshot.png";
  const RunResult run = Run(KELVANE_PROGRAM, {"snapshot", file, "--at", Seconds(time), "-o", out, "--size",
                                              std::to_string(width) + "x" + std::to_string(height)});
  if (run.status != 0) throw std::runtime_error("kelvane snapshot failed: " + run.err);
  return ReadPng(out);
}

// Empty when both pictures hold the same words, else where they first differ.
inline std::string Difference(const Picture& actual, const Picture& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (actual.at(x, y) != expected.at(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is 0x%06x, expected 0x%06x", x, y, actual.at(x, y),
                      expected.at(x, y));
        return text;
      }
  return {};
}

// One video frame of the element: its time and its colour words (the top
// byte, which carries no colour, dropped as a PNG drops it).
struct Frame {
  GstClockTime time = GST_CLOCK_TIME_NONE;
  Picture picture;
};

inline Frame FrameOf(GstSample* sample) {
  Frame frame;
  GstVideoInfo info;
  EXPECT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  frame.time = GST_BUFFER_PTS(buffer);
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) throw std::runtime_error("cannot map a frame");
  frame.picture.width = GST_VIDEO_FRAME_WIDTH(&video);
  frame.picture.height = GST_VIDEO_FRAME_HEIGHT(&video);
  frame.picture.pixels.resize(static_cast<std::size_t>(frame.picture.width) * frame.picture.height);
  const auto* bytes = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
  for (int y = 0; y < frame.picture.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < frame.picture.width; ++x)
      frame.picture.pixels[static_cast<std::size_t>(y) * frame.picture.width + x] = row[x] & 0x00FFFFFFu;
  }
  gst_video_frame_unmap(&video);
  return frame;
}

// The time of frame n at rate frames per second, as GStreamer counts it.
inline GstClockTime FrameTime(std::int64_t n, int rate) {
  return gst_util_uint64_scale(static_cast<guint64>(n), GST_SECOND, static_cast<guint64>(rate));
}

// A pipeline from a gst-launch description, stopped and freed at the end.
class Pipeline {
 public:
  explicit Pipeline(const std::string& description) {
    InitGst();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot build " + description + ": " + message);
    }
  }
  ~Pipeline() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  GstElement* get() const { return pipeline_; }
  GstElement* Child(const char* name) const {
    GstElement* child = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (child != nullptr) gst_object_unref(child);  // the pipeline keeps it
    return child;
  }

  // Changes state and waits for it; false when the change fails.
  bool SetState(GstState state) {
    if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(pipeline_, nullptr, nullptr, 60 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  }

  // The next frame from the appsink named "out", or none at the end of the
  // stream; a minute without one fails (that is a hang, not a slow machine).
  bool Pull(Frame* frame) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(Child("out")), 60 * GST_SECOND);
    if (sample == nullptr) {
      EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(Child("out")))) << "no frame for a minute";
      return false;
    }
    *frame = FrameOf(sample);
    gst_sample_unref(sample);
    return true;
  }

  // The first error on the bus, if any, as "text | debug".
  std::string Error() const {
    GstBus* bus = gst_element_get_bus(pipeline_);
    std::string found;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      if (found.empty())
        found = std::string(error->message) + " | " + (debug != nullptr ? debug : "") + " | from " +
                GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
      g_error_free(error);
      g_free(debug);
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    return found;
  }

 private:
  GstElement* pipeline_ = nullptr;
};

}  // namespace kelvane::testing
