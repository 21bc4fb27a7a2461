// The plug-in file: it registers its one element.
#include <gst/gst.h>

#include "kelvane_vis.h"

namespace {

gboolean InitPlugin(GstPlugin* plugin) {
  // With no rank, automatic element selection passes it over, so pipelines must ask for it by
  // name.
  return gst_element_register(plugin, "kelvanevis", GST_RANK_NONE, KELVANE_TYPE_VIS);
}

}  // namespace

// GST_PLUGIN_DEFINE uses PACKAGE, so it must be defined first.
#define PACKAGE "kelvane"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kelvane,
                  "Kelvane, a music visualisation: the module Kelvane_R.svp as a visualiser",
                  InitPlugin, KELVANE_VERSION, "MIT/X11", "Kelvane", "Kelvane project")
