#include "play/live_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sdl_sound.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/interrupt.h"
#include "frames/frame_feeder.h"
#include "image/png_writer.h"
#include "play/live_gain.h"
#include "play/live_keys.h"
#include "play/live_overlay.h"
#include "play/play_window.h"

namespace kelvane::program {
namespace {

constexpr double kGainStepDb = 1.0;
// The pointer's moves reported while a window settles are the window's.
constexpr double kWindowSettles = 0.25;

// "song-1m02.345s.png": what and where, in the current folder; "-2" and on
// where such a file already is.
std::string ShotName(const std::string& stem, std::int64_t moment) {
  const double seconds = static_cast<double>(std::max<std::int64_t>(moment, 0)) / kSampleRate;
  const auto minutes = static_cast<long long>(seconds / 60.0);
  char when[64];
  std::snprintf(when, sizeof when, "%lldm%06.3fs", minutes, seconds - 60.0 * static_cast<double>(minutes));
  const std::string base = stem + "-" + when;
  std::string name = base + ".png";
  std::error_code error;
  for (int n = 2; std::filesystem::exists(name, error); ++n) name = base + "-" + std::to_string(n) + ".png";
  return name;
}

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
        gain_(settings.level),
        overlay_(feed.playsFiles()),
        feeder_(std::make_unique<FrameFeeder>(feed.sound(), feed.firstMoment())),
        soundChanges_(feed.soundChanges()),
        hostFrame_(std::make_unique<HostFrame>()),
        report_(std::getenv("KELVANE_PLAY_REPORT") != nullptr) {
    if (const char* log = std::getenv("KELVANE_PLAY_REPORT_FILE"); report_ && log != nullptr && *log != '\0') {
      log_.reset(std::fopen(log, "w"));
      if (log_ == nullptr) throw Error(std::string("cannot write ") + log + ": " + std::strerror(errno));
    }
    // The sound is not kept waiting for the window, whose opening can take
    // a tenth of a second and more.
    feed_.Start(gain_);
    window_.emplace(title_, settings.width, settings.height, settings.fullscreen);
    period_ = 1.0 / (settings.fps > 0.0 ? settings.fps : window_->refreshRate());
  }

  void Run() {
    double nextFrame = SdlSeconds();
    while (true) {
      // The pace is the loop's own: a display that does not wait for its
      // refresh, or says it does and does not, costs no more than one that
      // does. The feed may want its turn sooner, for what must not wait for
      // the next picture.
      const double now = SdlSeconds(), turn = std::min(nextFrame, feed_.TurnDue(now));
      if (turn > now) SDL_Delay(static_cast<Uint32>(std::ceil((turn - now) * 1000.0)));
      if (SdlSeconds() >= nextFrame) nextFrame = std::max(nextFrame + period_, SdlSeconds() - period_);
      ThrowIfInterrupted();
      HandleEvents();
      if (quit_ || StopAsked()) break;
      // Live sound is drawn as soon as a block of it comes, so that the
      // picture is as new as it can be when it shows.
      feed_.AwaitFresh(SdlSeconds() + period_);
      const std::optional<std::int64_t> moment = feed_.Turn(gain_);
      Follow();
      if (!moment) break;
      Draw(*moment);
    }
  }

 private:
  void HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_KEYDOWN:
          if (const auto action = KeyAction(event.key.keysym.sym, event.key.repeat != 0)) Do(*action);
          else Count();
          break;
        case SDL_MOUSEMOTION: MouseMoved(); break;
        case SDL_WINDOWEVENT: windowChanged_ = SdlSeconds(); break;
        case SDL_MOUSEBUTTONDOWN:
          if (event.button.button != SDL_BUTTON_LEFT) break;
          // Each click toggles the pause, so the second of a double click
          // undoes the first's as it goes full screen.
          Do(LiveAction::kPause);
          if (event.button.clicks % 2 == 0) Do(LiveAction::kFullScreen);
          break;
        case SDL_MOUSEWHEEL:
          if (event.wheel.y != 0) Do(event.wheel.y > 0 ? LiveAction::kSeekForward : LiveAction::kSeekBack);
          break;
        default: break;
      }
    }
  }

  // The overlay shows when the pointer moves, not when the window does
  // under it, as it does when it opens, goes full screen or is resized.
  void MouseMoved() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const bool settled = SdlSeconds() - windowChanged_ > kWindowSettles;
    if (pointerSeen_ && settled && (x != pointerX_ || y != pointerY_)) overlay_.ShowInfo(SdlSeconds());
    pointerSeen_ = true;
    pointerX_ = x;
    pointerY_ = y;
  }

  // A key or click handled: the report counts them and the moment of the last.
  std::int64_t Count() {
    keyAt_ = feed_.Moment();
    ++keys_;
    return keyAt_;
  }

  void Do(LiveAction action) {
    const std::int64_t at = Count();
    const double now = SdlSeconds();
    switch (action) {
      case LiveAction::kGainUp: Gain(kGainStepDb, now); break;
      case LiveAction::kGainDown: Gain(-kGainStepDb, now); break;
      case LiveAction::kAutoGain:
        gain_.ToggleAutomatic();
        overlay_.Say(gain_.automatic() ? "level from the loudness: on" : "level from the loudness: off, " +
                                                                              DecibelText(gain_.decibels()),
                     now);
        break;
      case LiveAction::kInfo: overlay_.ShowInfo(now); break;
      case LiveAction::kHelp: overlay_.ToggleHelp(); break;
      case LiveAction::kScreenshot: Screenshot(now); break;
      case LiveAction::kFullScreen: window_->ToggleFullscreen(); break;
      case LiveAction::kLeave:
        if (window_->fullscreen())
          window_->ToggleFullscreen();
        else
          quit_ = true;
        break;
      case LiveAction::kQuit: quit_ = true; break;
      default:
        if (FeedsAction(action)) {
          feed_.Act(action, at);
          Follow();
        }
        break;
    }
  }

  void Gain(double decibels, double now) {
    gain_.Step(decibels);
    overlay_.Say("level " + DecibelText(gain_.decibels()), now);
  }

  // What the feed changed: another sound to read, its news, its title.
  void Follow() {
    if (feed_.soundChanges() != soundChanges_) {
      soundChanges_ = feed_.soundChanges();
      feeder_ = std::make_unique<FrameFeeder>(feed_.sound(), feed_.firstMoment());
    }
    const std::string news = feed_.TakeNews();
    if (!news.empty()) overlay_.Say(news, SdlSeconds());
    if (feed_.Title() != title_) {
      title_ = feed_.Title();
      window_->SetTitle(title_);
    }
  }

  // The module's picture last shown, as snapshot writes it, whole or not at all.
  void Screenshot(double now) {
    if (shownWidth_ <= 0) return;
    const std::string name = ShotName(feed_.ShotStem(), shownMoment_);
    const std::string part = "." + name + ".part";
    std::string error;
    std::error_code ignored;
    if (!WritePng(part, pixels_.data(), shownWidth_, shownHeight_, shownWidth_, &error) ||
        (std::filesystem::rename(part, name, ignored), ignored)) {
      std::filesystem::remove(part, ignored);
      overlay_.Say("no screenshot: " + (error.empty() ? ignored.message() : error), now);
      std::fprintf(UserMessages(), "kelvane: cannot write the screenshot %s: %s\n", name.c_str(),
                   (error.empty() ? ignored.message() : error).c_str());
      return;
    }
    shots_ = name;
    shotMoment_ = shownMoment_;
    shotGainDb_ = shownGainDb_;
    overlay_.Say("screenshot " + name, now);
  }

  // The module's picture of the 512 samples before `moment`, at the
  // window's size, and the overlay over it; whether one was shown.
  bool Draw(std::int64_t moment) {
    int width = 0, height = 0;
    window_->PictureSize(&width, &height);
    if (width <= 0 || height <= 0) return false;  // minimised
    pixels_.resize(static_cast<std::size_t>(width) * height);
    const double now = SdlSeconds();
    feeder_->SetGain(gain_.Factor(now));
    feeder_->Fill(moment, hostFrame_.get());
    module_.render(pixels_.data(), width, height, width, hostFrame_.get());
    shownWidth_ = width;
    shownHeight_ = height;
    shownMoment_ = moment;
    shownGainDb_ = gain_.decibels();
    window_->Show(pixels_.data(), width, height,
                 overlay_.Compose(now, feed_, moment, gain_.decibels(), gain_.automatic()));
    feed_.Shown(moment);
    // Set after the picture, on the same display connection: whoever reads
    // this title will find this picture, or a later one, on the screen.
    if (report_) Report(moment, width, height, now);
    return true;
  }

  void Report(std::int64_t moment, int width, int height, double now) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.3f", shownGainDb_);
    const std::string report =
        title_ + " | frame " + std::to_string(++pictures_) + " sample " + std::to_string(moment) + " size " +
        std::to_string(width) + "x" + std::to_string(height) + " keys " + std::to_string(keys_) + " at " +
        std::to_string(keyAt_) + feed_.Report() + " picture " + PictureDigest(pixels_) + " gain " + gain +
        " auto " + (gain_.automatic() ? "1" : "0") + " info " + (overlay_.infoShown(now) ? "1" : "0") + " help " +
        (overlay_.helpShown() ? "1" : "0") + " shot " + std::to_string(shotMoment_) + " " +
        (shots_.empty() ? "-" : shots_) + " " + std::to_string(shotGainDb_) + " status " + overlay_.status(now);
    window_->SetTitle(report);
    if (log_ != nullptr) {
      std::fprintf(log_.get(), "%s\n", report.c_str());
      std::fflush(log_.get());
    }
  }

  const ModuleInfo& module_;
  LiveFeed& feed_;
  std::string title_;
  std::optional<PlayWindow> window_;  // opened once the sound has started
  LiveGain gain_;
  LiveOverlay overlay_;
  std::unique_ptr<FrameFeeder> feeder_;
  int soundChanges_;
  std::unique_ptr<HostFrame> hostFrame_;
  std::vector<std::uint32_t> pixels_;
  double period_ = 0.0;
  bool quit_ = false;
  bool pointerSeen_ = false;
  int pointerX_ = 0, pointerY_ = 0;
  double windowChanged_ = 0.0;  // when the window last opened, moved or changed size
  // The picture last shown: its size, moment and level, for a screenshot.
  int shownWidth_ = 0, shownHeight_ = 0;
  std::int64_t shownMoment_ = 0;
  double shownGainDb_ = 0.0;
  // KELVANE_PLAY_REPORT set: each picture's title also tells how many
  // pictures came so far, the moment shown, the picture's size, how many
  // keys and clicks came and the moment of the last one, the feed's own
  // state, the picture's digest, the level, which panels show, the last
  // screenshot and the status line, so that a test can wait for a state
  // instead of a time. KELVANE_PLAY_REPORT_FILE names a file that gets the
  // same report of every picture, a line each, the last ones too, which no
  // title shows for long enough to be read.
  bool report_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_{nullptr, std::fclose};
  std::int64_t pictures_ = 0, keys_ = 0, keyAt_ = 0;
  std::string shots_;
  std::int64_t shotMoment_ = -1;
  double shotGainDb_ = 0.0;
};

}  // namespace

void RunLiveLoop(const ModuleInfo& module, LiveFeed& feed, const LiveSettings& settings) {
  LiveLoop loop(module, feed, settings);
  loop.Run();
}

}  // namespace kelvane::program
