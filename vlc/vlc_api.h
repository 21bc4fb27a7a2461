// VLC's plug-in interface as every file of the plug-in includes it: its
// headers are C, written for C compilers, and say nothing of translations
// here (the plug-in's texts are English only).
#pragma once

#ifndef N_
#define N_(text) text
#endif
#ifndef _
#define _(text) text
#endif

#include <vlc_common.h>
