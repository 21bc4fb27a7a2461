/*
 * Turns the output path and format into either a video output or a frame pattern. A path of -
 * takes its container from the format; other paths must come without one and are matched by
 * extension, then as a frame pattern. Input that fits neither ends in an Error.
 */
#include "output/output_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "common/error.h"

namespace kelvane::program {
namespace {

std::optional<VideoKind> VideoKindOf(const std::string& path) {
  // Only the last extension counts, in either case: clip.v2.MP4 gives .mp4. A path without an
  // extension gives an empty string and so no kind.
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return VideoKind::kMp4;
  if (extension == ".mov") return VideoKind::kMov;
  if (extension == ".mkv") return VideoKind::kMatroska;
  if (extension == ".webm") return VideoKind::kWebm;
  return std::nullopt;
}

}  // namespace

OutputTarget ParseOutputTarget(const std::string& path, const std::string& format) {
  if (path == "-") {
    if (format == "matroska") return VideoOutput{VideoKind::kMatroska, path};
    if (format == "nut") return VideoOutput{VideoKind::kNut, path};
    if (format.empty())
      throw Error("-o - writes the video to standard output, which needs --format matroska or --format nut");
    throw Error("--format must be matroska or nut (the containers that can be written as a stream), not '" +
                format + "'");
  }
  if (!format.empty())
    throw Error("--format names the container of -o -; " + path + " has its own, from its extension");
  // The extension is tried first, so shot%03d.mp4 is one video, never a frame pattern.
  if (const auto kind = VideoKindOf(path)) return VideoOutput{*kind, path};
  if (LooksLikeFramePattern(path)) return ParseFramePattern(path);
  throw Error("cannot tell what to make of " + path +
              ": give a video ending in .mp4, .mov, .mkv or .webm, - with --format for standard output, "
              "or numbered frames such as frames/%05d.png");
}

}  // namespace kelvane::program
