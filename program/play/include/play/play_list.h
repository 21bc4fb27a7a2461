// What play plays, from its operands: files as given, a folder's audio and
// video files in name order, and the local files an M3U, M3U8 or PLS list
// names, relative to the list. A list's entry that names anything but a
// file on this machine (a URL, a stream, another list) is refused by name.
#pragma once

#include <string>
#include <vector>

namespace kelvane::program {

// The files in order; "-" (standard input) as given. Every list entry is
// made an absolute path, so that no entry is taken for a protocol or an
// option by the decoder. Throws Error naming the list and the line, or
// the folder with nothing to play.
std::vector<std::string> ListToPlay(const std::vector<std::string>& operands);

// Whether a path names a list by its extension: .m3u, .m3u8, .pls.
bool IsPlayList(const std::string& path);

}  // namespace kelvane::program
