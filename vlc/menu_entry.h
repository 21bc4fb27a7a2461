// Kelvane in VLC's Visualizations menu. VLC 3.0 fills the menu from a fixed
// list of its own effects, kept as the choices of the audio output's
// "visual" variable, when the output is made; a choice it does not know it
// hands to its own "visual" module, naming the effect in "effect-list".
// So the plug-in adds its choice to that variable, and answers for "visual"
// when the effect named is its own (VLC tries it before its own "visual").
#pragma once

#include "vlc_api.h"

namespace kelvane::vlc {

// The value and the text of the menu's entry.
inline constexpr char kMenuValue[] = "kelvane";
inline constexpr char kMenuText[] = "Kelvane";

// Adds the entry to the choices of output's "visual" variable, once; does
// nothing to an object without that variable.
void ListInMenu(vlc_object_t* output);

// Lists the entry and marks it as the one chosen, without running VLC's
// reaction to a choice (which would start the visualisation again).
void ShowAsChosen(vlc_object_t* output);

// Whether VLC asks its "visual" module for an effect of its own, not for
// Kelvane's entry of the menu: the plug-in then declines.
bool LeftToVlc(vlc_object_t* object);

}  // namespace kelvane::vlc
