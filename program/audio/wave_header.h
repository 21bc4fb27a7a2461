// What a WAV or Wave64 header says of the file, read from the file itself:
// FFmpeg takes a data chunk's claim past the end of the file for a guess
// and gives the length the file holds (so a cut file would play short as
// if whole), and walks whatever follows the audio chunk by chunk (so a long
// end of zeros, millions of empty chunks, would hold the opening).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvane::program {

struct WaveHeader {
  std::int64_t dataStart = 0;  // the byte where the samples begin
  std::int64_t dataBytes = 0;  // what the data chunk claims
  // Whether both sizes were filled in: a writer to a pipe, which cannot go
  // back, leaves 0 or all ones, and the samples run to the end of the file.
  bool sized = false;
};

// The header at the start of bytes; nullopt where they are neither or hold
// no data chunk.
std::optional<WaveHeader> ParseWaveHeader(const std::uint8_t* bytes, std::size_t size);
// The header of the regular file open on fd, read without moving its
// offset.
std::optional<WaveHeader> ReadWaveHeader(int fd);

}  // namespace kelvane::program
