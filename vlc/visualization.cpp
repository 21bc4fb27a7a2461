#include "visualization.h"

#include <vlc_aout.h>
#include <vlc_dialog.h>
#include <vlc_filter.h>
#include <vlc_picture.h>
#include <vlc_vout.h>

#include <memory>
#include <string>
#include <vector>

#include "channel_pair.h"
#include "host/sample_clock.h"
#include "host/sample_ring.h"
#include "loader/module_search.h"
#include "loader/shared_module.h"
#include "menu_entry.h"
#include "picture_clock.h"
#include "settings.h"

// The filter's state, under the name VLC's headers give it.
struct filter_sys_t {
  explicit filter_sys_t(int rate) : clock(rate) {}

  std::shared_ptr<const kelvane::ModuleLibrary> module;
  vout_thread_t* vout = nullptr;
  int width = 0, height = 0;
  unsigned channels = 0;
  kelvane::host::SampleRing ring;
  kelvane::vlc::PictureClock clock;
  std::int64_t position = 0;  // of the next sample handed over
  // The date of the last picture handed to the video output, and after a
  // flush the date up to which pictures handed before it may still show.
  std::int64_t lastShown = VLC_TS_INVALID, shownBefore = VLC_TS_INVALID;
  std::vector<float> stereo;
  std::vector<kelvane::vlc::PlannedPicture> pictures;
  kelvane::HostFrame frame{};
};

namespace kelvane::vlc {
namespace {

std::shared_ptr<const ModuleLibrary> LoadModule(const std::string& given, std::string* error) {
  const ModuleSearch search =
      PluginModuleSearch(given, LibraryFolder(reinterpret_cast<const void*>(&OpenVisualization)),
                         KELVANE_VLC_INSTALLED_MODULE_FOLDER,
                         std::string("name it with --") + kModuleOption +
                             " (Preferences, All, Audio, Visualizations, Kelvane)");
  const std::string path = FindModule(search, error);
  return path.empty() ? nullptr : AcquireModule(path, error);
}

void DrawPicture(filter_sys_t* sys, const PlannedPicture& planned) {
  picture_t* picture = vout_GetPicture(sys->vout);
  if (picture == nullptr) return;
  // Waiting for a free picture may have taken it past its date.
  if (planned.date < mdate()) {
    picture_Release(picture);
    return;
  }
  sys->ring.Fill(planned.end, &sys->frame);
  const plane_t& plane = picture->p[0];
  sys->module->info().render(reinterpret_cast<std::uint32_t*>(plane.p_pixels), sys->width, sys->height,
                             plane.i_pitch / 4, &sys->frame);
  picture->date = planned.date;
  // Or VLC would deinterlace, through Y'CbCr, and lose the exact colours.
  picture->b_progressive = true;
  vout_PutPicture(sys->vout, picture);
  sys->lastShown = planned.date;
}

block_t* Filter(filter_t* filter, block_t* block) {
  filter_sys_t* sys = filter->p_sys;
  const std::size_t count = block->i_nb_samples;
  if (count == 0 || block->i_pts <= VLC_TS_INVALID) return block;
  sys->stereo.resize(2 * count);
  ChannelPair(reinterpret_cast<const float*>(block->p_buffer), sys->channels, count, sys->stereo.data());
  sys->ring.Write(sys->position, sys->stereo.data(), count);
  sys->pictures.clear();
  sys->clock.Block(block->i_pts, sys->position, static_cast<std::int64_t>(count), &sys->pictures);
  sys->position += static_cast<std::int64_t>(count);
  for (const PlannedPicture& planned : sys->pictures) {
    // A picture already late is not drawn: the sound must not wait for it.
    // Nor one that would show among those of the old timeline that the
    // video output still holds (it keeps them through a flush), which then
    // show to their end before the new ones.
    if (planned.date < mdate() || planned.date <= sys->shownBefore) continue;
    DrawPicture(sys, planned);
  }
  return block;
}

// A seek, a stop or a new stream: a new timeline.
void Flush(filter_t* filter) {
  filter_sys_t* sys = filter->p_sys;
  sys->ring.Reset();
  sys->clock.Reset();
  sys->position = 0;
  sys->shownBefore = sys->lastShown;
}

// VLC's error dialog, which an interface without dialogs writes to the log.
void Fail(filter_t* filter, const std::string& why) {
  vlc_dialog_display_error(filter, "Kelvane visualisation", "%s", why.c_str());
}

}  // namespace

int OpenVisualization(vlc_object_t* object) {
  if (LeftToVlc(object)) return VLC_EGENERIC;
  filter_t* filter = reinterpret_cast<filter_t*>(object);
  audio_format_t& in = filter->fmt_in.audio;
  if (aout_FormatNbChannels(&in) == 0) return VLC_EGENERIC;
  const Settings settings = ReadSettings(object);
  std::string error;
  std::shared_ptr<const ModuleLibrary> module = LoadModule(settings.module, &error);
  if (module == nullptr) {
    Fail(filter, error);
    return VLC_EGENERIC;
  }

  // Float samples at the module's rate: VLC's chain converts and resamples
  // before the filter, and back after it for the output.
  in.i_format = VLC_CODEC_FL32;
  in.i_rate = host::kSampleRate;
  aout_FormatPrepare(&in);
  filter->fmt_out.audio = in;

  // The module's 0x00RRGGBB words, which VLC's RV32 names by its masks.
  video_format_t format;
  video_format_Init(&format, VLC_CODEC_RGB32);
  format.i_width = format.i_visible_width = static_cast<unsigned>(settings.width);
  format.i_height = format.i_visible_height = static_cast<unsigned>(settings.height);
  format.i_sar_num = format.i_sar_den = 1;
  format.i_rmask = 0x00FF0000;
  format.i_gmask = 0x0000FF00;
  format.i_bmask = 0x000000FF;
  format.i_frame_rate = static_cast<unsigned>(settings.rate);
  format.i_frame_rate_base = 1;
  vout_thread_t* vout = aout_filter_RequestVout(filter, nullptr, &format);
  if (vout == nullptr) {
    Fail(filter, "Kelvane has no video output to draw into");
    return VLC_EGENERIC;
  }

  auto* sys = new filter_sys_t(settings.rate);
  sys->module = std::move(module);
  sys->vout = vout;
  sys->width = settings.width;
  sys->height = settings.height;
  sys->channels = aout_FormatNbChannels(&in);
  filter->p_sys = sys;
  filter->pf_audio_filter = Filter;
  filter->pf_flush = Flush;
  if (object->obj.parent != nullptr) ShowAsChosen(object->obj.parent);
  msg_Dbg(filter, "%s at %dx%d, %d pictures a second", sys->module->info().name, sys->width, sys->height,
          settings.rate);
  return VLC_SUCCESS;
}

void CloseVisualization(vlc_object_t* object) {
  filter_t* filter = reinterpret_cast<filter_t*>(object);
  aout_filter_RequestVout(filter, filter->p_sys->vout, nullptr);
  delete filter->p_sys;
}

int OpenMenuListing(vlc_object_t* object) {
  if (object->obj.parent != nullptr) ListInMenu(object->obj.parent);
  return VLC_EGENERIC;
}

}  // namespace kelvane::vlc
