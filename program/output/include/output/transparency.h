// Pictures made transparent for --transparent: the module draws light on
// black, so a pixel's alpha is its brightest channel and its colour is
// unmultiplied by that alpha. Black becomes fully transparent, full colours
// stay opaque, and the result laid over black is the picture again (each
// channel within one step of rounding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::program {

// 0x00RRGGBB in, 0xAARRGGBB out, count words; in and out may be the same.
void AlphaFromBlack(const std::uint32_t* in, std::uint32_t* out, std::size_t count);

}  // namespace kelvane::program
