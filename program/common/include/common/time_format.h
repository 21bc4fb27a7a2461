// Times for messages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kelvane::program {

// A count of samples at kSampleRate as minutes and seconds to a tenth (or to
// `decimals` places), "1:02.5", with hours in front from an hour on,
// "1:00:00.0".
std::string FormatTime(std::int64_t samples, int decimals = 1);

// Two times for one message, to a tenth where that tells them apart, else
// with as many more decimals as it takes.
std::pair<std::string, std::string> FormatTimesApart(std::int64_t a, std::int64_t b);

// The complaint that the time an option gives lies at or past the end of
// source, which lasts `length` samples: "--start 1:13.12 is past the end of
// song.flac, which lasts 1:13.08".
std::string PastTheEnd(const std::string& option, std::int64_t at, const std::string& source, std::int64_t length);

}  // namespace kelvane::program
