// The bytes of one fuzz input read as the arguments of the calls under test:
// integers, reals and surface sizes drawn either from tables of hostile
// values or from the bytes themselves. An exhausted input reads as zeros,
// so every prefix of an input is an input too.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace kelvane::fuzz {

// Values at and around every edge that a conversion, a loop bound or an
// angle walk has: signed zeros, the ends of the 32-bit range and of the
// doubles, denormals, magnitudes where the spacing of doubles exceeds a pixel,
// and values that are not numbers.
inline const double kHostileReals[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.0, 3.0,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(), 1e-300, 1e-17, 1e25, -1e25, 1e300, -1e300,
    1e15, 1e16, 1e17, 1e18, -1e15, 2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0,
    -2147483648.5, -2147483649.0, 4294967296.0, 9007199254740992.0, 9223372036854775808.0,
    0.9999999999999999, 1.0000000000000002, 6.2831853072, 3.141592653589793, 4095.5, 4096.0,
    -4096.0, 1e-6, 255.0, 256.0, 8000.0, 1.02, 0.7,
};
inline const std::int32_t kHostileInts[] = {
    0, 1, -1, 2, 3, 4, 127, 128, 255, 256, 257, 4095, 4096, 4097, 65535, 65536,
    std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max() - 1, std::numeric_limits<std::int32_t>::min() + 1,
    1 << 30, -(1 << 30), 46341, -46341, 0x7FFF, -0x8000,
};

// Largest width or height of a surface with pixels.
inline constexpr std::int32_t kMaxSide = 4096;

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return used_ >= size_; }

  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }

  std::uint32_t Word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
    return w;
  }

  bool Flag() { return (Byte() & 1) != 0; }

  // One of n choices.
  std::uint32_t Choice(std::uint32_t n) { return Byte() % n; }

  // Mostly small values about the surface, sometimes a hostile one, sometimes
  // any 32 bits.
  std::int32_t Int() {
    const std::uint8_t kind = Byte();
    if (kind < 96) return static_cast<std::int32_t>(static_cast<std::int8_t>(Byte())) * (kind % 4 == 0 ? 64 : 1);
    if (kind < 160) return kHostileInts[Byte() % std::size(kHostileInts)];
    if (kind < 224) return static_cast<std::int16_t>(Word() & 0xFFFF);
    return static_cast<std::int32_t>(Word());
  }

  // Mostly ordinary reals about the surface, often a hostile one, sometimes
  // any 64 bits.
  double Real() {
    const std::uint8_t kind = Byte();
    if (kind < 80) return static_cast<std::int16_t>(Word() & 0xFFFF) / 16.0;
    if (kind < 176) return kHostileReals[Byte() % std::size(kHostileReals)];
    if (kind < 208) {
      // A hostile value moved by a few units in the last place.
      double v = kHostileReals[Byte() % std::size(kHostileReals)];
      const int moves = static_cast<std::int8_t>(Byte()) % 4;
      for (int i = 0; i < (moves < 0 ? -moves : moves); ++i)
        v = std::nextafter(v, moves < 0 ? -INFINITY : INFINITY);
      return v;
    }
    std::uint64_t bits = static_cast<std::uint64_t>(Word()) << 32 | Word();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // A colour word; the top byte is not always clear.
  std::uint32_t Colour() { return Flag() ? Word() : Word() & 0x00FFFFFFu; }

  // A blend weight: mostly 0 to 256, sometimes any.
  std::int32_t Weight() { return Flag() ? static_cast<std::int32_t>(Byte()) + (Flag() ? 1 : 0) : Int(); }

  // A width or height: mostly small, sometimes up to kMaxSide, sometimes
  // 0 or below (a surface without pixels).
  std::int32_t Side() {
    // Large sides are rare, so that most inputs run fast; a surface of
    // 4096 x 4096 takes both.
    const std::uint8_t kind = Byte();
    if (kind < 216) return Byte() % 66;
    if (kind < 232) return 1 + static_cast<std::int32_t>(Word() % 1024);
    if (kind < 236) return 1 + static_cast<std::int32_t>(Word() % kMaxSide);
    if (kind < 238) return kMaxSide;
    return -static_cast<std::int32_t>(Word() & 0x7FFFFFFF) - (kind & 1);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace kelvane::fuzz
