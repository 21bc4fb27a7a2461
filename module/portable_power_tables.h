// Tables and constants of PortablePower, from Arm's double-precision pow:
// a log with 128 subintervals and a degree-8 polynomial, an exp with 128
// steps of 2^(1/128) and a degree-5 polynomial.
//
// Copyright (c) 2018 Arm Ltd.  All rights reserved.
// SPDX-License-Identifier: BSD-3-Clause (full notice in module/portable_power.cpp)
#pragma once

#include <cstdint>

namespace kelvane::portable_power {

inline constexpr int kLogTableBits = 7;
inline constexpr int kLogTableSize = 1 << kLogTableBits;
inline constexpr int kExpTableBits = 7;
inline constexpr int kExpTableSize = 1 << kExpTableBits;

struct LogEntry {
  double invc, logc, logctail;
};
extern const LogEntry kLogTable[kLogTableSize];
extern const std::uint64_t kExpTable[2 * kExpTableSize];

inline constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;
inline constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
// log1p(r) - r ~= A[0] r^2 + ..., scaled to match the evaluation order.
inline constexpr double kLogPoly[7] = {
    -0x1p-1,
    0x1.555555555556p-2 * -2,
    -0x1.0000000000006p-2 * -2,
    0x1.999999959554ep-3 * 4,
    -0x1.555555529a47ap-3 * 4,
    0x1.2495b9b4845e9p-3 * -8,
    -0x1.0002b8b263fc3p-3 * -8,
};

inline constexpr double kInvLn2N = 0x1.71547652b82fep0 * kExpTableSize;
inline constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;
inline constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47;
inline constexpr double kShift = 0x1.8p52;  // rounds to an integer by addition
// exp(r) - 1 - r ~= C2 r^2 + C3 r^3 + C4 r^4 + C5 r^5.
inline constexpr double kC2 = 0x1.ffffffffffdbdp-2;
inline constexpr double kC3 = 0x1.555555555543cp-3;
inline constexpr double kC4 = 0x1.55555cf172b91p-5;
inline constexpr double kC5 = 0x1.1111167a4d017p-7;

}  // namespace kelvane::portable_power
