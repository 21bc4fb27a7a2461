// Where messages for the user go. Libraries print chatter of their own on
// standard error (the MP3 decoder on damaged input, sound drivers); once
// QuietLibraries has run, that goes to /dev/null and only this program's
// own lines reach the user, so a failure reads as one line.
#pragma once

#include <cstdio>

namespace kelvane::program {

void QuietLibraries();
// The standard error the program was started with.
std::FILE* UserMessages();

}  // namespace kelvane::program
