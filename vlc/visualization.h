// Kelvane as a VLC visualisation: an audio filter that passes the sound on
// unchanged and, for every picture on its grid, hands the module the window
// of samples heard at the picture's date and shows what it draws.
#pragma once

#include "vlc_api.h"

namespace kelvane::vlc {

// The visualisation's callbacks: `--audio-visual=kelvane`, or Kelvane's
// entry in the menu; declined when VLC asks for another of its effects.
int OpenVisualization(vlc_object_t* object);
void CloseVisualization(vlc_object_t* object);

// Offered the audio output's volume while the output starts a stream: the
// one moment a plug-in sees the output whose choices make the menu. Lists
// the menu's entry and declines the volume, which VLC's own mixers do.
int OpenMenuListing(vlc_object_t* object);

}  // namespace kelvane::vlc
