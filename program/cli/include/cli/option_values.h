// The values of the command line's options read and checked, each throwing
// UsageError naming the option and what it takes.
#pragma once

#include <cstdint>
#include <string>

#include "cli/usage_error.h"
#include "frames/frame_clock.h"

namespace kelvane::program {

// "1280x720": each side from 1 to kMaxSide.
void ParseSize(const std::string& option, const std::string& text, int* width, int* height);
int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high);
// "30", "12.5", "29.97" (30000/1001), "30000/1001": a rate within kMinFps to
// kMaxFps, reduced, with a denominator up to kMaxRateDenominator.
FrameRate ParseFrameRate(const std::string& option, const std::string& text);
// "90", "1:30", "1:02:03.5" as samples at kSampleRate, within kMaxSeconds.
std::int64_t ParseTime(const std::string& option, const std::string& text);
// "6", "-3.5", "+12" decibels, within kMaxGainDb either way.
double ParseGain(const std::string& option, const std::string& text);

}  // namespace kelvane::program
