/*
 * Gathers the settings in one pass, each number brought into its range. A size starts at its
 * default and is replaced only where ChangedInteger finds a change; Within then clamps it and
 * warns.
 */
#include "settings.h"

#include <vlc_configuration.h>
#include <vlc_messages.h>
#include <vlc_variables.h>

#include <algorithm>
#include <cstdlib>

namespace kelvane::vlc {
namespace {

// An integer setting of another plug-in's, when the user has changed it
// from its default, on the command line or in the preferences.
bool ChangedInteger(vlc_object_t* object, const char* name, int* value) {
  const module_config_t* item = config_FindConfig(name);
  if (item == nullptr) return false;
  const std::int64_t set = var_InheritInteger(object, name);
  // Compares values only, so a user who sets exactly the default counts as not having changed it.
  if (set == item->orig.i) return false;
  *value = static_cast<int>(std::clamp<std::int64_t>(set, 0, kMaxSide + 1));
  return true;
}

int Within(vlc_object_t* object, const char* what, int value, int low, int high) {
  const int kept = std::clamp(value, low, high);
  if (kept != value) msg_Warn(object, "a %s of %d is out of %d..%d: %d is drawn", what, value, low, high, kept);
  return kept;
}

}  // namespace

Settings ReadSettings(vlc_object_t* object) {
  Settings settings;
  int width = kDefaultWidth, height = kDefaultHeight;
  ChangedInteger(object, "effect-width", &width);
  ChangedInteger(object, "effect-height", &height);
  settings.width = Within(object, "width", width, kMinWidth, kMaxSide);
  settings.height = Within(object, "height", height, kMinHeight, kMaxSide);
  const std::int64_t rate = var_InheritInteger(object, kRateOption);
  // Clamped to 0..241 before the cast, so that a large 64-bit value cannot wrap, while one out of
  // range stays out of 1..240 and still brings the warning: 1000 becomes 241 here, then 240 in
  // Within.
  settings.rate = Within(object, "rate", static_cast<int>(std::clamp<std::int64_t>(rate, 0, kMaxRate + 1)),
                         kMinRate, kMaxRate);
  if (char* path = var_InheritString(object, kModuleOption)) {
    settings.module = path;
    std::free(path);
  }
  return settings;
}

}  // namespace kelvane::vlc
