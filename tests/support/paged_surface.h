// A Surface whose words lie between two inaccessible pages, so that any read
// or write past the first or the last word faults at once, with its padding
// (the words between width and |pitch| in each row, and the slack between
// the pixels and the guard page that they do not touch) filled with a
// sentinel; the pixels start as 0. A surface without pixels (width or height 0 or below) points at
// an inaccessible page, so that touching any word through it faults.
// POSIX only.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "raster/raster.h"

namespace kelvane::testing {

inline constexpr std::uint32_t kPadSentinel = 0xA5C3E1F7u;

class PagedSurface {
 public:
  // Any pitch; rows closer than the width overlap. flushStart lays the first
  // word against the front guard page instead of the last against the back.
  PagedSurface(std::int32_t width, std::int32_t height, std::int32_t pitch, bool flushStart = false)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    const bool empty = width <= 0 || height <= 0;
    const std::size_t rowWords = static_cast<std::size_t>(pitch < 0 ? -std::int64_t{pitch} : pitch);
    words_ = empty ? 0 : rowWords * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width);
    const std::size_t bytes = words_ * sizeof(std::uint32_t);
    const std::size_t inner = (bytes + page_ - 1) / page_ * page_;
    mapped_ = inner + 2 * page_;
    void* base = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<unsigned char*>(base);
    if (inner != 0 && mprotect(base_ + page_, inner, PROT_READ | PROT_WRITE) != 0) {
      munmap(base_, mapped_);
      throw std::bad_alloc();
    }
    first_ = reinterpret_cast<std::uint32_t*>(base_ + page_ + (flushStart ? 0 : inner - bytes));
    const std::ptrdiff_t firstRow =
        empty || pitch >= 0 ? 0 : static_cast<std::ptrdiff_t>(rowWords) * (height - 1);
    // With no pixels, the surface points into the front guard page.
    surface_ = {empty ? reinterpret_cast<std::uint32_t*>(base_) : first_ + firstRow, width, height, pitch};
    slackBegin_ = reinterpret_cast<std::uint32_t*>(base_ + page_);
    slackEnd_ = reinterpret_cast<std::uint32_t*>(base_ + page_ + inner);
    // Only the padding is written: the pixels of a large surface stay
    // untouched pages until something draws on them.
    if (words_ != 0) {
      for (std::uint32_t* w = slackBegin_; w != first_; ++w) *w = kPadSentinel;
      for (std::uint32_t* w = first_ + words_; w != slackEnd_; ++w) *w = kPadSentinel;
      const auto w = static_cast<std::size_t>(width);
      if (rowWords > w)
        for (std::size_t row = 0; row + w < words_; row += rowWords)
          for (std::size_t i = row + w; i != row + rowWords; ++i) first_[i] = kPadSentinel;
    }
  }
  ~PagedSurface() { munmap(base_, mapped_); }
  PagedSurface(const PagedSurface&) = delete;
  PagedSurface& operator=(const PagedSurface&) = delete;

  const Surface* get() const { return &surface_; }
  std::uint32_t& at(std::int32_t x, std::int32_t y) { return *PixelAddress(&surface_, x, y); }

  // Every pixel set to value, the padding left alone.
  void Fill(std::uint32_t value) {
    for (std::int32_t y = 0; y < surface_.height; ++y)
      for (std::int32_t x = 0; x < surface_.width; ++x) at(x, y) = value;
  }

  // Whether every word of the mapping that is no pixel still holds the
  // sentinel: the slack before the first pixel and after the last, and the
  // words beyond the width in each row.
  bool PaddingIntact() const {
    if (words_ == 0) return true;
    const std::uint32_t* last = first_ + words_;
    for (const std::uint32_t* w = slackBegin_; w != first_; ++w)
      if (*w != kPadSentinel) return false;
    for (const std::uint32_t* w = last; w != slackEnd_; ++w)
      if (*w != kPadSentinel) return false;
    // Rows closer than the width overlap and leave no words between them.
    const std::size_t rowWords = static_cast<std::size_t>(surface_.pitch < 0 ? -std::int64_t{surface_.pitch} : surface_.pitch);
    const auto width = static_cast<std::size_t>(surface_.width);
    if (rowWords <= width) return true;
    for (std::size_t row = 0; row + width < words_; row += rowWords)
      for (std::size_t i = row + width; i != row + rowWords; ++i)
        if (first_[i] != kPadSentinel) return false;
    return true;
  }

 private:
  std::size_t page_;
  std::size_t words_ = 0, mapped_ = 0;
  unsigned char* base_ = nullptr;
  std::uint32_t* first_ = nullptr;
  std::uint32_t *slackBegin_ = nullptr, *slackEnd_ = nullptr;
  Surface surface_{};
};

}  // namespace kelvane::testing
