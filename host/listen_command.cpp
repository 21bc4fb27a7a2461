// kelvane listen: the module's picture of sound captured live, through
// SDL's capture (monitors included): the default input, a named device, or
// the monitor of the default output, which carries what is playing.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/error.h"
#include "host/gain.h"
#include "host/host_frame.h"
#include "host/interrupt.h"
#include "host/play_window.h"
#include "host/render_output.h"
#include "host/sample_source.h"
#include "host/streamed_audio.h"

namespace kelvane::host {
namespace {

// At 44100 Hz a block lasts 256 / 44100 s, about 5.8 ms. Sound reaches the program a block at a
// time, so a larger block makes the pictures trail it further.
constexpr int kCaptureBlock = 256;               // frames SDL hands over at a time
constexpr std::size_t kRingFrames = 1 << 16;     // about 1.5 s
constexpr double kFrameSeconds = 1.0 / 60.0;

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

// Keeps SDL running for its scope. It must be built before the devices are listed or opened and
// outlive the capture and the window, because its destructor shuts all of SDL down.
class SdlAudio {
 public:
  explicit SdlAudio(bool video) {
    // Both hints are set before SDL_Init so that they are in force when SDL starts. Without this
    // one SDL would catch Ctrl-C itself and turn it into an SDL_QUIT event instead of leaving the
    // signal to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Monitors are what lets a program show what others are playing.
    SDL_SetHint("SDL_AUDIO_INCLUDE_MONITORS", "1");
    if (SDL_Init(SDL_INIT_AUDIO | (video ? SDL_INIT_VIDEO : 0)) != 0)
      throw Error(std::string("cannot reach the sound system: ") + SDL_GetError());
  }
  ~SdlAudio() { SDL_Quit(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
};

std::vector<std::string> CaptureDevices() {
  std::vector<std::string> names;
  // The count comes first because SDL's device indices refer to the list made by the latest
  // SDL_GetNumAudioDevices call. The argument 1 selects capture devices; a device whose name
  // cannot be read is left out.
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  return names;
}

// The capture device that carries the default output, as the sound server
// names it: "Monitor of " and the output's name.
std::string DefaultMonitor() {
  char* name = nullptr;
  SDL_AudioSpec spec{};
  // The last argument, 0, asks for the output rather than the input. An output called "Speakers"
  // gives "Monitor of Speakers"; a failed query gives an empty string, which ChosenDevice turns
  // into an error. SDL allocates the name, so it is freed once copied.
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || name == nullptr) return "";
  std::string monitor = std::string("Monitor of ") + name;
  SDL_free(name);
  return monitor;
}

// The newest captured samples, written by SDL's audio thread.
struct CaptureRing {
  // Guards the fields below, which the audio thread changes in Take while the drawing thread reads
  // them in Copy.
  std::mutex mutex;
  // Left and right interleaved: frame n has its left sample at 2 * (n % kRingFrames) and its right
  // one just after.
  std::vector<float> samples = std::vector<float>(2 * kRingFrames);
  std::uint64_t written = 0;  // frames ever written
  double arrived = 0.0;       // when the newest block came

  static void SDLCALL Take(void* self, Uint8* stream, int bytes) {
    auto& ring = *static_cast<CaptureRing*>(self);
    const auto* in = reinterpret_cast<const float*>(stream);
    // A stereo frame of floats takes 8 bytes, so a block of 2048 bytes holds 256 frames.
    const auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
    // Read before taking the lock, so that time spent waiting for Copy counts as lag instead of
    // making the block look newer than it is.
    const double now = Now();
    const std::lock_guard lock(ring.mutex);
    for (std::size_t i = 0; i < frames; ++i) {
      // The frame count keeps growing and just the slot wraps: with 65535 frames written, the next
      // two go to slots 65535 and 0, over the oldest sound.
      const std::size_t at = static_cast<std::size_t>((ring.written + i) % kRingFrames);
      ring.samples[2 * at] = in[2 * i];
      ring.samples[2 * at + 1] = in[2 * i + 1];
    }
    ring.written += frames;
    ring.arrived = now;
  }

  // Copies the frames written since `from` (at most the ring) and the
  // newest kFrameSamples into `window`; returns the new `from`.
  std::uint64_t Copy(std::uint64_t from, std::vector<float>* fresh, std::vector<float>* window, double* arrival) {
    const std::lock_guard lock(mutex);
    // A reader that falls more than a ring behind loses the oldest frames: from 0 with 70000
    // written, copying starts at 70000 - 65536 = 4464.
    const std::uint64_t first = std::max<std::uint64_t>(from, written > kRingFrames ? written - kRingFrames : 0);
    fresh->clear();
    for (std::uint64_t n = first; n < written; ++n) {
      const std::size_t at = static_cast<std::size_t>(n % kRingFrames);
      fresh->push_back(samples[2 * at]);
      fresh->push_back(samples[2 * at + 1]);
    }
    // The window is filled from its end backwards, so while fewer than kFrameSamples frames have
    // been captured, silence comes first and the sound last. Unlike fresh, it is filled even when
    // nothing new has arrived.
    window->assign(2 * kFrameSamples, 0.0f);
    for (std::uint64_t k = 0; k < kFrameSamples && k < written; ++k) {
      const std::size_t at = static_cast<std::size_t>((written - 1 - k) % kRingFrames);
      const std::size_t to = kFrameSamples - 1 - static_cast<std::size_t>(k);
      (*window)[2 * to] = samples[2 * at];
      (*window)[2 * to + 1] = samples[2 * at + 1];
    }
    *arrival = arrived;
    return written;
  }
};

// Captured sound as audio read once: each read waits until SDL has
// captured what it asks for, and the stream ends after `frames`.
class CaptureStream : public SampleStream {
 public:
  CaptureStream(SDL_AudioDeviceID device, std::string name, std::int64_t frames)
      : device_(device), name_(std::move(name)), left_(frames) {}

  std::size_t Read(float* stereo, std::size_t count) override {
    // Trimming to what is left is what ends the stream: once left_ is 0, count is 0, the loop is
    // skipped and 0 is returned.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), left_));
    std::size_t done = 0;
    while (done < count) {
      ThrowIfInterrupted();
      // SDL hands over what is queued, perhaps nothing, without waiting. Wanting 1000 frames with
      // 600 queued, the first pass takes 600 and the next asks for 400 at stereo + 1200.
      const Uint32 bytes = SDL_DequeueAudio(device_, stereo + 2 * done,
                                            static_cast<Uint32>((count - done) * 2 * sizeof(float)));
      done += bytes / (2 * sizeof(float));
      if (done == count) break;
      // A device that goes away delivers no more sound, and without this check the loop would wait
      // for it until interrupted.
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
std::string ChosenDevice(const ListenRequest& request) {
  std::string device = request.device;
  if (request.monitor) {
    // A monitor request replaces a named device. The name is put together rather than reported by
    // SDL, so it goes through the same look-up below as one the user typed.
    device = DefaultMonitor();
    if (device.empty()) throw Error("the sound system names no default output to take the monitor of");
  }
  if (!device.empty()) {
    const std::vector<std::string> names = CaptureDevices();
    if (std::find(names.begin(), names.end(), device) == names.end())
      throw Error("no capture device is named '" + device + "' (see kelvane listen --list-devices)");
  }
  return device;
}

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
  // Allowing no changes, the last 0, makes SDL convert from the device's own format, so Take and
  // CaptureStream can count on stereo floats. A null name means the default input. The device
  // opens paused and captures nothing until SDL_PauseAudioDevice is called with 0.
  const SDL_AudioDeviceID capture = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, have, 0);
  if (capture == 0)
    throw Error("cannot capture from " + (device.empty() ? std::string("the default input") : "'" + device + "'") +
                ": " + SDL_GetError());
  return capture;
}

// listen -o: what the capture gives for --duration, rendered as render does.
void ListenToPath(const ListenRequest& request) {
  // Checked before the module is loaded and the device opened, so that a bad path fails at once;
  // RenderToPath checks it again for its other callers.
  CheckOutputKind(request.output);
  if (request.level.automatic)
    throw Error("--auto-gain measures sound before drawing it, which a capture does not allow: give --gain DB");
  const auto library = LoadModule(request.module);
  const SdlAudio sdl(false);
  const std::string device = ChosenDevice(request);
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID capture = OpenCapture(device, nullptr, nullptr, &have);
  const std::string shown = device.empty() ? "the default input" : device;
  StreamedAudio audio(std::make_unique<CaptureStream>(capture, shown, *request.duration));
  OutputJob job;
  job.output = request.output;
  job.width = request.width;
  job.height = request.height;
  job.fps = request.fps;
  job.jobs = request.jobs;
  job.progress = false;
  job.samples = *request.duration;
  job.gain = GainFactor(request.level.gainDb);
  // Started just before rendering, so that the queue does not begin with sound from the time spent
  // setting up.
  SDL_PauseAudioDevice(capture, 0);
  std::int64_t frames = 0;
  try {
    frames = RenderToPath(library->info(), audio, job);
  } catch (...) {
    // CaptureStream uses the device without owning it, so it is closed here on both ways out.
    SDL_CloseAudioDevice(capture);
    throw;
  }
  SDL_CloseAudioDevice(capture);
  if (!request.quiet)
    std::printf("wrote %s: %lld frames of %dx%d at %d fps, captured from %s\n", request.output.c_str(),
                static_cast<long long>(frames), job.width, job.height, job.fps, shown.c_str());
}

void ListDevices() {
  const SdlAudio sdl(false);
  const std::vector<std::string> names = CaptureDevices();
  const std::string monitor = DefaultMonitor();
  if (names.empty()) std::printf("no devices to capture from\n");
  for (const std::string& name : names)
    std::printf("%s%s\n", name.c_str(), name == monitor ? "  (--monitor: what the default output plays)" : "");
}

}  // namespace

// Listing devices and writing to a path go their own ways; the rest is the live window. Each pass
// of its loop handles the keys, copies the newest sound from the ring that Take fills, settles the
// gain, then draws and shows one picture. It ends on a quit, or by a throw when interrupted or
// when the device stops.
void RunListen(const ListenRequest& request) {
  if (request.listDevices) {
    ListDevices();
    return;
  }
  if (!request.output.empty()) {
    ListenToPath(request);
    return;
  }
  const auto library = LoadModule(request.module);
  const ModuleInfo& module = library->info();
  const SdlAudio sdl(true);
  const std::string device = ChosenDevice(request);
  // Declared before closer and so destroyed after it: even on a throw the device is closed first,
  // and Take cannot write into a ring that is gone.
  CaptureRing ring;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID capture = OpenCapture(device, &CaptureRing::Take, &ring, &have);
  // The device id itself is stored as the pointer value, with nothing allocated. A unique_ptr
  // skips its deleter for null, which cannot matter here because OpenCapture throws rather than
  // return 0.
  const std::unique_ptr<void, void (*)(void*)> closer(reinterpret_cast<void*>(static_cast<std::uintptr_t>(capture)),
                                                       [](void* id) {
                                                         SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(
                                                             reinterpret_cast<std::uintptr_t>(id)));
                                                       });
  const std::string shown = device.empty() ? "the default input" : device;
  PlayWindow window("Kelvane - listening to " + shown, request.width, request.height, request.fullscreen);
  std::unique_ptr<FollowingGain> following;
  float gain = GainFactor(request.level.gainDb);
  if (request.level.automatic) following = std::make_unique<FollowingGain>();
  SDL_PauseAudioDevice(capture, 0);

  auto frame = std::make_unique<HostFrame>();
  std::vector<float> fresh, samples;
  std::vector<std::uint32_t> pixels;
  std::uint64_t seen = 0;
  double lagSum = 0.0, lagMost = 0.0, lastDraw = 0.0, nextFrame = Now();
  long pictures = 0;
  // The newest sample of a block was captured at most a block before SDL
  // hands the block over.
  const double blockSeconds = static_cast<double>(have.samples) / kSampleRate;
  bool quit = false;
  while (!quit) {
    ThrowIfInterrupted();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      // Key repeats are skipped, so holding f toggles full screen once instead of flickering.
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
    if (SDL_GetAudioDeviceStatus(capture) == SDL_AUDIO_STOPPED) throw Error("the capture from " + shown + " stopped");
    int width = 0, height = 0;
    window.PictureSize(&width, &height);
    double arrival = 0.0;
    seen = ring.Copy(seen, &fresh, &samples, &arrival);
    const double now = Now();
    // The gain is measured on fresh, which holds newly captured frames once, because successive
    // windows can overlap and would count some twice. The first pass has no earlier draw and
    // advances by 0 seconds.
    if (following != nullptr) {
      following->Add(fresh.data(), fresh.size() / 2);
      gain = GainFactor(following->Advance(lastDraw > 0.0 ? now - lastDraw : 0.0));
    }
    lastDraw = now;
    bool shownPicture = false;
    if (width > 0 && height > 0) {
      pixels.resize(static_cast<std::size_t>(width) * height);
      frame->hostWord = 0;
      for (int i = 0; i < kFrameSamples; ++i) {
        // The gain is applied before rounding to 8 bits, so quiet sound keeps its shape: 0.001
        // alone rounds to 0, but with a gain of 100 it becomes 12.8 and rounds to 13.
        frame->samples[0][i] = ToSample8(samples[2 * i] * gain);
        frame->samples[1][i] = ToSample8(samples[2 * i + 1] * gain);
      }
      module.render(pixels.data(), width, height, width, frame.get());
      window.Show(pixels.data(), width, height);
      shownPicture = true;
      // Until the first block comes arrival is 0, and a lag counted from it would spoil the
      // average.
      if (arrival > 0.0) {
        const double lag = Now() - arrival + blockSeconds;
        lagSum += lag;
        lagMost = std::max(lagMost, lag);
        ++pictures;
      }
    }
    // Without a synced window, or with no picture to show because the size is zero, the loop would
    // spin; it sleeps until the next frame is due instead.
    if (!shownPicture || !window.synced()) {
      // The schedule is held to at most one frame behind the present, so a stall of a second is
      // not followed by a rush of sixty pictures.
      nextFrame = std::max(nextFrame + kFrameSeconds, Now() - kFrameSeconds);
      const double wait = nextFrame - Now();
      if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
  }
  if (pictures > 0)
    std::printf("pictures followed the sound by %.1f ms on average, %.1f ms at most, over %ld pictures\n",
                1000.0 * lagSum / static_cast<double>(pictures), 1000.0 * lagMost, pictures);
}

}  // namespace kelvane::host
