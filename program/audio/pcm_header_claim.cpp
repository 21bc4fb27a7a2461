#include "pcm_header_claim.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace kelvane::program {
namespace {

// Chunks before the data are few and small; a header that hides it further
// on is left to FFmpeg.
constexpr std::size_t kHeaderBytes = 1 << 16;

std::uint64_t Little(const std::uint8_t* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// RIFF: a fourcc and a 32-bit size per chunk, padded to an even length.
// Wave64: a GUID (whose first four bytes spell the same names in lower
// case) and a 64-bit size that counts its own 24 bytes, padded to eight.
std::optional<std::int64_t> Walk(const std::vector<std::uint8_t>& header, bool wave64) {
  const std::size_t idBytes = wave64 ? 16 : 4, sizeBytes = wave64 ? 8 : 4;
  const std::size_t align = wave64 ? 8 : 2, own = wave64 ? 24 : 0;
  for (std::size_t at = wave64 ? 40 : 12; at + idBytes + sizeBytes <= header.size();) {
    const std::uint64_t size = Little(header.data() + at + idBytes, static_cast<int>(sizeBytes));
    const bool data = std::memcmp(header.data() + at, "data", 4) == 0;
    if (data) return size >= own ? std::optional<std::int64_t>(static_cast<std::int64_t>(size - own)) : std::nullopt;
    if (size < own || size > kHeaderBytes) return std::nullopt;
    at += idBytes + sizeBytes + static_cast<std::size_t>(size - own);
    at = (at + align - 1) / align * align;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> ClaimedDataBytes(int fd) {
  std::vector<std::uint8_t> header(kHeaderBytes);
  const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  if (got < 40) return std::nullopt;
  header.resize(static_cast<std::size_t>(got));
  if (std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0)
    return Walk(header, false);
  if (std::memcmp(header.data(), "riff", 4) == 0 && std::memcmp(header.data() + 24, "wave", 4) == 0)
    return Walk(header, true);
  return std::nullopt;
}

}  // namespace kelvane::program
