#include "play/live_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/sdl_sound.h"
#include "common/interrupt.h"
#include "frames/frame_feeder.h"
#include "live_keys.h"
#include "play/live_gain.h"
#include "play/play_window.h"

namespace kelvane::program {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;  // pacing where presenting does not wait for the display

// The 64-bit FNV-1a hash of the picture's colours, each word's three low
// bytes from the lowest, in 16 hex digits: for a test to tell which picture
// is shown without reading the screen.
std::string PictureDigest(const std::vector<std::uint32_t>& pixels) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::uint32_t pixel : pixels)
    for (int shift = 0; shift < 24; shift += 8) hash = (hash ^ ((pixel >> shift) & 0xFF)) * 0x100000001b3ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

class LiveLoop {
 public:
  LiveLoop(const ModuleInfo& module, LiveFeed& feed, const LiveSettings& settings)
      : module_(module),
        feed_(feed),
        title_(feed.Title()),
        window_(title_, settings.width, settings.height, settings.fullscreen),
        gain_(settings.level),
        feeder_(feed.sound(), feed.firstMoment()),
        hostFrame_(std::make_unique<HostFrame>()),
        report_(std::getenv("KELVANE_PLAY_REPORT") != nullptr) {}

  void Run() {
    feed_.Start();
    double nextFrame = SdlSeconds();
    while (!quit_) {
      ThrowIfInterrupted();
      HandleEvents();
      const std::optional<std::int64_t> moment = feed_.Turn(gain_);
      if (!moment) break;
      // A minimised window draws nothing, and nothing would pace the loop.
      if (!Draw(*moment) || !window_.synced()) {
        nextFrame = std::max(nextFrame + kFrameSeconds, SdlSeconds() - kFrameSeconds);
        const double wait = nextFrame - SdlSeconds();
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
      }
    }
  }

 private:
  void HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit_ = true;
      if (event.type == SDL_KEYDOWN) OnKey(event.key);
    }
  }

  void OnKey(const SDL_KeyboardEvent& key) {
    const std::int64_t at = feed_.Moment();
    ++keys_;
    keyAt_ = at;
    const std::optional<LiveAction> action = KeyAction(key.keysym.sym, key.repeat != 0);
    if (!action) return;
    switch (*action) {
      case LiveAction::kFullScreen: window_.ToggleFullscreen(); break;
      case LiveAction::kLeave:
        if (window_.fullscreen())
          window_.ToggleFullscreen();
        else
          quit_ = true;
        break;
      case LiveAction::kQuit: quit_ = true; break;
      default:
        feed_.Act(*action, at);
        if (feed_.Title() != title_) {
          title_ = feed_.Title();
          window_.SetTitle(title_);
        }
        break;
    }
  }

  // The module's picture of the 512 samples before `moment`, at the
  // window's size; whether one was shown.
  bool Draw(std::int64_t moment) {
    int width = 0, height = 0;
    window_.PictureSize(&width, &height);
    if (width <= 0 || height <= 0) return false;  // minimised
    pixels_.resize(static_cast<std::size_t>(width) * height);
    feeder_.SetGain(gain_.Factor(SdlSeconds()));
    feeder_.Fill(moment, hostFrame_.get());
    module_.render(pixels_.data(), width, height, width, hostFrame_.get());
    window_.Show(pixels_.data(), width, height);
    feed_.Shown(moment);
    // Set after the picture, on the same display connection: whoever reads
    // this title will find this picture, or a later one, on the screen.
    if (report_)
      window_.SetTitle(title_ + " | frame " + std::to_string(++pictures_) + " sample " + std::to_string(moment) +
                       " size " + std::to_string(width) + "x" + std::to_string(height) + " keys " +
                       std::to_string(keys_) + " at " + std::to_string(keyAt_) + feed_.Report() + " picture " +
                       PictureDigest(pixels_));
    return true;
  }

  const ModuleInfo& module_;
  LiveFeed& feed_;
  std::string title_;
  PlayWindow window_;
  LiveGain gain_;
  FrameFeeder feeder_;
  std::unique_ptr<HostFrame> hostFrame_;
  std::vector<std::uint32_t> pixels_;
  bool quit_ = false;
  // KELVANE_PLAY_REPORT set: each picture's title also tells how many
  // pictures came so far, the moment shown, the picture's size, how many
  // keys came and the moment of the last one, the feed's own state and the
  // picture's digest, so that a test can wait for a state instead of a time.
  bool report_;
  std::int64_t pictures_ = 0, keys_ = 0, keyAt_ = 0;
};

}  // namespace

void RunLiveLoop(const ModuleInfo& module, LiveFeed& feed, const LiveSettings& settings) {
  LiveLoop loop(module, feed, settings);
  loop.Run();
}

}  // namespace kelvane::program
