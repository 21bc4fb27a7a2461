// The plug-in file's descriptor: the visualisation, its settings, and the
// module that lists it in VLC's Visualizations menu.
#include "vlc_api.h"

#include <vlc_plugin.h>

#include "settings.h"
#include "visualization.h"

#define VLC_MODULE_LICENSE "MIT"
#define VLC_MODULE_COPYRIGHT "Copyright (C) 2026 the Kelvane authors"

using kelvane::vlc::kDefaultRate;
using kelvane::vlc::kMaxRate;
using kelvane::vlc::kMinRate;

vlc_module_begin()
  set_shortname("Kelvane")
  set_description("Kelvane music visualization")
  set_help("Draws the frequency display of the Kelvane module (Kelvane_R.svp) for the sound that is playing, "
           "at VLC's visualization size (--effect-width, --effect-height; 1280x720 unless changed).")
  set_category(CAT_AUDIO)
  set_subcategory(SUBCAT_AUDIO_VISUAL)
  // Chosen in the Visualizations menu, VLC asks its "visual" module for
  // the effect: tried before VLC's own (score 0), this one answers for
  // Kelvane and declines every other effect.
  set_capability("visualization", 1)
  set_callbacks(kelvane::vlc::OpenVisualization, kelvane::vlc::CloseVisualization)
  add_shortcut("kelvane", "visual")
  add_loadfile(kelvane::vlc::kModuleOption, nullptr, "Module file",
               "Kelvane_R.svp to draw with; unset: the one beside the plug-in, else the installed lib/kelvane/",
               false)
  add_integer_with_range(kelvane::vlc::kRateOption, kDefaultRate, kMinRate, kMaxRate, "Pictures per second",
                         "How many pictures a second Kelvane draws", false)

  // Tried before VLC's volume mixers (scores 9 and 10), declining.
  add_submodule()
  set_description("Kelvane's entry in the Visualizations menu")
  set_capability("audio volume", 100)
  set_callbacks(kelvane::vlc::OpenMenuListing, nullptr)
vlc_module_end()
