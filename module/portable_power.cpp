// PortablePower: x^y computed in plain double arithmetic, the same bits on
// every IEEE target. This is Arm's double-precision pow (the one glibc ships),
// in its form without fused multiply-add; errno and exception flags are left
// out, since the module reads neither. Worst-case error 0.54 ulp.
//
// Copyright (c) 2018 Arm Ltd.  All rights reserved.
//
// SPDX-License-Identifier: BSD-3-Clause
//
// Redistribution and use in source and binary forms, with or without
// modification, are permitted provided that the following conditions
// are met:
// 1. Redistributions of source code must retain the above copyright
//    notice, this list of conditions and the following disclaimer.
// 2. Redistributions in binary form must reproduce the above copyright
//    notice, this list of conditions and the following disclaimer in the
//    documentation and/or other materials provided with the distribution.
// 3. The name of the company may not be used to endorse or promote
//    products derived from this software without specific prior written
//    permission.
//
// THIS SOFTWARE IS PROVIDED BY ARM LTD ``AS IS'' AND ANY EXPRESS OR IMPLIED
// WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF
// MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED.
// IN NO EVENT SHALL ARM LTD BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL,
// SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED
// TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR
// PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF
// LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING
// NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS
// SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
#include <bit>
#include <cmath>
#include <cstdint>

#include "portable_power_tables.h"
#include "module/power.h"

// Every sum and product below is meant exactly as written, in this order and
// rounded to double at each step: the hi/lo splits depend on it.

namespace kelvane {
namespace {

using namespace portable_power;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
double FromBits(std::uint64_t u) { return std::bit_cast<double>(u); }

// Sign and exponent bits.
std::uint32_t Top12(double x) { return static_cast<std::uint32_t>(Bits(x) >> 52); }

// Kept out of constant folding, so special results come from the same
// operations at run time as in the C library.
double Opaque(double x) {
  volatile double y = x;
  return y;
}
double Overflow(std::uint32_t sign) { return Opaque(sign ? -0x1p769 : 0x1p769) * 0x1p769; }
double Underflow(std::uint32_t sign) { return Opaque(sign ? -0x1p-767 : 0x1p-767) * 0x1p-767; }
double DivideByZero(std::uint32_t sign) { return Opaque(sign ? -1.0 : 1.0) / 0.0; }
double Invalid(double x) { return (Opaque(x) - x) / (Opaque(x) - x); }

constexpr std::uint64_t kLogOffset = 0x3fe6955500000000;
constexpr std::uint32_t kSignBias = 0x800 << kExpTableBits;

// log(x) = result + *tail, the tail carrying about 15 more bits. ix holds the
// bits of x, normalised in the subnormal range through the exponent's sign.
double LogInline(std::uint64_t ix, double* tail) {
  // x = 2^k z, z in [kLogOffset, 2 kLogOffset), split into 128 subintervals.
  const std::uint64_t tmp = ix - kLogOffset;
  const int i = static_cast<int>((tmp >> (52 - kLogTableBits)) % kLogTableSize);
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);  // arithmetic shift
  const std::uint64_t iz = ix - (tmp & 0xfffULL << 52);
  const double z = FromBits(iz);
  const double kd = static_cast<double>(k);

  // log(x) = k ln2 + log(c) + log1p(z/c - 1).
  const double invc = kLogTable[i].invc;
  const double logc = kLogTable[i].logc;
  const double logctail = kLogTable[i].logctail;

  // z split so that rhi, rlo and rhi * rhi are exact and |rlo| <= |r|.
  const double zhi = FromBits((iz + (1ULL << 31)) & (~0ULL << 32));
  const double zlo = z - zhi;
  const double rhi = zhi * invc - 1.0;
  const double rlo = zlo * invc;
  const double r = rhi + rlo;

  // k ln2 + log(c) + r.
  const double t1 = kd * kLn2Hi + logc;
  const double t2 = t1 + r;
  const double lo1 = kd * kLn2Lo + logctail;
  const double lo2 = t1 - t2 + r;

  const double* const A = kLogPoly;
  const double ar = A[0] * r;  // A[0] = -0.5
  const double ar2 = r * ar;
  const double ar3 = r * ar2;
  // k ln2 + log(c) + r + A[0] r^2.
  const double arhi = A[0] * rhi;
  const double arhi2 = rhi * arhi;
  const double hi = t2 + arhi2;
  const double lo3 = rlo * (ar + arhi);
  const double lo4 = t2 - hi + arhi2;
  // log1p(r) - r - A[0] r^2.
  const double p = ar3 * (A[1] + r * A[2] + ar2 * (A[3] + r * A[4] + ar2 * (A[5] + r * A[6])));
  const double lo = lo1 + lo2 + lo3 + lo4 + p;
  const double y = hi + lo;
  *tail = hi - y + lo;
  return y;
}

// scale (1 + tmp) where it may overflow or underflow. sbits holds the bits of
// scale with an exponent that may have run into the sign bit; the low half of
// ki is the k of the reduction, positive where the result may overflow.
double SpecialCase(double tmp, std::uint64_t sbits, std::uint64_t ki) {
  if ((ki & 0x80000000) == 0) {
    // k > 0: the exponent of scale may have overflowed by up to 460.
    sbits -= 1009ull << 52;
    const double scale = FromBits(sbits);
    return 0x1p1009 * (scale + scale * tmp);
  }
  // k < 0: take care in the subnormal range. sbits is the signed scale.
  sbits += 1022ull << 52;
  const double scale = FromBits(sbits);
  double y = scale + scale * tmp;
  if (std::fabs(y) < 1.0) {
    // Round y to the subnormal precision before scaling it down, so that it
    // is rounded once.
    const double one = y < 0.0 ? -1.0 : 1.0;
    double lo = scale - y + scale * tmp;
    const double hi = one + y;
    lo = one - hi + y + lo;
    y = (hi + lo) - one;
    if (y == 0.0) y = FromBits(sbits & 0x8000000000000000);  // the sign of zero
  }
  return 0x1p-1022 * y;
}

// sign * exp(x + xtail), |xtail| < 2^-8 / 128 and |xtail| <= |x|; signBias is
// kSignBias for a negative result, else 0.
double ExpInline(double x, double xtail, std::uint32_t signBias) {
  std::uint32_t abstop = Top12(x) & 0x7ff;
  if (abstop - Top12(0x1p-54) >= Top12(512.0) - Top12(0x1p-54)) {
    if (abstop - Top12(0x1p-54) >= 0x80000000) {
      // Tiny x (0 is a common input): no spurious underflow.
      const double one = 1.0 + x;
      return signBias ? -one : one;
    }
    if (abstop >= Top12(1024.0)) {
      // Infinities and NaNs were handled before.
      return (Bits(x) >> 63) ? Underflow(signBias) : Overflow(signBias);
    }
    abstop = 0;  // large x: the special case below
  }

  // exp(x) = 2^(k/N) exp(r), x = k ln2/N + r, r in [-ln2/2N, ln2/2N].
  const double z = kInvLn2N * x;
  double kd = z + kShift;
  const std::uint64_t ki = Bits(kd);
  kd -= kShift;
  double r = x + kd * kNegLn2HiN + kd * kNegLn2LoN;
  r += xtail;
  // 2^(k/N) ~= scale (1 + tail).
  const std::uint64_t idx = 2 * (ki % kExpTableSize);
  const std::uint64_t top = (ki + signBias) << (52 - kExpTableBits);
  const double tail = FromBits(kExpTable[idx]);
  // A valid scale only while -1023 N < k < 1024 N.
  const std::uint64_t sbits = kExpTable[idx + 1] + top;
  // exp(x) ~= scale + scale (tail + exp(r) - 1).
  const double r2 = r * r;
  const double tmp = tail + r + r2 * (kC2 + r * kC3) + r2 * r2 * (kC4 + r * kC5);
  if (abstop == 0) return SpecialCase(tmp, sbits, ki);
  const double scale = FromBits(sbits);
  return scale + scale * tmp;
}

// 0 if iy is not an integer, 1 if odd, 2 if even; iy non-zero and finite.
int CheckInt(std::uint64_t iy) {
  const int e = static_cast<int>(iy >> 52 & 0x7ff);
  if (e < 0x3ff) return 0;
  if (e > 0x3ff + 52) return 2;
  if (iy & ((1ULL << (0x3ff + 52 - e)) - 1)) return 0;
  if (iy & (1ULL << (0x3ff + 52 - e))) return 1;
  return 2;
}

// Whether i holds the bits of 0, an infinity or a NaN.
bool ZeroInfNan(std::uint64_t i) { return 2 * i - 1 >= 2 * Bits(INFINITY) - 1; }

bool IsSignaling(double x) {
  return 2 * (Bits(x) ^ 0x0008000000000000) > 2 * 0x7ff8000000000000ULL;
}

}  // namespace

double PortablePower(double x, double y) {
  std::uint32_t signBias = 0;
  std::uint64_t ix = Bits(x);
  const std::uint64_t iy = Bits(y);
  std::uint32_t topx = Top12(x);
  const std::uint32_t topy = Top12(y);
  if (topx - 0x001 >= 0x7ff - 0x001 || (topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
    // x < 0x1p-126, infinite or NaN; or |y| < 0x1p-65, |y| >= 0x1p63 or NaN.
    // Beyond |y| ~= 0x1.749p62 the result is inf or 0, below 0x1.e7b6p-65 it
    // is +-1.
    if (ZeroInfNan(iy)) {
      if (2 * iy == 0) return IsSignaling(x) ? x + y : 1.0;
      if (ix == Bits(1.0)) return IsSignaling(y) ? x + y : 1.0;
      if (2 * ix > 2 * Bits(INFINITY) || 2 * iy > 2 * Bits(INFINITY)) return x + y;
      if (2 * ix == 2 * Bits(1.0)) return 1.0;
      if ((2 * ix < 2 * Bits(1.0)) == !(iy >> 63)) return 0.0;  // |x|<1, y=inf or |x|>1, y=-inf
      return y * y;
    }
    if (ZeroInfNan(ix)) {
      double x2 = x * x;
      if ((ix >> 63) && CheckInt(iy) == 1) {
        x2 = -x2;
        signBias = 1;
      }
      if (2 * ix == 0 && (iy >> 63)) return DivideByZero(signBias);
      return (iy >> 63) ? Opaque(1 / x2) : x2;
    }
    // x and y are non-zero and finite.
    if (ix >> 63) {
      const int yint = CheckInt(iy);
      if (yint == 0) return Invalid(x);
      if (yint == 1) signBias = kSignBias;
      ix &= 0x7fffffffffffffff;
      topx &= 0x7ff;
    }
    if ((topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
      // signBias is 0 here: y is not odd.
      if (ix == Bits(1.0)) return 1.0;
      if ((topy & 0x7ff) < 0x3be) {
        // |y| < 2^-65: x^y ~= 1 + y log(x).
        return ix > Bits(1.0) ? 1.0 + y : 1.0 - y;
      }
      return (ix > Bits(1.0)) == (topy < 0x800) ? Overflow(0) : Underflow(0);
    }
    if (topx == 0) {
      // Subnormal x: normalise it so that its exponent becomes negative.
      ix = Bits(x * 0x1p52);
      ix &= 0x7fffffffffffffff;
      ix -= 52ULL << 52;
    }
  }

  double lo;
  const double hi = LogInline(ix, &lo);
  // y log(x) as ehi + elo, products split so that ehi is exact.
  const double yhi = FromBits(iy & ~0ULL << 27);
  const double ylo = y - yhi;
  const double lhi = FromBits(Bits(hi) & ~0ULL << 27);
  const double llo = hi - lhi + lo;
  const double ehi = yhi * lhi;
  const double elo = ylo * lhi + y * llo;  // |elo| < |ehi| 2^-25
  return ExpInline(ehi, elo, signBias);
}

}  // namespace kelvane
