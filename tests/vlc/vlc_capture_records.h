// The records kelvanecapture (capture_plugin.cpp) writes and the tests read:
// a header, then a picture's words (width x height, rows packed) or a
// block's float samples (count x channels, interleaved); a picture's size,
// a flush and a pause have none.
#pragma once

#include <cstdint>

namespace kelvane::testing {

struct CaptureRecord {
  enum Kind : std::int32_t { kPicture = 1, kSound = 2, kFlush = 3, kPause = 4, kPictureSize = 5 };
  std::int32_t kind;
  std::int32_t width;   // a picture's width; a block's samples
  std::int32_t height;  // a picture's height; a block's channels
  std::int32_t reserved;
  std::int64_t date;    // a picture's display date; the date a block's first sample is heard; a pause's start
  std::int64_t shown;   // VLC's clock when the record was written; a pause's end
};

static_assert(sizeof(CaptureRecord) == 32);

}  // namespace kelvane::testing
