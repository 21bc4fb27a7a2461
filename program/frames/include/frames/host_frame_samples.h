// The samples of a HostFrame: how many, and each as the module receives it.
#pragma once

#include <cstdint>

#include "kelvane/host_interface.h"

namespace kelvane::program {

inline constexpr int kHostFrameSamples = 512;

// A sample of full scale -1..1 as a signed 8-bit value: scaled to
// -128..127, rounded and clamped; not a number counts as silence.
std::int8_t ToSample8(float value);

}  // namespace kelvane::program
