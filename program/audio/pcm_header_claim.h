// What a WAV or Wave64 header claims its data chunk holds, read from the
// file itself: FFmpeg takes a claim past the end of the file for a guess
// and gives the length the file holds, so a cut file would play short as
// if whole.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvane::program {

// The bytes the data chunk claims, from the header of the regular file
// open on fd (read without moving its offset); nullopt where the file is
// neither or its data chunk is not found near the start.
std::optional<std::int64_t> ClaimedDataBytes(int fd);

}  // namespace kelvane::program
