// What the plug-in takes from VLC's settings: the picture's size from
// VLC's own visualisation size (--effect-width, --effect-height), its rate,
// and the module's path where the user names one.
#pragma once

#include <string>

#include "vlc_api.h"

namespace kelvane::vlc {

// The names of the plug-in's own settings.
inline constexpr char kModuleOption[] = "kelvane-module";
inline constexpr char kRateOption[] = "kelvane-fps";

inline constexpr int kDefaultWidth = 1280, kDefaultHeight = 720, kDefaultRate = 60;
// Widths from 19 walk to the right edge and from a height of 5 every line
// lies on the picture; the upper limits are kelvane's.
inline constexpr int kMinWidth = 19, kMinHeight = 5, kMaxSide = 16384;
inline constexpr int kMinRate = 1, kMaxRate = 240;

struct Settings {
  int width = kDefaultWidth, height = kDefaultHeight;
  int rate = kDefaultRate;
  std::string module;  // "" to search
};

// VLC's visualisation size is the user's only where it was changed from its
// default (VLC's own visualisations' 800x500); elsewhere, and where VLC's
// visualisation plug-ins are not installed to define it, 1280x720. Sizes are
// brought within the module's limits, with a warning.
Settings ReadSettings(vlc_object_t* object);

}  // namespace kelvane::vlc
