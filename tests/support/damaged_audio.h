// Damaged audio files made from whole ones, reproducibly: each case number
// gives the same damage on every machine (the tests' own generator, not the
// standard library's distributions, whose results differ between versions).
// The damage aims where decoders trust the file: header bytes, the fields
// that give sizes, channel counts and rates, and the file's length.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/seeded_random.h"

namespace kelvane::testing {

using Bytes = std::vector<unsigned char>;

// A field of a known format: where it is relative to a marker, how wide.
struct Field {
  const char* name;
  std::string marker;  // bytes found in the file; the field is at its first occurrence + offset
  std::size_t offset, width;
  bool bigEndian;
};

// The fields each kind of seed file holds, for the formats the seeds are in.
inline std::vector<Field> FieldsOf(const std::string& kind) {
  using namespace std::string_literals;
  if (kind == "wav" || kind == "wav8" || kind == "wavfloat")
    return {{"riff size", "RIFF", 4, 4, false},       {"format tag", "fmt ", 8, 2, false},
            {"channels", "fmt ", 10, 2, false},       {"rate", "fmt ", 12, 4, false},
            {"byte rate", "fmt ", 16, 4, false},      {"block align", "fmt ", 20, 2, false},
            {"bits", "fmt ", 22, 2, false},           {"fmt size", "fmt ", 4, 4, false},
            {"data size", "data", 4, 4, false}};
  if (kind == "flac")
    return {{"block sizes", "fLaC", 8, 4, true},   {"frame sizes", "fLaC", 12, 6, true},
            {"rate", "fLaC", 18, 3, true},         {"channels and bits", "fLaC", 20, 2, true},
            {"total samples", "fLaC", 21, 5, true}, {"metadata length", "fLaC", 5, 3, true}};
  if (kind == "ogg")
    return {{"channels", "\x01vorbis", 11, 1, false}, {"rate", "\x01vorbis", 12, 4, false},
            {"bitrates", "\x01vorbis", 16, 12, false}, {"block sizes", "\x01vorbis", 28, 1, false},
            {"codebooks", "\x05vorbis", 7, 1, false},  {"setup", "\x05vorbis", 8, 16, false},
            {"granule", "OggS", 6, 8, false}};
  if (kind == "opus")
    return {{"channels", "OpusHead", 9, 1, false}, {"pre-skip", "OpusHead", 10, 2, false},
            {"rate", "OpusHead", 12, 4, false},    {"gain", "OpusHead", 16, 2, false},
            {"mapping", "OpusHead", 18, 1, false}, {"granule", "OggS", 6, 8, false}};
  if (kind == "mp3")
    return {{"frame header", "\xff\xfb"s, 0, 4, true}, {"rate and mode", "\xff\xfb"s, 2, 2, true},
            {"id3 size", "ID3", 6, 4, true},           {"info frames", "Info", 8, 4, true},
            {"info bytes", "Info", 12, 4, true}};
  if (kind == "m4a" || kind == "video")
    return {{"channels", "mp4a", 20, 2, true},     {"sample size", "mp4a", 22, 2, true},
            {"rate", "mp4a", 28, 4, true},         {"time scale", "mdhd", 16, 4, true},
            {"duration", "mdhd", 20, 4, true},     {"sample count", "stsz", 12, 4, true},
            {"chunk count", "stco", 8, 4, true},   {"chunk offset", "stco", 12, 4, true},
            {"run count", "stts", 8, 4, true},     {"run", "stts", 12, 8, true},
            {"config", "esds", 30, 4, true},       {"mdat size", "mdat", -4ul, 4, true},
            {"moov size", "moov", -4ul, 4, true}};
  if (kind == "wavpack")
    return {{"block size", "wvpk", 4, 4, false},    {"version", "wvpk", 8, 2, false},
            {"total samples", "wvpk", 12, 4, false}, {"block index", "wvpk", 16, 4, false},
            {"block samples", "wvpk", 20, 4, false}, {"flags", "wvpk", 24, 4, false}};
  return {};
}

// Values that sizes and counts are most often wrong with.
inline std::uint64_t TellingValue(Seeded& random, std::size_t width) {
  static constexpr std::array<std::uint64_t, 14> kValues{0, 1, 2, 3, 7, 8, 255, 256, 65535, 0x7fffffff,
                                                         0x80000000, 0xffffffff, 0x7fffffffffffffff, ~0ull};
  const std::uint64_t value = random.OneIn(4) ? random.Bits() : kValues[random.Below(kValues.size())];
  return width >= 8 ? value : value & ((1ull << (8 * width)) - 1);
}

inline void Store(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value, bool bigEndian) {
  for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
    const std::size_t shift = 8 * (bigEndian ? (width - 1 - i) % 8 : i % 8);
    bytes[at + i] = static_cast<unsigned char>(value >> shift);
  }
}

// Makes every Ogg page's checksum right again, so damage inside a page gets
// past the container to the decoder. Pages are walked from the start; the
// walk stops where they no longer follow one another.
inline void RepairOggChecksums(Bytes& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::size_t at = 0;
  while (at + 27 <= bytes.size() && std::equal(bytes.begin() + at, bytes.begin() + at + 4, "OggS")) {
    const std::size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return;
    std::size_t length = 27 + segments;
    for (std::size_t s = 0; s < segments; ++s) length += bytes[at + 27 + s];
    if (at + length > bytes.size()) return;
    std::fill_n(bytes.begin() + at + 22, 4, 0);
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[at + i]) & 0xff];
    Store(bytes, at + 22, 4, crc, false);
    at += length;
  }
}

struct Damage {
  Bytes bytes;
  std::string said;  // what was done, for a failure's message
};

// The damage of case number `number` to the seed of `kind`.
inline Damage Damaged(const Bytes& seed, const std::string& kind, std::uint64_t number) {
  Seeded random(number);
  Damage damage{seed, ""};
  Bytes& bytes = damage.bytes;
  char said[160];
  const auto randomBytes = [&](std::size_t from, std::size_t span, std::size_t count) {
    for (std::size_t i = 0; i < count && span > 0; ++i)
      bytes[from + random.Below(span)] = static_cast<unsigned char>(random.Word());
  };
  switch (random.Below(8)) {
    case 0: {  // header bytes
      const std::size_t count = 1 + random.Below(4);
      randomBytes(0, std::min<std::size_t>(bytes.size(), 512), count);
      std::snprintf(said, sizeof said, "%zu header bytes changed", count);
      break;
    }
    case 1: {  // bytes anywhere
      const std::size_t count = 1 + random.Below(32);
      randomBytes(0, bytes.size(), count);
      std::snprintf(said, sizeof said, "%zu bytes changed", count);
      break;
    }
    case 2:
    case 3: {  // a field that gives a size, a channel count or a rate
      const std::vector<Field> fields = FieldsOf(kind);
      const Field& field = fields[random.Below(fields.size())];
      const auto found = std::search(bytes.begin(), bytes.end(), field.marker.begin(), field.marker.end());
      const std::size_t at = static_cast<std::size_t>(found - bytes.begin()) + field.offset;
      const std::uint64_t value = TellingValue(random, field.width);
      if (found != bytes.end() && at < bytes.size()) Store(bytes, at, field.width, value, field.bigEndian);
      std::snprintf(said, sizeof said, "%s set to %#llx%s", field.name, static_cast<unsigned long long>(value),
                    found == bytes.end() ? " (not found: unchanged)" : "");
      break;
    }
    case 4: {  // a size word anywhere near the start, either byte order
      const std::size_t at = random.Below(std::min<std::size_t>(bytes.size(), 4096));
      const std::uint64_t value = TellingValue(random, 4);
      const bool big = random.OneIn(2);
      Store(bytes, at, 4, value, big);
      std::snprintf(said, sizeof said, "word at %zu set to %#llx %s", at, static_cast<unsigned long long>(value),
                    big ? "big-endian" : "little-endian");
      break;
    }
    case 5: {  // cut short, often inside the headers
      const std::size_t length = random.OneIn(3) ? random.Below(std::min<std::size_t>(bytes.size(), 600))
                                                 : random.Below(bytes.size());
      bytes.resize(length);
      std::snprintf(said, sizeof said, "cut to %zu bytes", length);
      break;
    }
    case 6: {  // extended: zeros, noise, the file again, or its start again
      const std::size_t how = random.Below(4), size = bytes.size();
      const std::size_t extra = 1 + random.Below(65536);
      if (how == 0) bytes.resize(size + extra, 0);
      if (how == 1)
        for (std::size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<unsigned char>(random.Word()));
      if (how == 2) bytes.insert(bytes.end(), seed.begin(), seed.end());
      if (how == 3) bytes.insert(bytes.end(), seed.begin(), seed.begin() + std::min(size, extra));
      static constexpr const char* kHow[] = {"zeros", "noise", "the whole file", "its start"};
      std::snprintf(said, sizeof said, "extended by %s", kHow[how]);
      break;
    }
    default: {  // a stretch copied over another, then cut
      const std::size_t length = 1 + random.Below(std::max<std::size_t>(1, bytes.size() / 4));
      const std::size_t from = random.Below(bytes.size()), to = random.Below(bytes.size());
      for (std::size_t i = 0; i < length && from + i < seed.size() && to + i < bytes.size(); ++i)
        bytes[to + i] = seed[from + i];
      const std::size_t cut = bytes.size() / 2 + random.Below(bytes.size() / 2 + 1);
      bytes.resize(cut);
      std::snprintf(said, sizeof said, "%zu bytes from %zu copied to %zu, cut to %zu", length, from, to, cut);
      break;
    }
  }
  damage.said = said;
  // Half the Ogg cases get past the page checksums to the decoder.
  if ((kind == "ogg" || kind == "opus") && random.OneIn(2)) {
    RepairOggChecksums(bytes);
    damage.said += ", checksums made right";
  }
  // Half the float WAV cases hold samples that are not numbers, infinite or
  // far beyond any sound.
  if (kind == "wavfloat" && random.OneIn(2)) {
    static constexpr std::array<std::uint32_t, 5> kWords{0x7fc00000, 0xffc00001, 0x7f800000, 0xff800000, 0x7149f2ca};
    const std::string data = "data";
    const auto found = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
    const std::size_t from = found == bytes.end() ? 44 : static_cast<std::size_t>(found - bytes.begin()) + 8;
    const std::size_t count = 1 + random.Below(8);
    for (std::size_t i = 0; i < count && from + 4 <= bytes.size(); ++i) {
      const std::size_t at = from + 4 * random.Below((bytes.size() - from) / 4);
      Store(bytes, at, 4, kWords[random.Below(kWords.size())], false);
    }
    std::snprintf(said, sizeof said, ", %zu samples not numbers, infinite or huge", count);
    damage.said += said;
  }
  return damage;
}

}  // namespace kelvane::testing
