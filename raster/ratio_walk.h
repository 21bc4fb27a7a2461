// Exact integer walks shared by the gradient line and the fills.
//
// Every error-term walk of the toolkit (a line's minor coordinate, a
// trapezoid's edges, a gradient weight k * 256 / n) produces, at its k-th
// step, floor((k * delta + bias) / n). Computing that value directly lets a
// primitive start its walk at the first step that lands on the surface and
// step on from there with the same additions the whole walk would make, so
// skipping off-surface work cannot change a pixel.
//
// Internal to the toolkit; not installed.
#pragma once

#include <cstdint>

namespace kelvane::walk {

struct FloorQuotient {
  std::int64_t quotient;   // rounded toward minus infinity
  std::int64_t remainder;  // 0 <= remainder < n
};

namespace detail {

// The full 128-bit product of two unsigned 64-bit words, as (high, low).
inline void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t* high, std::uint64_t* low) {
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  *low = (middle << 32) | (ll & 0xFFFFFFFFu);
  *high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
}

// (high, low) / n for high < n, so that the quotient fits 64 bits.
inline void Divide(std::uint64_t high, std::uint64_t low, std::uint64_t n, std::uint64_t* quotient,
                   std::uint64_t* remainder) {
  if (high == 0) {
    *quotient = low / n;
    *remainder = low % n;
    return;
  }
  // Long division one bit at a time; only very long walks get here, once
  // per call. n < 2^63 keeps r << 1 within 64 bits.
  std::uint64_t q = 0, r = high;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((low >> bit) & 1u);
    q <<= 1;
    if (r >= n) {
      r -= n;
      q |= 1u;
    }
  }
  *quotient = q;
  *remainder = r;
}

}  // namespace detail

// floor((k * delta + bias) / n) and its remainder, exact for any k >= 0,
// 0 <= bias < n < 2^62 and a quotient that fits 63 bits (|k * delta| / n
// below 2^62); the product itself may exceed 64 bits.
inline FloorQuotient FloorDivide(std::int64_t k, std::int64_t delta, std::int64_t bias,
                                 std::int64_t n) {
  const std::uint64_t magnitude =
      delta < 0 ? 0u - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
  std::uint64_t high = 0, low = 0;
  detail::Multiply(static_cast<std::uint64_t>(k), magnitude, &high, &low);
  const std::uint64_t ubias = static_cast<std::uint64_t>(bias), un = static_cast<std::uint64_t>(n);
  std::uint64_t q = 0, r = 0;
  if (delta >= 0) {
    low += ubias;
    if (low < ubias) ++high;
    detail::Divide(high, low, un, &q, &r);
    return {static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
  }
  // bias - product: zero quotient while the product does not exceed the bias,
  // otherwise minus the rounded-up quotient of product - bias.
  if (high == 0 && low <= ubias) return {0, static_cast<std::int64_t>(ubias - low)};
  if (low < ubias) --high;
  low -= ubias;
  detail::Divide(high, low, un, &q, &r);
  if (r != 0) {
    ++q;
    r = un - r;
  }
  return {-static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
}

// A walk of value = floor((k * delta + bias) / n) over k = k0, k0 + 1, ...,
// kept by an error term in 0 .. n - 1: the same values an error term started
// at bias and grown by delta each step (corrected by n whenever it leaves
// 0 .. n - 1) gives, however far delta exceeds n.
struct RatioWalk {
  std::int64_t value;
  std::int64_t error;
  std::int64_t n;
  std::int64_t stepQuotient;   // floor(delta / n)
  std::int64_t stepRemainder;  // delta - n * stepQuotient

  void Advance() {
    value += stepQuotient;
    error += stepRemainder;
    if (error >= n) {
      error -= n;
      ++value;
    }
  }
};

// The walk from `start` by delta over n steps, begun k0 steps in.
inline RatioWalk StartWalk(std::int64_t start, std::int64_t delta, std::int64_t bias,
                           std::int64_t n, std::int64_t k0) {
  const FloorQuotient at = FloorDivide(k0, delta, bias, n);
  const FloorQuotient step = FloorDivide(1, delta, 0, n);
  return {start + at.quotient, at.remainder, n, step.quotient, step.remainder};
}

// The first k in lo .. hi for which pred(k) holds, pred being false up to
// some k and true from there on; hi + 1 when it holds nowhere.
template <typename Pred>
std::int64_t FirstWhere(std::int64_t lo, std::int64_t hi, Pred pred) {
  std::int64_t end = hi + 1;
  while (lo < end) {
    const std::int64_t mid = lo + (end - lo) / 2;
    if (pred(mid))
      end = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace kelvane::walk
