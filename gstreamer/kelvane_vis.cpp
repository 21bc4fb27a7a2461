#include "kelvane_vis.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/frame_samples.h"
#include "host/sample_clock.h"
#include "host/sample_ring.h"
#include "loader/module_search.h"
#include "loader/shared_module.h"

GST_DEBUG_CATEGORY_STATIC(kelvane_vis_debug);
#define GST_CAT_DEFAULT kelvane_vis_debug

namespace kelvane::gst {

using host::SampleRing;

// The element's own state, beside the GObject that holds it.
struct VisState {
  std::mutex lock;          // the property and the module, against the application's thread
  std::string modulePath;   // the module property; empty: search
  std::shared_ptr<const ModuleLibrary> module;
  std::mutex ringLock;      // the ring, against flushes from another thread
  SampleRing ring;
  // The next frame lies at or after nextFrom, once started; past the
  // clock's last time (nextFrom at its top) no frame comes until the next
  // timeline.
  bool started = false;
  guint64 nextFrom = 0;
  HostFrame frame{};
  // The base class's shading, followed through its property's notifications
  // (reading the property while a frame renders could wait on the base
  // class's own lock), and the module's picture when it is on.
  std::atomic<bool> shading{false};
  std::vector<std::uint32_t> drawn;
  // The base class's own pad functions, which these wrap.
  GstPadChainFunction baseChain = nullptr;
  GstPadEventFunction baseEvent = nullptr;
  GstPad* src = nullptr;  // the element's own, for as long as it lives
};

}  // namespace kelvane::gst

namespace {

using kelvane::gst::VisState;

enum { kPropModule = 1 };

// The module's 0x00RRGGBB words in the machine's byte order.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define KELVANE_VIS_FORMAT "BGRx"
#else
#define KELVANE_VIS_FORMAT "xRGB"
#endif

// Widths from 19 on walk to the right edge; from a height of 5 every line
// lies on the picture.
#define KELVANE_VIS_ANY_SIZE "width = (int) [ 19, 16384 ], height = (int) [ 5, 16384 ]"
#define KELVANE_VIS_ANY_RATE "framerate = (fraction) [ 1/1, 1000/1 ]"
#define KELVANE_VIS_VIDEO "video/x-raw, format = (string) " KELVANE_VIS_FORMAT ", pixel-aspect-ratio = (fraction) 1/1, "

// The base class takes the first structure that downstream accepts, so the
// structures run from the default (1280x720 at 60 fps) to anything: a
// downstream that asks only for a rate keeps the default size, one that asks
// only for a size keeps 60 fps.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(KELVANE_VIS_VIDEO "width = (int) 1280, height = (int) 720, framerate = (fraction) 60/1; "
                    KELVANE_VIS_VIDEO "width = (int) 1280, height = (int) 720, " KELVANE_VIS_ANY_RATE "; "
                    KELVANE_VIS_VIDEO KELVANE_VIS_ANY_SIZE ", framerate = (fraction) 60/1; "
                    KELVANE_VIS_VIDEO KELVANE_VIS_ANY_SIZE ", " KELVANE_VIS_ANY_RATE));

// The module's rate; audioconvert and audioresample bring anything else to it.
GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(S16) ", rate = (int) 44100, "
                    "channels = (int) 2, layout = (string) interleaved"));

}  // namespace

struct _KelvaneVis {
  GstAudioVisualizer parent;
  VisState* state;
};

G_DEFINE_TYPE(KelvaneVis, kelvane_vis, GST_TYPE_AUDIO_VISUALIZER)

namespace {

VisState& StateOf(gpointer self) { return *KELVANE_VIS(self)->state; }

// The sample position of a time on the stream's timeline, to the nearest
// sample, as kelvane snapshot --at reads a time.
std::int64_t PositionOf(GstClockTime time) { return kelvane::host::NanosecondsToSample(time); }

GstClockTime TimeOf(std::int64_t position) { return kelvane::host::SampleToNanoseconds(position); }

// After the ring starts afresh, frames resume at its start, not in the hole;
// never earlier than a frame already pushed on this timeline.
void Restarted(VisState& state) {
  const GstClockTime start = TimeOf(state.ring.start());
  if (!state.started || start > state.nextFrom) state.nextFrom = start;
  state.started = true;
}

// A new timeline: nothing heard, no frame pushed.
void Forget(VisState& state) {
  state.ring.Reset();
  state.started = false;
  state.nextFrom = 0;
}

void TakeBuffer(VisState& state, GstBuffer* buffer) {
  const gsize count = gst_buffer_get_size(buffer) / (2 * sizeof(std::int16_t));
  const std::lock_guard<std::mutex> hold(state.ringLock);
  kelvane::host::SampleRing& ring = state.ring;
  std::int64_t first = ring.empty() ? 0 : ring.end();
  if (GST_BUFFER_PTS_IS_VALID(buffer)) {
    const std::int64_t stamped = PositionOf(GST_BUFFER_PTS(buffer));
    // A stamp within one sample of where the last buffer ended (end - 1 to
    // end + 1) continues the stream there: a stamp is a time rounded to the
    // nanosecond, made by upstream from its own count, and rounded again to
    // a sample here, so a contiguous stream may land a sample early or
    // late. Two samples or more away is a hole (silence up to the stamp) or
    // a jump back (the ring starts afresh), as is any buffer marked as a
    // discontinuity.
    constexpr std::int64_t kFollowsWithin = 1;
    const bool follows = !ring.empty() && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) &&
                         stamped >= ring.end() - kFollowsWithin && stamped <= ring.end() + kFollowsWithin;
    if (!follows) first = stamped;
  }
  bool afresh = false;
  GstMapInfo map;
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP) || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    afresh = ring.WriteSilence(first, count);
  } else {
    afresh = ring.Write(first, reinterpret_cast<const std::int16_t*>(map.data), count);
    gst_buffer_unmap(buffer, &map);
  }
  if (afresh) Restarted(state);
}

// The base class renders a frame for every req_spf samples it holds, from the
// head of what it holds, and after each input buffer keeps the last req_spf
// samples for the next; so its frames fall where the buffers' edges fall, not
// every 1/F seconds. Instead it is handed, for each frame, one buffer of
// exactly req_spf samples stamped with the frame's time and marked as a
// discontinuity, which makes it drop what it held: it then renders exactly
// that frame, with its negotiation, pool, QoS and shading as for any
// visualiser, and Render draws the frame's own samples from the ring.
GstFlowReturn PushFrameTime(VisState& state, GstPad* pad, GstObject* parent, GstClockTime time, guint samples) {
  GstBuffer* chunk = gst_buffer_new_allocate(nullptr, samples * 2 * sizeof(std::int16_t), nullptr);
  gst_buffer_memset(chunk, 0, 0, samples * 2 * sizeof(std::int16_t));
  GST_BUFFER_PTS(chunk) = time;
  GST_BUFFER_FLAG_SET(chunk, GST_BUFFER_FLAG_DISCONT);
  return state.baseChain(pad, parent, chunk);
}

// Every frame on the grid n/F whose samples have all arrived, up to the
// clock's last valid time: a frame whose time lies beyond it (GStreamer's
// scaling saturates there) is never made, so the frames end at the top of
// the range instead of wrapping to 0.
GstFlowReturn PushFrames(VisState& state, GstAudioVisualizer* scope, GstPad* pad, GstObject* parent) {
  GstClockTime from = GST_CLOCK_TIME_NONE;
  {
    const std::lock_guard<std::mutex> hold(state.ringLock);
    if (!state.started) return GST_FLOW_OK;
    from = state.nextFrom;
  }
  if (!GST_CLOCK_TIME_IS_VALID(from)) return GST_FLOW_OK;
  while (true) {
    if (GST_VIDEO_INFO_FPS_N(&scope->vinfo) <= 0 || gst_pad_needs_reconfigure(state.src)) {
      // Not negotiated yet, or downstream asks for other caps: a buffer too
      // short for a frame makes the base class agree the caps first, so the
      // frame's time falls on the grid of the rate it will have.
      const GstFlowReturn flow = PushFrameTime(state, pad, parent, from, 1);
      if (flow != GST_FLOW_OK) return flow;
      if (GST_VIDEO_INFO_FPS_N(&scope->vinfo) <= 0) return GST_FLOW_NOT_NEGOTIATED;
    }
    const guint64 rateN = static_cast<guint64>(GST_VIDEO_INFO_FPS_N(&scope->vinfo));
    const guint64 rateD = static_cast<guint64>(GST_VIDEO_INFO_FPS_D(&scope->vinfo));
    GstClockTime time = GST_CLOCK_TIME_NONE;
    {
      const std::lock_guard<std::mutex> hold(state.ringLock);
      if (!state.started) return GST_FLOW_OK;
      const guint64 frame = gst_util_uint64_scale_ceil(state.nextFrom, rateN, rateD * GST_SECOND);
      time = gst_util_uint64_scale(frame, rateD * GST_SECOND, rateN);
      if (!GST_CLOCK_TIME_IS_VALID(time)) return GST_FLOW_OK;
      if (state.ring.empty() || PositionOf(time) >= state.ring.end()) return GST_FLOW_OK;
      state.nextFrom = time + 1;  // at most the top: time is below it
    }
    const GstFlowReturn flow = PushFrameTime(state, pad, parent, time, scope->req_spf);
    if (flow != GST_FLOW_OK) return flow;
  }
}

GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  VisState& state = StateOf(parent);
  TakeBuffer(state, buffer);
  gst_buffer_unref(buffer);
  return PushFrames(state, GST_AUDIO_VISUALIZER(parent), pad, parent);
}

gboolean Event(GstPad* pad, GstObject* parent, GstEvent* event) {
  VisState& state = StateOf(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_SEGMENT: {
      // A seek or a new stream: a new timeline, nothing of the old one heard.
      const std::lock_guard<std::mutex> hold(state.ringLock);
      Forget(state);
      break;
    }
    case GST_EVENT_GAP: {
      // No audio for a while: frames of silence, as for silent audio.
      GstClockTime time = GST_CLOCK_TIME_NONE, duration = GST_CLOCK_TIME_NONE;
      gst_event_parse_gap(event, &time, &duration);
      if (!GST_CLOCK_TIME_IS_VALID(time) || !GST_CLOCK_TIME_IS_VALID(duration) || duration == 0) break;
      // Its end, where it would lie beyond the clock, at the clock's top.
      const GstClockTime end = time + std::min<guint64>(duration, GST_CLOCK_TIME_NONE - time);
      const std::int64_t first = PositionOf(time), last = PositionOf(end);
      {
        const std::lock_guard<std::mutex> hold(state.ringLock);
        if (last > first && state.ring.WriteSilence(first, static_cast<std::size_t>(last - first)))
          Restarted(state);
      }
      gst_event_unref(event);
      return PushFrames(state, GST_AUDIO_VISUALIZER(parent), pad, parent) == GST_FLOW_OK;
    }
    default:
      break;
  }
  return state.baseEvent(pad, parent, event);
}

gboolean Setup(GstAudioVisualizer* scope) {
  scope->req_spf = kelvane::host::kFrameSamples;
  return TRUE;
}

// With shading on, the base class hands Render the last frame shaded and
// expects the new picture drawn over it. The module clears its buffer to 0
// and every pixel it draws has 0xFF in its top byte, so its picture goes to
// a buffer of its own and only the pixels it drew cover the shaded frame.
void DrawOverShaded(VisState& state, GstVideoFrame* video) {
  const int width = GST_VIDEO_FRAME_WIDTH(video), height = GST_VIDEO_FRAME_HEIGHT(video);
  state.drawn.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  state.module->info().render(state.drawn.data(), width, height, width, &state.frame);
  auto* bytes = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(video, 0));
  const gint stride = GST_VIDEO_FRAME_PLANE_STRIDE(video, 0);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint32_t* picture = state.drawn.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x)
      if ((picture[x] >> 24) != 0) row[x] = picture[x];
  }
}

// The audio the base class passes is PushFrameTime's stand-in; the frame's
// samples come from the ring, by the frame's time.
gboolean Render(GstAudioVisualizer* scope, GstBuffer*, GstVideoFrame* video) {
  VisState& state = StateOf(scope);
  const GstClockTime time = GST_BUFFER_PTS(video->buffer);
  {
    const std::lock_guard<std::mutex> hold(state.ringLock);
    const std::int64_t end = GST_CLOCK_TIME_IS_VALID(time) ? PositionOf(time) : state.ring.end();
    state.ring.Fill(end, &state.frame);
    GST_LOG_OBJECT(scope, "frame at %" GST_TIME_FORMAT ": samples to %" G_GINT64_FORMAT " of %" G_GINT64_FORMAT,
                   GST_TIME_ARGS(time), end, state.ring.end());
  }
  if (state.shading.load()) {
    DrawOverShaded(state, video);
    return TRUE;
  }
  const gint stride = GST_VIDEO_FRAME_PLANE_STRIDE(video, 0);
  auto* pixels = static_cast<std::uint32_t*>(GST_VIDEO_FRAME_PLANE_DATA(video, 0));
  state.module->info().render(pixels, GST_VIDEO_FRAME_WIDTH(video), GST_VIDEO_FRAME_HEIGHT(video),
                              stride / 4, &state.frame);
  return TRUE;
}

void ShaderChanged(GObject* object, GParamSpec*, gpointer) {
  GstAudioVisualizerShader shader = GST_AUDIO_VISUALIZER_SHADER_NONE;
  g_object_get(object, "shader", &shader, nullptr);
  StateOf(object).shading.store(shader != GST_AUDIO_VISUALIZER_SHADER_NONE);
}

bool LoadModule(KelvaneVis* self) {
  VisState& state = StateOf(self);
  const std::lock_guard<std::mutex> hold(state.lock);
  // The property's path, else beside this plug-in's file, else installed.
  const std::string pluginFolder = kelvane::LibraryFolder(reinterpret_cast<const void*>(&LoadModule));
  std::string error;
  const std::string path = kelvane::FindModule(
      kelvane::PluginModuleSearch(state.modulePath, pluginFolder, KELVANE_GST_INSTALLED_MODULE_FOLDER,
                                  "set the module property to its path"),
      &error);
  if (!path.empty()) state.module = kelvane::AcquireModule(path, &error);
  if (state.module == nullptr) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Could not load the Kelvane module."), ("%s", error.c_str()));
    return false;
  }
  GST_INFO_OBJECT(self, "loaded %s from %s", state.module->info().name, path.c_str());
  return true;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  KelvaneVis* self = KELVANE_VIS(element);
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && !LoadModule(self)) return GST_STATE_CHANGE_FAILURE;
  const GstStateChangeReturn result = GST_ELEMENT_CLASS(kelvane_vis_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
    const std::lock_guard<std::mutex> hold(StateOf(self).ringLock);
    Forget(StateOf(self));
  } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
    const std::lock_guard<std::mutex> hold(StateOf(self).lock);
    StateOf(self).module.reset();
  }
  return result;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id != kPropModule) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  const gchar* path = g_value_get_string(value);
  const std::lock_guard<std::mutex> hold(StateOf(object).lock);
  StateOf(object).modulePath = path != nullptr ? path : "";
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id != kPropModule) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  const std::lock_guard<std::mutex> hold(StateOf(object).lock);
  const std::string& path = StateOf(object).modulePath;
  g_value_set_string(value, path.empty() ? nullptr : path.c_str());
}

void Finalize(GObject* object) {
  delete &StateOf(object);
  G_OBJECT_CLASS(kelvane_vis_parent_class)->finalize(object);
}

}  // namespace

static void kelvane_vis_class_init(KelvaneVisClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioVisualizerClass* scope_class = GST_AUDIO_VISUALIZER_CLASS(klass);

  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;
  g_object_class_install_property(
      object_class, kPropModule,
      g_param_spec_string("module", "Module",
                          "Path of Kelvane_R.svp; unset: beside the plug-in, then in the installed lib/kelvane/ "
                          "(read when the element leaves the NULL state)",
                          nullptr, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  gst_element_class_set_static_metadata(element_class, "Kelvane", "Visualization",
                                        "Kelvane's frequency display of the music, drawn by the module Kelvane_R.svp",
                                        "Kelvane project");
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  element_class->change_state = ChangeState;
  scope_class->setup = Setup;
  scope_class->render = Render;

  GST_DEBUG_CATEGORY_INIT(kelvane_vis_debug, "kelvanevis", 0, "Kelvane visualisation");
}

static void kelvane_vis_init(KelvaneVis* self) {
  self->state = new VisState;
  GST_AUDIO_VISUALIZER(self)->req_spf = kelvane::host::kFrameSamples;
  // Unshaded unless asked: each frame is then the module's picture alone,
  // as kelvane draws it. Asked, the trails of the last frames show where
  // the module draws nothing, as with any visualiser of this base class.
  g_signal_connect(self, "notify::shader", G_CALLBACK(ShaderChanged), nullptr);
  g_object_set(self, "shader", GST_AUDIO_VISUALIZER_SHADER_NONE, nullptr);
  ShaderChanged(G_OBJECT(self), nullptr, nullptr);  // notifications wait for the end of construction
  GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
  self->state->baseChain = GST_PAD_CHAINFUNC(sink);
  self->state->baseEvent = GST_PAD_EVENTFUNC(sink);
  gst_pad_set_chain_function(sink, Chain);
  gst_pad_set_event_function(sink, Event);
  gst_object_unref(sink);
  GstPad* src = gst_element_get_static_pad(GST_ELEMENT(self), "src");
  self->state->src = src;
  gst_object_unref(src);
}
