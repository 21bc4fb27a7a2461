// Starting past the beginning, in every way there is, against the whole
// render: for each kind of file, the picture `snapshot --at T` takes, the
// frames of `render --start T` to the end and the picture `play --start T`
// rests on are the whole render's frames from T, word for word, at moments
// before, at and well past the second a jump lands before its sample, and
// at the last frame.
//
// The moments lie on a grid of 1024 samples, the frames of a render at
// 44100/1024 fps. play's picture is read from its title (KELVANE_PLAY_REPORT
// adds the moment shown and a digest of the picture); with SDL's disk driver
// told to wait an hour between buffers, the device takes at most one buffer,
// so the clock comes to rest on the start or one buffer (1024 samples) past
// it, both on the grid.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "support/program_test_support.h"
#include "support/seeded_random.h"
#include "support/virtual_display.h"

namespace kelvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string kKelvane = KELVANE_PROGRAM;
constexpr std::int64_t kRate = 44100, kGrid = 1024;
const std::string kFps = "44100/1024";
const std::string kSize = "160x90";
constexpr double kSeconds = 5.2;

// A stereo sweep each way over hiss that swells and fades, so that every
// moment looks unlike its neighbours a few samples away, and lossy codecs
// fill bands with noise of their own at every moment.
Signal SweepsOverHiss() {
  auto noise = std::make_shared<Seeded>(21);
  return [noise](double t, float* left, float* right) {
    const double pi2 = 2 * std::numbers::pi;
    const double hiss = (0.12 + 0.08 * std::sin(pi2 * 1.3 * t)) * noise->Uniform(-1.0, 1.0);
    *left = static_cast<float>(0.5 * std::sin(pi2 * (80 * t + 150 * t * t)) + hiss);
    *right = static_cast<float>(0.4 * std::sin(pi2 * (4000 * t - 350 * t * t)) - hiss);
  };
}

struct SeekFormat {
  const char* name;
  const char* file;
  std::vector<std::string> encoding;  // ffmpeg's options for the copy of the sound
  bool video = false;                 // the sound is a video's soundtrack
};

void PrintTo(const SeekFormat& f, std::ostream* out) { *out << f.name; }

std::string Seconds(std::int64_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9f", static_cast<double>(samples) / kRate);
  return text;
}

// The same hash as play's title gives of its picture.
std::string Digest(const Picture& picture) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::uint32_t pixel : picture.pixels)
    for (int shift = 0; shift < 24; shift += 8) hash = (hash ^ ((pixel >> shift) & 0xFF)) * 0x100000001b3ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::vector<Picture> ReadFrames(const std::string& folder) {
  std::vector<Picture> frames;
  for (int n = 0;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.png", n);
    if (!fs::exists(folder + name)) break;
    frames.push_back(ReadPng(folder + name));
  }
  return frames;
}

// What play's title tells of its latest picture.
struct Shown {
  std::int64_t frame = -1, sample = -1;
  std::string digest;
};

std::optional<Shown> ParseTitle(const std::string& title) {
  const std::size_t bar = title.rfind(" | frame "), digest = title.rfind(" picture ");
  long long frame = 0, sample = 0;
  if (bar == std::string::npos || digest == std::string::npos ||
      std::sscanf(title.c_str() + bar, " | frame %lld sample %lld", &frame, &sample) != 2)
    return std::nullopt;
  std::istringstream rest(title.substr(digest + 9));
  Shown shown{frame, sample, ""};
  rest >> shown.digest;
  return shown;
}

class SeekTable : public ::testing::TestWithParam<SeekFormat> {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>("320x240x24"); }
  static void TearDownTestSuite() { display_.reset(); }

  // The copy of the sweeps in the format, at 44.1 kHz unless its options
  // say otherwise (Opus is always at 48 kHz).
  std::string MakeFile(const SeekFormat& f) {
    const std::string source = folder_ / "source.wav", file = folder_ / f.file;
    WriteAudio(source, kWavFloat, static_cast<int>(kRate), 2, static_cast<std::int64_t>(kSeconds * kRate),
               SweepsOverHiss());
    std::vector<std::string> arguments = {"-nostdin", "-v", "error", "-y", "-i", source};
    if (f.video)
      for (const char* a : {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=5.2", "-map", "1:v", "-map",
                            "0:a", "-c:v", "libx264", "-preset", "ultrafast"})
        arguments.push_back(a);
    arguments.insert(arguments.end(), f.encoding.begin(), f.encoding.end());
    arguments.push_back(file);
    const RunResult made = testing::Run(Tool("ffmpeg"), arguments);
    if (made.status != 0) throw std::runtime_error("ffmpeg cannot write " + file + ": " + made.err);
    return file;
  }

  std::vector<Picture> Render(const std::string& file, const std::string& name,
                              const std::vector<std::string>& extra = {}) {
    const std::string out = folder_ / name;
    fs::create_directory(out);
    std::vector<std::string> arguments = {"render", file, "-o", out + "/%04d.png", "--size", kSize, "--fps", kFps, "-q"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const RunResult run = testing::Run(kKelvane, arguments);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return ReadFrames(out);
  }

  std::optional<Picture> Snapshot(const std::string& file, std::int64_t at) {
    const std::string out = folder_ / "snapshot.png";
    const RunResult run =
        testing::Run(kKelvane, {"snapshot", file, "--at", Seconds(at), "-o", out, "--size", kSize});
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) return std::nullopt;
    return ReadPng(out);
  }

  std::string Title(const std::string& window) const {
    std::string title = testing::Run(Tool("xdotool"), {"getwindowname", window}, {"DISPLAY=" + display_->name()}).out;
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }

  // The picture play comes to rest on, started at `start`; nullopt (and a
  // failure) when it does not.
  std::optional<Shown> PlayRestsOn(const std::string& file, std::int64_t start) {
    const std::string environment = "DISPLAY=" + display_->name();
    ChildProgram player(Launch{.program = kKelvane,
                               .arguments = {"play", file, "--start", Seconds(start), "--size", kSize, "--gain", "0"},
                               .environment = {environment, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                               "SDL_DISKAUDIOFILE=" + folder_ / "played.raw",
                                               "SDL_DISKAUDIODELAY=3600000", "KELVANE_PLAY_REPORT=1"}});
    // Only a safety net against a hung program.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    std::string window;
    std::optional<Shown> resting;
    int still = 0;
    while (std::chrono::steady_clock::now() < giveUp && player.Ended() < 0) {
      if (window.empty()) {
        std::istringstream(testing::Run(Tool("xdotool"), {"search", "--name", "^Kelvane - .* picture "}, {environment})
                               .out) >>
            window;
      }
      const std::optional<Shown> shown = window.empty() ? std::nullopt : ParseTitle(Title(window));
      if (shown && resting && shown->frame > resting->frame) {
        // At rest once five pictures in a row show the same moment.
        still = shown->sample == resting->sample && shown->digest == resting->digest ? still + 1 : 0;
        resting = shown;
        if (still == 5) break;
      } else if (shown && !resting) {
        resting = shown;
      }
      std::this_thread::sleep_for(10ms);
    }
    const int status = player.Ended();
    player.Stop(SIGKILL);  // its sound device waits an hour to be closed
    if (still < 5) {
      ADD_FAILURE() << "play of " << file << " from " << start << " came to no rest"
                    << (status >= 0 ? " (it ended, status " + std::to_string(status) + ")" : "");
      return std::nullopt;
    }
    return resting;
  }

  static std::unique_ptr<VirtualDisplay> display_;
  ScratchFolder folder_;
};
std::unique_ptr<VirtualDisplay> SeekTable::display_;

TEST_P(SeekTable, EveryStartPastTheBeginningShowsTheWholeRendersFrame) {
  ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  const std::string file = MakeFile(GetParam());
  const std::vector<Picture> whole = Render(file, "whole");
  ASSERT_GE(whole.size(), static_cast<std::size_t>(kSeconds * kRate / kGrid));
  // Near 0.5, 1, 2.5 and 4.5 s on the grid, and the last frame of the
  // sound as made (a lossy copy's padding may add one that play, taking the
  // header's length, does not reach).
  const auto last = static_cast<std::int64_t>(kSeconds * kRate - 1) / kGrid;
  ASSERT_LT(last, static_cast<std::int64_t>(whole.size()));
  const std::vector<std::int64_t> frames = {21, 43, 108, 194, last};
  // The frames tell moments a grid step apart from each other, so a start
  // off by a step shows.
  for (const std::int64_t n : frames) ASSERT_NE(whole[n].pixels, whole[n - 1].pixels) << "frame " << n;

  for (const std::int64_t n : frames) {
    const std::int64_t at = n * kGrid;
    SCOPED_TRACE("at " + Seconds(at) + " s, frame " + std::to_string(n) + " of " + std::to_string(whole.size()));
    const std::optional<Picture> shot = Snapshot(file, at);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixels, whole[n].pixels) << "snapshot --at";

    // To the end: a start off in the last bits (a resampler begun afresh)
    // shows in one frame or another.
    const std::vector<Picture> later = Render(file, "from-" + std::to_string(n), {"--start", Seconds(at)});
    ASSERT_EQ(later.size(), whole.size() - static_cast<std::size_t>(n)) << "render --start";
    for (std::size_t k = 0; k < later.size(); ++k)
      EXPECT_EQ(later[k].pixels, whole[n + k].pixels) << "render --start, its frame " << k;

    const std::optional<Shown> rest = PlayRestsOn(file, at);
    if (!rest) continue;
    const std::int64_t past = rest->sample - at;
    ASSERT_TRUE(past == 0 || past == kGrid) << "play rests at " << rest->sample << ", off the grid";
    const auto m = static_cast<std::size_t>(n + past / kGrid);
    ASSERT_LT(m, whole.size()) << "play rests past the whole render's last frame";
    EXPECT_EQ(rest->digest, Digest(whole[m])) << "play --start, resting on frame " << m;
  }
}

const std::vector<std::string> kAac = {"-c:a", "aac", "-b:a", "128k"};
std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

INSTANTIATE_TEST_SUITE_P(
    , SeekTable,
    ::testing::Values(SeekFormat{"Wav", "a.wav", {"-c:a", "pcm_s16le"}},
                      SeekFormat{"Flac", "a.flac", {"-c:a", "flac"}},
                      SeekFormat{"WavPack", "a.wv", {"-c:a", "wavpack"}},
                      SeekFormat{"Alac", "alac.m4a", {"-c:a", "alac"}},
                      SeekFormat{"Mp3", "a.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
                      SeekFormat{"AacM4a", "aac.m4a", kAac},
                      SeekFormat{"AacAdts", "a.aac", With(kAac, {"-f", "adts"})},
                      SeekFormat{"Vorbis", "a.ogg", {"-c:a", "libvorbis", "-q:a", "3"}},
                      SeekFormat{"Opus", "a.opus", {"-c:a", "libopus", "-b:a", "96k"}},
                      SeekFormat{"VideoAac", "video.mp4", With(kAac, {"-ar", "48000"}), true},
                      SeekFormat{"VideoFlac", "video.mkv", {"-c:a", "flac"}, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelvane::testing
