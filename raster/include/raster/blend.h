// The blend operations of the raster toolkit: how a colour word is laid over
// a pixel (weights: 256 = full strength, 0 = none). Integer-only and inline:
// the antialiased point calls them four times a step. All channel arithmetic
// is on unsigned 32-bit words: products and sums wrap, shifts are logical,
// and only the low 8 bits of each channel are packed.
#pragma once

#include <cstdint>

namespace kelvane {

// 0x00RRGGBB; the top byte carries no colour.
using Colour = std::uint32_t;

namespace blend_detail {

constexpr std::uint32_t Red(Colour c) { return (c >> 16) & 0xFFu; }
constexpr std::uint32_t Green(Colour c) { return (c >> 8) & 0xFFu; }
constexpr std::uint32_t Blue(Colour c) { return c & 0xFFu; }

constexpr Colour Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

constexpr std::uint32_t SpillExcess(std::uint32_t sum) { return sum >= 255u ? sum - 255u : 0u; }

}  // namespace blend_detail

namespace blend_detail {
// MixColours for a weight of 0 to 256: no channel's sum then exceeds 16 bits,
// so red and blue share one multiplication without touching each other.
constexpr Colour MixInScale(Colour a, Colour b, std::uint32_t w) {
  const std::uint32_t rest = 256u - w;
  const std::uint32_t redBlue = ((a & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * rest) >> 8;
  const std::uint32_t green = ((a & 0x0000FF00u) * w + (b & 0x0000FF00u) * rest) >> 8;
  return 0xFF000000u | (redBlue & 0x00FF00FFu) | (green & 0x0000FF00u);
}
}  // namespace blend_detail

// a mixed into b by weight/256: (a.k * w + b.k * (256 - w)) >> 8 per channel,
// so weight 256 gives a, 0 gives b.
inline Colour MixColours(Colour a, Colour b, std::int32_t weight) {
  using namespace blend_detail;
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  const std::uint32_t rest = 256u - w;
  if (w <= 256u) return MixInScale(a, b, w);
  return Opaque((Red(a) * w + Red(b) * rest) >> 8, (Green(a) * w + Green(b) * rest) >> 8,
                (Blue(a) * w + Blue(b) * rest) >> 8);
}

// pixel plus colour * weight/256; a channel's excess over 255 spills a quarter
// of itself into each of the other two. Each channel receives a quarter of the
// sum of the other two channels' excesses, rounded down once over the sum; all
// excesses come from the sums before any of them changes.
inline Colour AddWithSpill(Colour pixel, Colour colour, std::int32_t weight) {
  using namespace blend_detail;
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  std::uint32_t r = (Red(pixel) * 256u + Red(colour) * w) >> 8;
  std::uint32_t g = (Green(pixel) * 256u + Green(colour) * w) >> 8;
  std::uint32_t b = (Blue(pixel) * 256u + Blue(colour) * w) >> 8;
  const std::uint32_t er = SpillExcess(r), eg = SpillExcess(g), eb = SpillExcess(b);
  r += (eg + eb) >> 2;
  g += (er + eb) >> 2;
  b += (er + eg) >> 2;
  return Opaque(r >= 255u ? 255u : r, g >= 255u ? 255u : g, b >= 255u ? 255u : b);
}

// The larger value of each channel.
inline Colour MaxChannels(Colour a, Colour b) {
  using namespace blend_detail;
  const auto max = [](std::uint32_t u, std::uint32_t v) { return u > v ? u : v; };
  return Opaque(max(Red(a), Red(b)), max(Green(a), Green(b)), max(Blue(a), Blue(b)));
}

namespace blend_detail {
// Sum of the seven high bits of each channel in one addition; the carries land
// in bits 8, 16 and 24, which the masking cleared.
constexpr std::uint32_t HighBitsSum(Colour a, Colour b) {
  return (a & 0x00FEFEFEu) + (b & 0x00FEFEFEu);
}
// 0xFE in every channel whose high-bits sum carried, 0 elsewhere.
constexpr std::uint32_t CarryMask(std::uint32_t sum) { return ((sum & 0x01010100u) >> 7) * 127u; }
}  // namespace blend_detail

// Channel-wise sum of the seven high bits, saturating at 0xFE.
inline Colour AddSaturating(Colour a, Colour b) {
  using namespace blend_detail;
  const std::uint32_t sum = HighBitsSum(a, b);
  return ((sum | CarryMask(sum)) & 0x00FEFEFEu) | 0xFF000000u;
}

// Channel-wise sum of the seven high bits, keeping only what overflowed.
inline Colour AddKeepOverflow(Colour a, Colour b) {
  using namespace blend_detail;
  const std::uint32_t sum = HighBitsSum(a, b);
  return (sum & CarryMask(sum)) | 0xFF000000u;
}

// Each channel doubled, saturating at 0xFF; the top byte is shifted, not set.
// Each channel's top bit also carries into the lowest bit of the channel above
// (and red's into the top byte); nothing clears it.
inline Colour DoubleChannels(Colour a) {
  const std::uint32_t t = a << 1;
  return t | ((t & 0x01010100u) >> 8) * 255u;
}

}  // namespace kelvane
