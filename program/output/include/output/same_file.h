// Whether an output would be written over the input it is made from: the
// same file under another spelling, through a link, or as what standard
// input or output already is.
#pragma once

#include <string>

#include "output/output_target.h"

namespace kelvane::program {

// The path of target (as the user gave it; "standard output" for -o -) that
// is the same file as input ("-" for standard input), or "" when none is:
// a video's path, a picture's, or any frame of a pattern already there.
// Outputs that do not exist yet are never the input.
std::string OutputThatIsInput(const std::string& input, const OutputTarget& target);
std::string OutputThatIsInput(const std::string& input, const std::string& picture);

}  // namespace kelvane::program
