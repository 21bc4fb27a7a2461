// Text from outside (file and device names, ffmpeg's lines) as a message
// shows it: on one line, with nothing a terminal would act on.
#pragma once

#include <string>

namespace kelvane::program {

// text with each control character (C0, DEL, and C1 as UTF-8 writes them)
// written as a C escape: "\n", "\t", "\x1b", "\xc2\x9b". Everything else,
// other UTF-8 included, is kept as it is.
std::string Escaped(const std::string& text);

}  // namespace kelvane::program
