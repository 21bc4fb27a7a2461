// kelvane listen: the module's picture of sound captured live, through
// SDL's capture (monitors included): the default input, a named device, or
// the monitor of the default output, which carries what is playing.
#include "play/listener.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/streamed_audio.h"
#include "common/error.h"
#include "common/interrupt.h"
#include "host/frame_samples.h"
#include "play/play_window.h"

namespace kelvane::program {
namespace {

constexpr int kCaptureBlock = 256;             // samples SDL hands over at a time
constexpr std::size_t kRingSamples = 1 << 16;  // about 1.5 s
constexpr double kFrameSeconds = 1.0 / 60.0;

// Seconds on one clock for both the audio thread and the drawing loop, so that their times can be
// subtracted to give the lag.
double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

// Holds SDL open for its own lifetime. Declare it before anything that uses SDL, so that SDL_Quit
// runs after devices and windows are closed. The hints come before SDL_Init, which acts on them;
// the first leaves Ctrl-C to the program instead of turning it into a quit event.
class SdlAudio {
 public:
  explicit SdlAudio(bool video) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Monitors are what lets a program show what others are playing.
    SDL_SetHint("SDL_AUDIO_INCLUDE_MONITORS", "1");
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
      throw Error(std::string("cannot reach the sound system: ") + SDL_GetError());
    if (video && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // The text is copied before SDL_Quit can clear it. SDL_Quit is called by hand because the
      // destructor doesn't run when the constructor throws.
      const std::string reason = SDL_GetError();
      SDL_Quit();
      throw Error("cannot open a window: " + reason);
    }
  }
  ~SdlAudio() { SDL_Quit(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
};

std::vector<std::string> CaptureDeviceNames() {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(1);
  // A device without a name is skipped, so positions in the list needn't match SDL's indices.
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  return names;
}

// The capture device that carries the default output, as the sound server
// names it: "Monitor of " and the output's name.
std::string DefaultMonitor() {
  char* name = nullptr;
  SDL_AudioSpec format{};
  if (SDL_GetDefaultAudioInfo(&name, &format, 0) != 0 || name == nullptr) return "";
  std::string monitor = std::string("Monitor of ") + name;
  // SDL allocates the name and leaves it to the caller to free.
  SDL_free(name);
  return monitor;
}

// The newest captured samples, written by SDL's audio thread.
struct CaptureRing {
  std::mutex mutex;
  std::vector<float> samples = std::vector<float>(2 * kRingSamples);
  // Counts on without wrapping to the ring's size; the slot is the count modulo kRingSamples, so
  // sample 65540 lies in slot 4. Like the other fields it is read and written under the mutex.
  std::uint64_t written = 0;  // samples ever written
  double arrived = 0.0;       // when the newest block came

  static void SDLCALL Take(void* self, Uint8* stream, int bytes) {
    auto& ring = *static_cast<CaptureRing*>(self);
    const auto* in = reinterpret_cast<const float*>(stream);
    const auto count = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
    // Read before taking the lock, so that waiting for a reader doesn't make the block look newer
    // than it is.
    const double now = Now();
    const std::lock_guard lock(ring.mutex);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>((ring.written + i) % kRingSamples);
      ring.samples[2 * at] = in[2 * i];
      ring.samples[2 * at + 1] = in[2 * i + 1];
    }
    ring.written += count;
    ring.arrived = now;
  }

  // Copies the samples written since `from` (at most the ring) into `fresh`
  // and the newest host::kFrameSamples into `window`; returns the new `from`.
  std::uint64_t Copy(std::uint64_t from, std::vector<float>* fresh, std::vector<float>* window, double* arrival) {
    const std::lock_guard lock(mutex);
    const std::uint64_t first = std::max<std::uint64_t>(from, written > kRingSamples ? written - kRingSamples : 0);
    fresh->clear();
    for (std::uint64_t n = first; n < written; ++n) {
      const std::size_t at = static_cast<std::size_t>(n % kRingSamples);
      fresh->push_back(samples[2 * at]);
      fresh->push_back(samples[2 * at + 1]);
    }
    window->assign(2 * host::kFrameSamples, 0.0f);
    for (std::uint64_t k = 0; k < host::kFrameSamples && k < written; ++k) {
      const std::size_t at = static_cast<std::size_t>((written - 1 - k) % kRingSamples);
      const std::size_t to = host::kFrameSamples - 1 - static_cast<std::size_t>(k);
      (*window)[2 * to] = samples[2 * at];
      (*window)[2 * to + 1] = samples[2 * at + 1];
    }
    *arrival = arrived;
    return written;
  }
};

// Captured sound as audio read once: each read waits until SDL has
// captured what it asks for, and the stream ends after `samples`.
class CaptureStream : public SampleStream {
 public:
  CaptureStream(SDL_AudioDeviceID device, std::string name, std::int64_t samples)
      : device_(device), name_(std::move(name)), left_(samples) {}

  std::size_t Read(float* stereo, std::size_t count) override {
    // Once left_ is used up the count is 0, the loop is skipped and 0 is returned, which ends the
    // stream.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), left_));
    std::size_t done = 0;
    // The device must have been started: a paused one delivers nothing, and the loop would wait
    // until interrupted.
    while (done < count) {
      ThrowIfInterrupted();
      const Uint32 bytes = SDL_DequeueAudio(device_, stereo + 2 * done,
                                            static_cast<Uint32>((count - done) * 2 * sizeof(float)));
      // SDL may hand over less than was asked for, so done moves on in whole stereo samples and
      // the next round asks for the rest.
      done += bytes / (2 * sizeof(float));
      if (done == count) break;
      // Looked at only after taking what was queued, so a read that already has all its samples
      // succeeds even if the device has just stopped.
      if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) throw Error("the capture from " + name_ + " stopped");
      SDL_Delay(2);
    }
    left_ -= static_cast<std::int64_t>(done);
    return done;
  }

 private:
  SDL_AudioDeviceID device_;
  std::string name_;
  std::int64_t left_;
};

// The device to capture from, checked; "" for the default input.
std::string ChosenDevice(const ListenSettings& settings) {
  std::string device = settings.device;
  // The monitor takes precedence over a device named in the settings. Both names go through the
  // check below, so a monitor that SDL doesn't list is reported by name instead of failing on
  // opening.
  if (settings.monitor) {
    device = DefaultMonitor();
    if (device.empty()) throw Error("the sound system names no default output to take the monitor of");
  }
  if (!device.empty()) {
    const std::vector<std::string> names = CaptureDeviceNames();
    if (std::find(names.begin(), names.end(), device) == names.end())
      throw Error("no capture device is named '" + device + "' (see kelvane listen --list-devices)");
  }
  return device;
}

std::string Shown(const std::string& device) { return device.empty() ? "the default input" : device; }

// Opens the capture as stereo floats at kSampleRate, which SDL converts
// to; by a callback, or queued for SDL_DequeueAudio when there is none.
SDL_AudioDeviceID OpenCapture(const std::string& device, SDL_AudioCallback callback, void* user, SDL_AudioSpec* have) {
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kCaptureBlock;
  want.callback = callback;
  want.userdata = user;
  // A null name means the default input. No changes to the format are allowed, so callers can rely
  // on stereo floats. The device opens paused and captures only once it is unpaused.
  const SDL_AudioDeviceID capture = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, have, 0);
  if (capture == 0)
    throw Error("cannot capture from " + (device.empty() ? std::string("the default input") : "'" + device + "'") +
                ": " + SDL_GetError());
  return capture;
}

// Closes the capture device on every way out.
class OpenDevice {
 public:
  explicit OpenDevice(SDL_AudioDeviceID id) : id_(id) {}
  ~OpenDevice() { SDL_CloseAudioDevice(id_); }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  SDL_AudioDeviceID id() const { return id_; }

 private:
  SDL_AudioDeviceID id_;
};

}  // namespace

CaptureDevices ListCaptureDevices() {
  const SdlAudio sdl(false);
  return {CaptureDeviceNames(), DefaultMonitor()};
}

// Members are destroyed in reverse order: the audio, then the device it reads, and SDL last.
// Reordering them would close things still in use.
struct Capture::Parts {
  SdlAudio sdl{false};
  std::string name;
  std::unique_ptr<OpenDevice> device;
  std::unique_ptr<StreamedAudio> audio;  // reads the device: goes first
};

// Making parts_ first starts SDL, which ChosenDevice needs in order to list devices. If a later
// step throws, parts_ is already whole and cleans up after itself.
Capture::Capture(const ListenSettings& settings, std::int64_t samples) : parts_(std::make_unique<Parts>()) {
  const std::string device = ChosenDevice(settings);
  parts_->name = Shown(device);
  SDL_AudioSpec have{};
  parts_->device = std::make_unique<OpenDevice>(OpenCapture(device, nullptr, nullptr, &have));
  parts_->audio =
      std::make_unique<StreamedAudio>(std::make_unique<CaptureStream>(parts_->device->id(), parts_->name, samples));
}

// Defined here, where Parts is complete, as unique_ptr needs that to delete it.
Capture::~Capture() = default;

const SampleSource& Capture::audio() const { return *parts_->audio; }

const std::string& Capture::name() const { return parts_->name; }

void Capture::Start() { SDL_PauseAudioDevice(parts_->device->id(), 0); }

ListenReport Listen(const ModuleInfo& module, const ListenSettings& settings) {
  const SdlAudio sdl(true);
  const std::string device = ChosenDevice(settings);
  CaptureRing ring;
  SDL_AudioSpec have{};
  const OpenDevice capture(OpenCapture(device, &CaptureRing::Take, &ring, &have));
  const std::string shown = Shown(device);
  PlayWindow window("Kelvane - listening to " + shown, settings.width, settings.height, settings.fullscreen);
  std::unique_ptr<FollowingGain> following;
  float gain = GainFactor(settings.level.gainDb);
  if (settings.level.automatic) following = std::make_unique<FollowingGain>();
  SDL_PauseAudioDevice(capture.id(), 0);

  auto hostFrame = std::make_unique<HostFrame>();
  std::vector<float> fresh, samples;
  std::vector<std::uint32_t> pixels;
  std::uint64_t seen = 0;
  double lagSum = 0.0, lastDraw = 0.0, nextFrame = Now();
  ListenReport report;
  // The newest sample of a block was captured at most a block before SDL
  // hands the block over.
  const double blockSeconds = static_cast<double>(have.samples) / kSampleRate;
  bool quit = false;
  while (!quit) {
    ThrowIfInterrupted();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
      const SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_f || key == SDLK_F11) window.ToggleFullscreen();
      if (key == SDLK_q) quit = true;
      if (key == SDLK_ESCAPE) {
        if (window.fullscreen())
          window.ToggleFullscreen();
        else
          quit = true;
      }
    }
    if (SDL_GetAudioDeviceStatus(capture.id()) == SDL_AUDIO_STOPPED)
      throw Error("the capture from " + shown + " stopped");
    int width = 0, height = 0;
    window.PictureSize(&width, &height);
    double arrival = 0.0;
    seen = ring.Copy(seen, &fresh, &samples, &arrival);
    const double now = Now();
    if (following != nullptr) {
      following->Add(fresh.data(), fresh.size() / 2);
      gain = GainFactor(following->Advance(lastDraw > 0.0 ? now - lastDraw : 0.0));
    }
    lastDraw = now;
    bool shownPicture = false;
    if (width > 0 && height > 0) {
      pixels.resize(static_cast<std::size_t>(width) * height);
      host::FillHostFrame(samples.data(), gain, hostFrame.get());
      module.render(pixels.data(), width, height, width, hostFrame.get());
      window.Show(pixels.data(), width, height);
      shownPicture = true;
      if (arrival > 0.0) {
        const double lag = Now() - arrival + blockSeconds;
        lagSum += lag;
        report.mostLagSeconds = std::max(report.mostLagSeconds, lag);
        ++report.pictures;
      }
    }
    if (!shownPicture || !window.synced()) {
      nextFrame = std::max(nextFrame + kFrameSeconds, Now() - kFrameSeconds);
      const double wait = nextFrame - Now();
      if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
  }
  if (report.pictures > 0) report.meanLagSeconds = lagSum / static_cast<double>(report.pictures);
  return report;
}

}  // namespace kelvane::program
