#include "wave_header.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvane::program {
namespace {

// Chunks before the data are few and small; a header that hides it further
// on is left to FFmpeg.
constexpr std::size_t kHeaderBytes = 1 << 16;

// What a writer that cannot go back leaves in a size.
bool Unfilled(std::uint64_t size, bool wave64) {
  return size == 0 || size >= (wave64 ? std::uint64_t{1} << 62 : 0xFFFF0000u);
}

std::uint64_t Little(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// RIFF: a fourcc and a 32-bit size per chunk, padded to an even length.
// Wave64: a GUID (whose first four bytes spell the same names in lower
// case) and a 64-bit size that counts its own 24 bytes, padded to eight.
std::optional<WaveHeader> Walk(const std::uint8_t* header, std::size_t headerSize, bool wave64) {
  const std::size_t idBytes = wave64 ? 16 : 4, sizeBytes = wave64 ? 8 : 4;
  const std::size_t align = wave64 ? 8 : 2, own = wave64 ? 24 : 0;
  WaveHeader found;
  const std::uint64_t whole = Little(header + idBytes, sizeBytes);
  for (std::size_t at = wave64 ? 40 : 12; at + idBytes + sizeBytes <= headerSize;) {
    const std::uint64_t size = Little(header + at + idBytes, sizeBytes);
    if (size < own) return std::nullopt;
    if (std::memcmp(header + at, "data", 4) == 0) {
      found.dataStart = static_cast<std::int64_t>(at + idBytes + sizeBytes);
      found.dataBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(size - own, INT64_MAX / 2));
      found.sized = !Unfilled(whole, wave64) && !Unfilled(size, wave64);
      return found;
    }
    if (size > kHeaderBytes) return std::nullopt;
    at += idBytes + sizeBytes + static_cast<std::size_t>(size - own);
    at = (at + align - 1) / align * align;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WaveHeader> ParseWaveHeader(const std::uint8_t* bytes, std::size_t size) {
  if (size < 40) return std::nullopt;
  if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) return Walk(bytes, size, false);
  if (std::memcmp(bytes, "riff", 4) == 0 && std::memcmp(bytes + 24, "wave", 4) == 0) return Walk(bytes, size, true);
  return std::nullopt;
}

std::optional<WaveHeader> ReadWaveHeader(int fd) {
  std::vector<std::uint8_t> header(kHeaderBytes);
  const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  return got > 0 ? ParseWaveHeader(header.data(), static_cast<std::size_t>(got)) : std::nullopt;
}

}  // namespace kelvane::program
