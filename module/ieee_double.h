// The fields of an IEEE 754 double, named once for the power function and
// the multiprecision code: its bits, sign, biased exponent and fraction, its
// significand as an integer, and a double built from its parts. Everything
// is constexpr, for the tables made at compile time.
#pragma once

#include <bit>
#include <cstdint>

namespace kelvane::ieee {

inline constexpr int kFractionBits = 52;
inline constexpr int kExponentBias = 1023;
// The biased exponent of infinities and NaNs.
inline constexpr int kMaxBiasedExponent = 0x7FF;
// A finite v is Significand(v) * 2^(biased exponent - kIntegerBias), the
// significand read as an integer below 2^53.
inline constexpr int kIntegerBias = kExponentBias + kFractionBits;

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
// The leading 1 of a normal number, not stored.
inline constexpr std::uint64_t kImplicitBit = std::uint64_t{1} << kFractionBits;
// The fraction's top bit: set in a quiet NaN, clear in a signalling one.
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << (kFractionBits - 1);

constexpr std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
constexpr double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr bool SignBit(double v) { return (Bits(v) & kSignBit) != 0; }
// 0 for zeros and subnormals, kMaxBiasedExponent for infinities and NaNs.
constexpr int BiasedExponent(double v) { return static_cast<int>(Bits(v) >> kFractionBits & kMaxBiasedExponent); }
constexpr std::uint64_t Fraction(double v) { return Bits(v) & kFractionMask; }

// For finite v, |v| = Significand(v) * 2^IntegerExponent(v).
constexpr std::uint64_t Significand(double v) {
  return BiasedExponent(v) != 0 ? Fraction(v) | kImplicitBit : Fraction(v);
}
constexpr int IntegerExponent(double v) {
  const int biased = BiasedExponent(v);
  return (biased == 0 ? 1 : biased) - kIntegerBias;
}

// The double of a sign, a biased exponent (0 .. kMaxBiasedExponent) and a
// fraction (below 2^52).
constexpr double FromParts(bool negative, int biasedExponent, std::uint64_t fraction) {
  return FromBits((negative ? kSignBit : 0) | static_cast<std::uint64_t>(biasedExponent) << kFractionBits | fraction);
}

}  // namespace kelvane::ieee
