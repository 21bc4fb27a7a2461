// How a command's summary names what it wrote.
#pragma once

#include <cstdint>
#include <string>

#include "output/output_target.h"

namespace kelvane::program {

// The video's path, or the first and last pictures of `frames` frames.
std::string WrittenName(const OutputTarget& output, std::int64_t frames);

}  // namespace kelvane::program
