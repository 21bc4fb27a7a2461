#include "play/player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "audio/gain.h"
#include "common/error.h"
#include "common/interrupt.h"
#include "frames/frame_feeder.h"
#include "play/audio_output.h"
#include "play/play_window.h"
#include "play/playback_clock.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kFeedBlock = 2048;
constexpr std::int64_t kShortSeek = 5 * kSampleRate, kLongSeek = 30 * kSampleRate;
constexpr double kFrameSeconds = 1.0 / 60.0;  // pacing where presenting does not wait for the display

// Drivers that draw where nobody sees it; SDL takes them when there is no display.
bool DrawsOffScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || (asked != nullptr && *asked != '\0')) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

const char kNoDisplay[] = "cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";

class SdlSession {
 public:
  explicit SdlSession(Uint32 systems) {
    // Ctrl-C stays this program's, to stop as every command does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(systems) != 0) throw Error(std::string("cannot open a window with sound: ") + SDL_GetError());
    if (DrawsOffScreen()) {
      SDL_Quit();
      throw Error(kNoDisplay);
    }
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

class Player {
 public:
  Player(const ModuleInfo& module, const SampleSource& audio, const std::string& name,
         const PlaySettings& settings)
      : module_(module),
        audio_(audio),
        rewindable_(audio.length() != kUnknownLength),
        name_(name),
        window_(Title(false), settings.width, settings.height, settings.fullscreen),
        clock_(kSampleRate, output_.bufferSamples()),
        feeder_(audio, settings.start),
        hostFrame_(std::make_unique<HostFrame>()),
        block_(2 * kFeedBlock),
        report_(std::getenv("KELVANE_PLAY_REPORT") != nullptr) {
    if (settings.level.automatic)
      following_ = std::make_unique<FollowingGain>();
    else
      feeder_.SetGain(GainFactor(settings.level.gainDb));
    SeekTo(settings.start);
  }

  void Run() {
    output_.SetPaused(false);
    double nextFrame = Now();
    while (!quit_) {
      ThrowIfInterrupted();
      HandleEvents();
      Feed();
      const double now = Now();
      clock_.Observe(output_.Taken(), now);
      const std::int64_t position = clock_.Position(now);
      if (fed_ >= End() && output_.Queued() == 0 && position >= End()) break;
      // A minimised window draws nothing, and nothing would pace the loop.
      if (!Draw(position) || !window_.synced()) {
        nextFrame = std::max(nextFrame + kFrameSeconds, Now() - kFrameSeconds);
        const double wait = nextFrame - Now();
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
      }
    }
  }

 private:
  // Audio read once has no end until it has been read; a file's ends where
  // its sound did when read to the end, whatever its header claimed.
  std::int64_t End() const {
    if (soundEnd_ >= 0) return soundEnd_;
    const std::int64_t length = audio_.length();
    return length == kUnknownLength ? std::numeric_limits<std::int64_t>::max() : length;
  }

  std::string Title(bool paused) const { return "Kelvane - " + name_ + (paused ? " (paused)" : ""); }

  void SeekTo(std::int64_t target) {
    target = std::clamp<std::int64_t>(target, 0, End());
    // Audio read once goes only forward.
    if (!rewindable_ && stream_ != nullptr && target < fed_) return;
    output_.Clear();
    seekTo_ = target;
    stream_ = audio_.Open(target);
    fed_ = target;
    clock_.Restart(target, Now());
  }

  void TogglePause() {
    if (clock_.paused()) {
      clock_.Resume(Now());
      output_.SetPaused(false);
    } else {
      output_.SetPaused(true);
      clock_.Pause(Now());
    }
    window_.SetTitle(Title(clock_.paused()));
  }

  void OnKey(const SDL_KeyboardEvent& key) {
    const std::int64_t position = clock_.Position(Now());
    ++keys_;
    keyAt_ = position;
    switch (key.keysym.sym) {
      case SDLK_SPACE:
        if (!key.repeat) TogglePause();
        break;
      case SDLK_LEFT: SeekTo(position - kShortSeek); break;
      case SDLK_RIGHT: SeekTo(position + kShortSeek); break;
      case SDLK_DOWN: SeekTo(position - kLongSeek); break;
      case SDLK_UP: SeekTo(position + kLongSeek); break;
      case SDLK_HOME: SeekTo(0); break;
      case SDLK_f:
      case SDLK_F11:
        if (!key.repeat) window_.ToggleFullscreen();
        break;
      case SDLK_ESCAPE:
        if (window_.fullscreen())
          window_.ToggleFullscreen();
        else
          quit_ = true;
        break;
      case SDLK_q: quit_ = true; break;
      default: break;
    }
  }

  void HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit_ = true;
      if (event.type == SDL_KEYDOWN) OnKey(event.key);
    }
  }

  // Keeps about an eighth of a second queued: enough that the device never
  // runs dry between pictures, little enough that a seek is heard at once.
  void Feed() {
    const std::int64_t ahead = std::max<std::int64_t>(4 * output_.bufferSamples(), kSampleRate / 8);
    while (fed_ < End() && output_.Queued() < ahead) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kFeedBlock, End() - fed_));
      const std::size_t got = stream_->Read(block_.data(), want);
      if (got == 0) {
        // A damaged or lying header must not hold the window on silence.
        soundEnd_ = fed_;
        break;
      }
      output_.Queue(block_.data(), got);
      if (following_ != nullptr) following_->Add(block_.data(), got);
      fed_ += static_cast<std::int64_t>(got);
    }
  }

  // Whether a picture was shown.
  bool Draw(std::int64_t position) {
    int width = 0, height = 0;
    window_.PictureSize(&width, &height);
    if (width <= 0 || height <= 0) return false;  // minimised
    pixels_.resize(static_cast<std::size_t>(width) * height);
    if (following_ != nullptr) {
      const double now = Now();
      feeder_.SetGain(GainFactor(following_->Advance(lastDraw_ > 0.0 ? now - lastDraw_ : 0.0)));
      lastDraw_ = now;
    }
    feeder_.Fill(position, hostFrame_.get());
    module_.render(pixels_.data(), width, height, width, hostFrame_.get());
    window_.Show(pixels_.data(), width, height);
    // Set after the picture, on the same display connection: whoever reads
    // this title will find this picture, or a later one, on the screen.
    if (report_)
      window_.SetTitle(Title(clock_.paused()) + " | frame " + std::to_string(++frames_) + " sample " +
                       std::to_string(position) + " size " + std::to_string(width) + "x" + std::to_string(height) +
                       " keys " + std::to_string(keys_) + " at " + std::to_string(keyAt_) + " seek " +
                       std::to_string(seekTo_));
    return true;
  }

  const ModuleInfo& module_;
  const SampleSource& audio_;
  bool rewindable_;
  std::string name_;
  PlayWindow window_;
  AudioOutput output_;
  PlaybackClock clock_;
  FrameFeeder feeder_;
  std::unique_ptr<FollowingGain> following_;  // for --auto-gain
  double lastDraw_ = 0.0;
  std::unique_ptr<HostFrame> hostFrame_;
  std::unique_ptr<SampleStream> stream_;
  std::int64_t fed_ = 0;  // the next sample to queue
  std::int64_t soundEnd_ = -1;  // where the sound was found to end, once it was
  std::vector<float> block_;
  std::vector<std::uint32_t> pixels_;
  bool quit_ = false;
  // KELVANE_PLAY_REPORT set: each picture's title also tells how many
  // pictures came so far, the sample shown, the picture's size, how many
  // keys came, the sample heard at the last one and where the last seek
  // landed, so that a test can wait for a state instead of a time.
  bool report_;
  std::int64_t frames_ = 0, keys_ = 0, keyAt_ = 0, seekTo_ = 0;
};

}  // namespace

void RequireDisplay() { const SdlSession video(SDL_INIT_VIDEO); }

void Play(const ModuleInfo& module, const SampleSource& audio, const std::string& name,
          const PlaySettings& settings) {
  const SdlSession sdl(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
  Player player(module, audio, name, settings);
  player.Run();
}

}  // namespace kelvane::program
