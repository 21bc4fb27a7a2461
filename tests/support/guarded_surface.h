// A Surface inside a larger buffer whose every word outside the drawable
// area (guard bands before and after, and the gap between width and pitch)
// holds a sentinel, so a test can prove that nothing was written off it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace kelvane::testing {

inline constexpr std::uint32_t kSentinel = 0xDEADBEEFu;

class GuardedSurface {
 public:
  // pitch 0 means pitch = width; a negative pitch lays the rows bottom-up.
  GuardedSurface(int width, int height, std::uint32_t fill = 0, int pitch = 0, int guard = 64)
      : width_(width), height_(height), pitch_(pitch == 0 ? width : pitch) {
    const int rowWords = std::abs(pitch_);
    storage_.assign(static_cast<std::size_t>(rowWords) * height + 2 * guard, kSentinel);
    const std::ptrdiff_t firstRow = pitch_ >= 0 ? 0 : static_cast<std::ptrdiff_t>(rowWords) * (height - 1);
    surface_ = {storage_.data() + guard + firstRow, width, height, pitch_};
    drawable_.assign(storage_.size(), false);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) drawable_[PixelAddress(&surface_, x, y) - storage_.data()] = true;
    Fill(fill);
  }

  const Surface* get() const { return &surface_; }
  Surface* mutable_surface() { return &surface_; }

  std::uint32_t& at(int x, int y) { return *PixelAddress(&surface_, x, y); }
  std::uint32_t at(int x, int y) const { return *PixelAddress(&surface_, x, y); }

  void Fill(std::uint32_t value) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) at(x, y) = value;
  }

  // Empty when every word outside the drawable area still holds the sentinel;
  // otherwise which word was written.
  std::string StrayWrite() const {
    for (std::size_t i = 0; i < storage_.size(); ++i)
      if (!drawable_[i] && storage_[i] != kSentinel)
        return "word " + std::to_string(i) + " of the buffer, off the surface, was written";
    return {};
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, pitch_;
  std::vector<std::uint32_t> storage_;
  std::vector<bool> drawable_;
  Surface surface_{};
};

}  // namespace kelvane::testing
