// The largest pictures, rates, worker counts, gains and lengths of audio the
// program accepts, checked where the command line is read and relied on by
// every stage after it.
#pragma once

namespace kelvane::program {

inline constexpr int kMaxSide = 16384;
inline constexpr int kMinFps = 1, kMaxFps = 240;
inline constexpr int kMaxJobs = 1024;
// The picture's gain in decibels, either way.
inline constexpr double kMaxGainDb = 60.0;
// Longer audio, times and durations are refused; it keeps every count of
// samples and frames far inside 64 bits.
inline constexpr double kMaxSeconds = 1000.0 * 3600.0;

}  // namespace kelvane::program
