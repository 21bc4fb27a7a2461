// What the live loop shows: a feed of sound, which says what to draw and
// when, and does the actions of its own (pausing, seeking). The window, the
// keys, the pace, the picture's level and the drawing are the loop's alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/sample_source.h"
#include "play/live_gain.h"

namespace kelvane::program {

// What a key asks for: the first few of the feed, the rest of the loop.
enum class LiveAction {
  kPause,           // pause and resume
  kSeekBack,        // a little back
  kSeekForward,     // a little forward
  kSeekFarBack,     // a lot back
  kSeekFarForward,  // a lot forward
  kSeekStart,       // back to the start
  kFullScreen,      // full screen on and off
  kLeave,           // leave full screen; in a window, quit
  kQuit,
};

class LiveFeed {
 public:
  virtual ~LiveFeed() = default;

  // The sound whose pictures are drawn, and the moment the first picture
  // is near, where the loop begins to read it. A moment is a sample: its
  // picture holds the 512 samples before it.
  virtual const SampleSource& sound() const = 0;
  virtual std::int64_t firstMoment() const = 0;
  // The window's title.
  virtual std::string Title() const = 0;

  // The sound starts: once, when the window is open.
  virtual void Start() = 0;
  // The moment now, as a key sees it.
  virtual std::int64_t Moment() const = 0;
  // A turn of the loop, before its picture: moves the sound on, handing
  // whatever sound comes to gain, and says the moment to draw, or nothing
  // once the feed has ended.
  virtual std::optional<std::int64_t> Turn(LiveGain& gain) = 0;
  // One of the feed's actions, asked for at moment `at`.
  virtual void Act(LiveAction action, std::int64_t at) = 0;
  // The picture of `moment` is on the screen.
  virtual void Shown(std::int64_t moment) = 0;
  // What the feed adds to the report in the title (KELVANE_PLAY_REPORT).
  virtual std::string Report() const = 0;
};

}  // namespace kelvane::program
