// The name pattern of a numbered PNG sequence, printf style: "frames/%05d.png"
// names frame 7 "frames/00007.png". Parsed here, never handed to printf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::program {

struct FramePattern {
  std::string given;   // the pattern as the user wrote it
  std::string folder;  // where the frames go ("." for the current folder)
  std::string before, after;  // the file name around the number, "%%" undone
  int width = 0;              // minimum digits
  bool zeroPad = false;

  // The file name (without folder) of frame n >= 0.
  std::string Name(std::int64_t n) const;
  // The full path of frame n.
  std::string Path(std::int64_t n) const;
  // Whether `name` (without folder) is the name of some frame n >= 0.
  bool Matches(const std::string& name) const;
};

// The files of folder whose names the pattern gives to a frame, sorted;
// folders among them are left out. Throws Error when folder cannot be read.
std::vector<std::string> FramesOfPattern(const FramePattern& pattern);

// Whether path is meant as a pattern: it holds a '%' and ends in ".png".
bool LooksLikeFramePattern(const std::string& path);

// Parses a pattern with exactly one %d, %Nd or %0Nd (N up to 18) in its
// file name; throws Error naming what is wrong.
FramePattern ParseFramePattern(const std::string& path);

}  // namespace kelvane::program
