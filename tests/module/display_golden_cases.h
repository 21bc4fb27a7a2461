// The frames whose pictures the suite pins: loud and musical signals at a few
// sizes, with padded and bottom-up rows, and a 64-bit FNV-1a hash of each
// picture. Shared by the golden test and the tool that rewrites the table.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "module/module.h"  // HostFrame
#include "support/guarded_surface.h"

namespace kelvane::goldens {

struct GoldenCase {
  std::string signal;
  std::int32_t width, height, pitch;  // a negative pitch lays the rows bottom-up
  std::string Name() const;  // e.g. "chord_97x53_pitch128"
};

// gtest shows a case by its name.
inline void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.Name(); }

// Every signal at four sizes, three more shapes, then a few frames again
// with padded and bottom-up rows.
std::vector<GoldenCase> GoldenCases();

// The frame of a signal: "noise", "clipped_square", "tones" or "chord".
HostFrame GoldenSignal(const std::string& signal);

// What ModuleRender draws for the case, on a buffer that held other words.
testing::GuardedSurface RenderGolden(const GoldenCase& c);

// FNV-1a over the words of the picture, row 0 first, each word's bytes from
// the lowest; the top byte takes part.
std::uint64_t PictureHash(const testing::GuardedSurface& picture);

// The picture's words, row 0 first, width words a row.
std::vector<std::uint32_t> PictureWords(const testing::GuardedSurface& picture);

struct PinnedHash {
  const char* name;
  std::uint64_t hash;
};
// The table in display_golden_hashes.inc.
const std::vector<PinnedHash>& PinnedHashes();

}  // namespace kelvane::goldens
