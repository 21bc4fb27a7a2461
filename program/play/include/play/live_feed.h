// What the live loop shows: a feed of sound, which says what to draw and
// when, and does the actions of its own (pausing, seeking). The window, the
// keys, the pace, the picture's level and the drawing are the loop's alone.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "audio/sample_source.h"
#include "play/live_gain.h"

namespace kelvane::program {

// What a key or the mouse asks for: the feed's own first, up to
// kMute, then the loop's.
enum class LiveAction {
  kPause,           // pause and resume
  kSeekBack,        // a little back
  kSeekForward,     // a little forward
  kSeekFarBack,     // a lot back
  kSeekFarForward,  // a lot forward
  kSeekStart,       // back to the start
  kNext,            // the next file
  kPrevious,        // the file before
  kVolumeUp,        // the sound louder, not the picture
  kVolumeDown,
  kMute,            // the sound off and on
  kGainUp,          // the picture's level a decibel up
  kGainDown,
  kAutoGain,        // the level from the loudness, on and off
  kInfo,            // what is shown, where and how long, for a moment
  kHelp,            // the keys, on and off
  kScreenshot,      // the module's picture as a PNG in the current folder
  kFullScreen,      // full screen on and off
  kLeave,           // leave full screen; in a window, quit
  kQuit,
};

// Whether the feed does the action, rather than the loop.
inline bool FeedsAction(LiveAction action) { return action <= LiveAction::kMute; }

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
  // What the overlay names as shown: a file, a device.
  virtual std::string Heading() const = 0;
  // The length of what is shown, in samples, or kUnknownLength.
  virtual std::int64_t Length() const = 0;
  // Whether it plays files, with their keys (seeking, files, volume).
  virtual bool playsFiles() const { return false; }
  // A word for what is shown, to name screenshots by ("song", "listen").
  virtual std::string ShotStem() const = 0;
  // Changes each time sound() is another sound: the loop then reads the
  // new one from its firstMoment().
  virtual int soundChanges() const { return 0; }
  // A line for the status line since the last call, or "": what changed
  // by itself or by an action (another file, the volume).
  virtual std::string TakeNews() { return ""; }

  // The sound starts: once, before the window opens, so that it is heard
  // while the window opens and the first picture follows it from wherever
  // it is by then. Sound queued or captured on the way is handed to gain.
  virtual void Start(LiveGain& gain) = 0;
  // The moment now, as a key sees it.
  virtual std::int64_t Moment() const = 0;
  // Waits, up to `until` in SdlSeconds(), for sound newer than the last
  // turn's where the feed's pictures follow sound as it comes.
  virtual void AwaitFresh(double until) { (void)until; }
  // When, in SdlSeconds(), the feed wants its next turn at the latest,
  // seen at `now`, whatever the pace of the pictures.
  virtual double TurnDue(double now) const {
    (void)now;
    return std::numeric_limits<double>::infinity();
  }
  // A turn of the loop, before its picture: moves the sound on, handing
  // whatever sound comes to gain, and says the moment to draw, or nothing
  // once the feed has ended.
  virtual std::optional<std::int64_t> Turn(LiveGain& gain) = 0;
  // One of the feed's actions (FeedsAction), asked for at moment `at`.
  virtual void Act(LiveAction action, std::int64_t at) = 0;
  // The picture of `moment` is on the screen.
  virtual void Shown(std::int64_t moment) = 0;
  // What the feed adds to the report in the title (KELVANE_PLAY_REPORT).
  virtual std::string Report() const = 0;
};

}  // namespace kelvane::program
