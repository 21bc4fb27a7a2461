// Times for messages.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::program {

// A count of samples at kSampleRate as minutes and seconds to a tenth,
// "1:02.5", with hours in front from an hour on, "1:00:00.0".
std::string FormatTime(std::int64_t samples);

}  // namespace kelvane::program
