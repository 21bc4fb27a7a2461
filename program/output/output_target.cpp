/*
 * Tells from an output path whether to make a video or a numbered sequence of frames. The path "-"
 * takes its container from --format and any other path from its extension; a path whose extension
 * names no container is tried as a frame pattern. A video then goes through ChooseVideo, which
 * fills in its codec and settings or throws, so a video is returned only once its options have
 * been accepted. A path that fits neither ends in an Error.
 */
#include "output/output_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "common/error.h"
#include "output/video_choices.h"

namespace kelvane::program {
namespace {

// The extension matches in any letter case, so clip.MP4 is kMp4. No match is not an error yet: the
// caller goes on to try a frame pattern.
std::optional<VideoKind> VideoKindOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return VideoKind::kMp4;
  if (extension == ".mov") return VideoKind::kMov;
  if (extension == ".mkv") return VideoKind::kMatroska;
  if (extension == ".webm") return VideoKind::kWebm;
  if (extension == ".nut") return VideoKind::kNut;
  return std::nullopt;
}

// The container of a video on standard output, which has no extension.
VideoKind StreamKindOf(const std::string& format) {
  if (format == "matroska") return VideoKind::kMatroska;
  if (format == "nut") return VideoKind::kNut;
  if (format.empty())
    throw Error("-o - writes the video to standard output, which needs --format matroska or --format nut");
  throw Error("--format must be matroska or nut (the containers that can be written as a stream), not '" + format +
              "'");
}

}  // namespace

OutputTarget ParseOutputTarget(const std::string& path, const std::string& format, const VideoAsked& asked,
                               bool transparent) {
  std::optional<VideoKind> kind;
  if (path == "-") {
    kind = StreamKindOf(format);
  } else if (!format.empty()) {
    throw Error("--format names the container of -o -; " + path + " has its own, from its extension");
  } else {
    kind = VideoKindOf(path);
  }
  // Tested before the frame pattern, so a path such as shot%05d.mp4 is a video.
  if (kind) {
    VideoOutput video{*kind, path};
    ChooseVideo(asked, transparent, &video);
    return video;
  }
  if (LooksLikeFramePattern(path)) {
    FramePattern pattern = ParseFramePattern(path);
    if (asked.any())
      throw Error("--codec, --quality, --chroma and --preset are for videos; " + path + " is a PNG sequence");
    return pattern;
  }
  throw Error("cannot tell what to make of " + path +
              ": give a video ending in .mp4, .mov, .mkv, .webm or .nut, - with --format for standard output, "
              "or numbered frames such as frames/%05d.png");
}

}  // namespace kelvane::program
