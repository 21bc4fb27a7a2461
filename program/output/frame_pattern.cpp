/*
 * Splits a printf-style sequence path into a folder, the text around the frame number and the
 * number's width, then uses those parts to make and recognise file names. ParseFramePattern fills
 * the FramePattern that the other functions read. FramesOfPattern lists its folder and keeps what
 * Matches accepts, and Matches builds the name again through Name, so naming and recognising agree
 * on padding.
 */
#include "output/frame_pattern.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/error.h"

namespace kelvane::program {

std::string FramePattern::Name(std::int64_t n) const {
  std::string digits = std::to_string(n);
  // The width is a minimum: with %05d, 7 becomes 00007 while 123456 keeps its six digits. The test
  // also keeps the unsigned subtraction below from wrapping.
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
  return before + digits + after;
}

std::string FramePattern::Path(std::int64_t n) const {
  // A pattern given without a folder names its frames without one too.
  if (!given.empty() && std::filesystem::path(given).parent_path().empty()) return Name(n);
  return (std::filesystem::path(folder) / Name(n)).string();
}

bool FramePattern::Matches(const std::string& name) const {
  // At least one character must remain for the number, so the text before and after can never
  // overlap, and the subtraction below cannot wrap.
  if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
      name.compare(name.size() - after.size(), after.size(), after) != 0)
    return false;
  const std::string middle = name.substr(before.size(), name.size() - before.size() - after.size());
  const auto first = middle.find_first_not_of(' ');
  // Eighteen digits always fit in 64 bits, so std::stoll below cannot overflow. The spaces skipped
  // are the padding of a pattern such as %5d.
  if (first == std::string::npos || middle.size() - first > 18) return false;
  const std::string digits = middle.substr(first);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  // The one frame it could be must be given exactly this name.
  return Name(std::stoll(digits)) == name;
}

std::vector<std::string> FramesOfPattern(const FramePattern& pattern) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(pattern.folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Kept apart from error, so one entry that cannot be examined does not end the listing.
    std::error_code ignored;
    if (pattern.Matches(name) && !entry->is_directory(ignored)) found.push_back(entry->path().string());
  }
  if (error) throw Error("cannot read the folder " + pattern.folder + ": " + error.message());
  // The order is that of text, not of numbers: without padding, frame 10 comes before frame 9.
  std::sort(found.begin(), found.end());
  return found;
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
  pattern.given = path;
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
    // Three digits at most keep std::stoi in range; a fourth would stand where the d must be and
    // is refused.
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
    // Leaves i on the d, which the loop's own increment then passes.
    i = j;
  }
  if (!haveNumber) throw Error("the frame pattern " + path + " holds no frame number such as %05d");
  return pattern;
}

}  // namespace kelvane::program
