// The one rate of every sample in the program, and the longest stretch of
// audio it takes.
#pragma once

namespace kelvane::program {

// Every source is served at this rate, so music looks the same whatever the
// rate of its file.
inline constexpr int kSampleRate = 44100;

// Longer audio, times and durations are refused; it keeps every count of
// samples and frames far inside 64 bits.
inline constexpr double kMaxSeconds = 1000.0 * 3600.0;

}  // namespace kelvane::program
