#include "output/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <variant>

namespace kelvane::program {
namespace {

using Identity = std::pair<dev_t, ino_t>;

// The file a path names, links followed; "-" is the standard stream fd.
std::optional<Identity> IdentityOf(const std::string& path, int standard) {
  struct stat status{};
  const int result = path == "-" ? fstat(standard, &status) : stat(path.c_str(), &status);
  if (result != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

}  // namespace

std::string OutputThatIsInput(const std::string& input, const std::string& picture) {
  const auto in = IdentityOf(input, STDIN_FILENO);
  if (!in) return "";
  return IdentityOf(picture, STDOUT_FILENO) == in ? (picture == "-" ? "standard output" : picture) : "";
}

std::string OutputThatIsInput(const std::string& input, const OutputTarget& target) {
  if (const auto* video = std::get_if<VideoOutput>(&target)) return OutputThatIsInput(input, video->path);
  const auto in = IdentityOf(input, STDIN_FILENO);
  if (!in) return "";
  // A sequence takes the names of the frames of its pattern already there,
  // with -y; without it they are refused anyway.
  try {
    for (const std::string& frame : FramesOfPattern(std::get<FramePattern>(target)))
      if (IdentityOf(frame, STDIN_FILENO) == in) return frame;
  } catch (const std::exception&) {
    // A folder that cannot be read is the writing's to report.
  }
  return "";
}

}  // namespace kelvane::program
