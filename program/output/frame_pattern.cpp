#include "output/frame_pattern.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/error.h"

namespace kelvane::program {

std::string FramePattern::Name(std::int64_t n) const {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
  return before + digits + after;
}

std::string FramePattern::Path(std::int64_t n) const {
  return (std::filesystem::path(folder) / Name(n)).string();
}

bool LooksLikeFramePattern(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return path.find('%') != std::string::npos && lower.size() >= 4 &&
         lower.compare(lower.size() - 4, 4, ".png") == 0;
}

FramePattern ParseFramePattern(const std::string& path) {
  const std::filesystem::path whole(path);
  const std::string folder = whole.parent_path().string();
  if (folder.find('%') != std::string::npos)
    throw Error("the frame number in " + path + " must be in the file name, not the folder");
  FramePattern pattern;
  pattern.folder = folder.empty() ? "." : folder;
  const std::string name = whole.filename().string();
  bool haveNumber = false;
  std::string* into = &pattern.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *into += name[i];
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      *into += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool zero = j < name.size() && name[j] == '0';
    if (zero) ++j;
    const std::size_t digitsStart = j;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && j - digitsStart < 3) ++j;
    const int width = j > digitsStart ? std::stoi(name.substr(digitsStart, j - digitsStart)) : 0;
    if (j >= name.size() || name[j] != 'd' || width > 18)
      throw Error("the frame pattern " + path + " may hold only %d, %Nd or %0Nd (N up to 18), and %% for a percent sign");
    if (haveNumber) throw Error("the frame pattern " + path + " holds more than one frame number");
    haveNumber = true;
    pattern.width = width;
    pattern.zeroPad = zero;
    into = &pattern.after;
    i = j;
  }
  if (!haveNumber) throw Error("the frame pattern " + path + " holds no frame number such as %05d");
  return pattern;
}

}  // namespace kelvane::program
