#include "output/output_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "common/error.h"

namespace kelvane::program {
namespace {

std::optional<VideoKind> VideoKindOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return VideoKind::kMp4;
  if (extension == ".mkv") return VideoKind::kMatroska;
  if (extension == ".webm") return VideoKind::kWebm;
  return std::nullopt;
}

}  // namespace

OutputTarget ParseOutputTarget(const std::string& path) {
  if (const auto kind = VideoKindOf(path)) return VideoOutput{*kind, path};
  if (LooksLikeFramePattern(path)) return ParseFramePattern(path);
  throw Error("cannot tell what to make of " + path +
              ": give a video ending in .mp4, .mkv or .webm, or numbered frames such as frames/%05d.png");
}

}  // namespace kelvane::program
