// Moves and links of files within a folder that never replace what is at
// their target, and the test of two names for one file.
#pragma once

#include <string>

namespace kelvane::program {

// Moves from onto to unless to already names something; false with errno
// set otherwise (EEXIST where the name is taken).
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

// Whether both paths name the same file, links not followed.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kelvane::program
