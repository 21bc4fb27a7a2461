// kelvanevis: the Kelvane module as a GStreamer audio visualiser. Stereo
// 16-bit audio at 44,100 Hz in, one picture of the module per video frame
// out, each drawn from the 512 samples that end at the frame's time.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/gstaudiovisualizer.h>

G_BEGIN_DECLS

#define KELVANE_TYPE_VIS (kelvane_vis_get_type())
G_DECLARE_FINAL_TYPE(KelvaneVis, kelvane_vis, KELVANE, VIS, GstAudioVisualizer)

G_END_DECLS
