// What a render makes, read once from the command line and taken as it is by
// every stage after it: a video of a kind at a path (or on standard output)
// with its encoding chosen, or a numbered PNG sequence. Which of the two is
// decided here alone.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "output/frame_pattern.h"

namespace kelvane::program {

// The container: by the path's extension, or by --format for standard output.
enum class VideoKind { kMp4, kMov, kMatroska, kWebm, kNut };
enum class VideoCodec { kH264, kHevc, kVp9, kAv1, kProres, kFfv1 };
// How much colour each pixel keeps. ProRes without alpha is 4:2:2; FFV1 at
// 4:4:4 keeps the pictures' RGB as it is.
enum class Chroma { k420, k422, k444 };

// The one quality scale, mapped to each codec's own (see video_choices.h).
inline constexpr int kMinQuality = 0, kMaxQuality = 100, kDefaultQuality = 70;

// The video choices as the user gave them; each is settled against the
// container by ChooseVideo (video_choices.h).
struct VideoAsked {
  std::optional<VideoCodec> codec;
  std::optional<int> quality;    // kMinQuality to kMaxQuality
  std::optional<Chroma> chroma;  // k420 or k444
  std::optional<std::string> preset{};  // one of kPresetNames

  bool any() const { return codec || quality || chroma || preset; }
};

struct VideoOutput {
  VideoKind kind = VideoKind::kMp4;
  std::string path;  // written as it is: never read as a protocol or a pattern; "-" for standard output
  VideoCodec codec = VideoCodec::kH264;
  int quality = kDefaultQuality;
  Chroma chroma = Chroma::k420;
  std::string preset{};  // x264's or x265's preset; empty for the codec's default

  bool ToStandardOutput() const { return path == "-"; }
};

using OutputTarget = std::variant<VideoOutput, FramePattern>;

// A video by its extension (.mp4, .mov, .mkv, .webm, .nut, in any case), "-" for
// standard output in the container `format` names ("matroska" or "nut"), or
// a frame pattern (a '%' and ".png"); throws Error saying why path is none
// of these, or what is wrong with the pattern. A video's encoding is settled
// from `asked` and `transparent` (ChooseVideo); a sequence refuses anything
// asked of a video.
OutputTarget ParseOutputTarget(const std::string& path, const std::string& format = "", const VideoAsked& asked = {},
                               bool transparent = false);

}  // namespace kelvane::program
