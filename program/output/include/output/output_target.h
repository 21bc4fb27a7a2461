// What a render makes, read once from the command line and taken as it is by
// every stage after it: a video of a kind at a path, or a numbered PNG
// sequence.
#pragma once

#include <string>
#include <variant>

#include "output/frame_pattern.h"

namespace kelvane::program {

enum class VideoKind { kMp4, kMatroska, kWebm };

struct VideoOutput {
  VideoKind kind = VideoKind::kMp4;
  std::string path;  // written as it is: never read as a protocol or a pattern
};

using OutputTarget = std::variant<VideoOutput, FramePattern>;

// A video by its extension (.mp4, .mkv, .webm, in any case), or a frame
// pattern (a '%' and ".png"); throws Error saying why path is neither, or
// what is wrong with the pattern.
OutputTarget ParseOutputTarget(const std::string& path);

}  // namespace kelvane::program
