// kelvane play in a real window under Xvfb, with openbox as the window
// manager, keys typed by xdotool and screenshots taken with ffmpeg; the
// sound goes to SDL's disk driver, so what was played can be read back.
// With KELVANE_PLAY_REPORT set, the title tells what the latest picture
// shows, so each step waits for a state of the program, not for a time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "module/column_walk.h"
#include "support/program_test_support.h"
#include "support/virtual_display.h"

namespace kelvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string kKelvane = KELVANE_PROGRAM;
constexpr std::int64_t kRate = 44100;  // the program's sample rate
// Only a safety net against a hung program: no step needs more than moments.
constexpr auto kPatience = 60s;

// Whether condition comes to hold, asked again and again until kPatience
// runs out.
bool Eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// What the title tells of the latest picture.
struct Drawn {
  bool paused = false;
  std::int64_t frame = 0, sample = 0;
  int width = 0, height = 0;
  // Keys handled so far, the sample heard at the last one, where the last
  // seek landed.
  std::int64_t keys = 0, keyAt = 0, seekTo = 0;
};

std::optional<Drawn> ParseTitle(const std::string& title) {
  const std::size_t bar = title.rfind(" | frame ");
  if (bar == std::string::npos) return std::nullopt;
  long long frame = 0, sample = 0, keys = 0, keyAt = 0, seekTo = 0;
  Drawn drawn;
  if (std::sscanf(title.c_str() + bar, " | frame %lld sample %lld size %dx%d keys %lld at %lld seek %lld", &frame,
                  &sample, &drawn.width, &drawn.height, &keys, &keyAt, &seekTo) != 7)
    return std::nullopt;
  drawn.paused = title.substr(0, bar).ends_with(" (paused)");
  drawn.frame = frame;
  drawn.sample = sample;
  drawn.keys = keys;
  drawn.keyAt = keyAt;
  drawn.seekTo = seekTo;
  return drawn;
}

// The file of two parts: 400 Hz for 20 seconds, then 3000 Hz to the end at
// 120. A picture shows the 512 samples before its own, so a moment at each
// edge belongs to neither.
std::optional<double> TwoPartTone(std::int64_t from, std::int64_t to) {
  const auto within = [&](double start, double end) { return from >= start * kRate && to <= end * kRate; };
  if (within(0.05, 19.95)) return 400.0;
  if (within(20.05, 119.95)) return 3000.0;
  return std::nullopt;
}

class PlayWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = std::make_unique<VirtualDisplay>("1024x768x24");
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    // Undecorated windows, so that a window's position is its picture's.
    const fs::path stem = fs::temp_directory_path() / ("kelvane-openbox-" + display_->name().substr(1));
    const std::string config = stem.string() + ".xml", ready = stem.string() + ".ready";
    WriteText(config,
              "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><theme><keepBorder>no</keepBorder></theme><applications>"
              "<application class=\"*\"><decor>no</decor></application></applications></openbox_config>\n");
    fs::remove(ready);
    // openbox runs its start-up command once it manages windows.
    windowManager_ = std::make_unique<ChildProgram>(
        Launch{.program = Tool("openbox"),
               .arguments = {"--config-file", config, "--startup", "touch " + ready},
               .environment = {"DISPLAY=" + display_->name()}});
    ASSERT_TRUE(Eventually([&] { return fs::exists(ready); })) << "openbox did not start";
    fs::remove(ready);
  }

  static void TearDownTestSuite() {
    windowManager_.reset();
    display_.reset();
  }

  void TearDown() override {
    if (player_) player_->Stop(SIGKILL);
  }

  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_->name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound_,
            "KELVANE_PLAY_REPORT=1"};
  }

  RunResult Xdotool(const std::vector<std::string>& arguments) const {
    return testing::Run("/usr/bin/xdotool", arguments, {"DISPLAY=" + display_->name()});
  }

  // Starts kelvane with arguments, reporting in its title.
  void Spawn(const std::vector<std::string>& arguments) {
    player_.emplace(Launch{.program = kKelvane, .arguments = arguments, .environment = Environment()});
  }

  // The player's exit status once it has ended, waiting up to limit for
  // that; -1 while it runs.
  int Ended(std::chrono::milliseconds limit) { return player_->Ended(limit); }

  // Starts kelvane play on file and waits for its window to show a picture:
  // SDL may replace the first window it opens with one that suits the
  // renderer, and only the last one draws.
  void StartPlaying(const std::string& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"play", file, "--size", "640x360"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Spawn(arguments);
    ASSERT_TRUE(Eventually([&] {
      std::istringstream(Xdotool({"search", "--name", "^Kelvane - .*[|] frame "}).out) >> window_;
      return !window_.empty() || Ended(0ms) >= 0;
    }));
    ASSERT_FALSE(window_.empty()) << "no window";
  }

  std::string Title() const { return Xdotool({"getwindowname", window_}).out; }

  // The latest picture, once it is one that `wanted` holds for; throws if
  // none comes, so that a test stops at the step that failed.
  Drawn AwaitPicture(const std::function<bool(const Drawn&)>& wanted, const std::string& what) {
    std::optional<Drawn> drawn;
    const bool came = Eventually([&] {
      drawn = ParseTitle(Title());
      return (drawn && wanted(*drawn)) || Ended(0ms) >= 0;
    });
    if (!came || !drawn || !wanted(*drawn))
      throw std::runtime_error("no picture " + what + (Ended(0ms) >= 0 ? ": kelvane ended" : "; the title: " + Title()));
    return *drawn;
  }

  Drawn Latest() {
    return AwaitPicture([](const Drawn&) { return true; }, "at all");
  }

  void Press(const std::string& key) const { Xdotool({"key", "--window", window_, key}); }

  // Types key and returns a picture drawn after the program handled it.
  Drawn Key(const std::string& key) {
    const std::int64_t keys = Latest().keys;
    Press(key);
    return AwaitPicture([&](const Drawn& d) { return d.keys > keys; }, "after the key " + key);
  }

  std::map<std::string, int> Geometry() const {
    std::map<std::string, int> geometry;
    std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", window_}).out);
    for (std::string line; std::getline(lines, line);)
      if (const auto equals = line.find('='); equals != std::string::npos)
        geometry[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    return geometry;
  }

  // What the window shows on the screen.
  Picture Screenshot() const {
    auto g = Geometry();
    const std::string shot = folder_ / "shot.png";
    const RunResult grab =
        testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                std::to_string(g["WIDTH"]) + "x" + std::to_string(g["HEIGHT"]), "-i",
                                display_->name() + "+" + std::to_string(g["X"]) + "," + std::to_string(g["Y"]), "-frames:v",
                                "1", shot});
    if (grab.status != 0) throw std::runtime_error("screenshot failed: " + grab.err);
    return ReadPng(shot);
  }

  // A screenshot and two pictures the one it caught lies between: the title
  // is set after its picture is on the screen, so the one caught is that of
  // the latest title before, or a later one, but not past the picture after
  // the one whose title was latest just after the shot.
  struct Shot {
    Drawn before, after;
    Picture picture;
  };
  Shot TakeShot() {
    Shot shot;
    shot.before = Latest();
    shot.picture = Screenshot();
    const std::int64_t seen = Latest().frame;
    shot.after = AwaitPicture([&](const Drawn& d) { return d.frame > seen; }, "after the screenshot");
    return shot;
  }

  // The tallest column shown of the two-part file at `width`, and the one of
  // the tone where the pictures are: shots are taken until one falls within a
  // part.
  struct Seen {
    std::int64_t tallest = -1, expected = -1;
    Shot shot;
  };
  Seen SeenOfTwoParts(int width) {
    Seen seen;
    const bool caught = Eventually([&] {
      seen.shot = TakeShot();
      const Shot& s = seen.shot;
      const std::optional<double> tone = TwoPartTone(s.before.sample, s.after.sample);
      if (!tone || s.picture.width != width || s.before.width != width || s.after.width != width) return false;
      seen.tallest = TallestColumn(s.picture, true);
      seen.expected = ColumnNearest(*tone, width);
      return true;
    });
    if (!caught) throw std::runtime_error("no screenshot " + std::to_string(width) + " wide within one part of the file");
    return seen;
  }

  std::string Tone(const std::string& name, double seconds, const Signal& signal, int rate = 44100) const {
    const std::string path = folder_ / name;
    WriteAudio(path, kWav16, rate, 2, static_cast<std::int64_t>(seconds * rate), signal);
    return path;
  }

  // What the device played, as stereo pairs: SDL's silence while nothing was
  // queued, before, after and between, left out.
  std::vector<float> Played() const {
    const std::string raw = ReadFile(sound_);
    std::vector<float> all(raw.size() / sizeof(float) / 2 * 2), played;
    std::memcpy(all.data(), raw.data(), all.size() * sizeof(float));
    for (std::size_t i = 0; i < all.size(); i += 2)
      if (all[i] != 0.0f || all[i + 1] != 0.0f) played.insert(played.end(), {all[i], all[i + 1]});
    return played;
  }

  static std::unique_ptr<VirtualDisplay> display_;
  static std::unique_ptr<ChildProgram> windowManager_;
  ScratchFolder folder_;
  std::string sound_ = folder_ / "played.raw";
  std::optional<ChildProgram> player_;
  std::string window_;
};

std::unique_ptr<VirtualDisplay> PlayWindow::display_;
std::unique_ptr<ChildProgram> PlayWindow::windowManager_;

// Whether the picture holds the display's three colours: the grey bars and
// the light-blue and light-red outlines. The screen may round a channel of
// 128 to 127 on its way there.
bool HasTheDisplaysColours(const Picture& picture) {
  const auto near = [](std::uint32_t p, std::uint32_t colour) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  bool grey = false, blue = false, red = false;
  for (const std::uint32_t p : picture.pixels) {
    grey = grey || near(p, 0x808080);
    blue = blue || near(p, 0x8080FF);
    red = red || near(p, 0xFF8080);
  }
  return grey && blue && red;
}

double CrossingsPerSecond(const std::vector<float>& stereo, int channel) {
  int crossings = 0;
  for (std::size_t i = 2 + channel; i < stereo.size(); i += 2)
    if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) ++crossings;
  return crossings * 44100.0 / static_cast<double>(stereo.size() / 2);
}

TEST_F(PlayWindow, ShowsTheSoundBeingPlayedAndQuitsOnQ) {
  const std::string file = Tone("tones.wav", 30.0, Tones(1000, 400, 0.12));
  StartPlaying(file);
  AwaitPicture([](const Drawn& d) { return d.sample >= kRate / 2; }, "half a second in");
  const Picture picture = TakeShot().picture;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 360);
  EXPECT_TRUE(HasTheDisplaysColours(picture));
  EXPECT_EQ(TallestColumn(picture, true), ColumnNearest(1000, 640));
  EXPECT_EQ(TallestColumn(picture, false), ColumnNearest(400, 640));

  const Drawn paused = Key("space");
  ASSERT_TRUE(paused.paused);
  Press("q");
  EXPECT_EQ(Ended(kPatience), 0) << "q must close the window";

  // The device got the file's sound, its tones on their channels, up to
  // where it was paused; past it by no more than the device's buffer and
  // what was queued for it.
  const std::vector<float> played = Played();
  ASSERT_FALSE(played.empty()) << "no sound was played";
  const auto length = static_cast<std::int64_t>(played.size() / 2);
  EXPECT_GE(length, paused.sample - kRate / 20);
  EXPECT_LE(length, paused.sample + kRate * 3 / 10);
  EXPECT_NEAR(CrossingsPerSecond(played, 0), 1000.0, 20.0);
  EXPECT_NEAR(CrossingsPerSecond(played, 1), 400.0, 10.0);
}

TEST_F(PlayWindow, ResizesSeeksPausesAndGoesFullScreenFromTheKeyboard) {
  // 400 Hz, then 3000 Hz swelling and fading three times a second, so that
  // pictures of it keep changing. Whatever the phase in the 512 samples, the
  // tallest column of each is the one tuned nearest.
  const std::string file = Tone("two.wav", 120.0, [](double t, float* left, float* right) {
    const double swell = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 3 * t);
    *left = *right = static_cast<float>(t < 20.0 ? 0.12 * std::sin(2 * std::numbers::pi * 400 * t)
                                                 : 0.12 * swell * std::sin(2 * std::numbers::pi * 3000 * t));
  }, 22050);
  const std::int64_t low = ColumnNearest(400, 500), high = ColumnNearest(3000, 500);
  StartPlaying(file);
  AwaitPicture([](const Drawn& d) { return d.sample >= kRate / 2; }, "half a second in");
  ASSERT_EQ(Xdotool({"windowsize", window_, "500", "300"}).status, 0);
  AwaitPicture([](const Drawn& d) { return d.width == 500 && d.height == 300; }, "at the new size");
  Seen seen = SeenOfTwoParts(500);
  EXPECT_EQ(seen.tallest, seen.expected) << "drawn at the new size";

  const Drawn up = Key("Up");
  EXPECT_EQ(up.seekTo, up.keyAt + 30 * kRate) << "thirty seconds on";
  seen = SeenOfTwoParts(500);
  EXPECT_GE(seen.shot.before.sample, up.seekTo - kRate / 10) << "the pictures go on from there";
  EXPECT_EQ(seen.tallest, high);
  const Picture moving = seen.shot.picture;
  EXPECT_TRUE(Eventually([&] { return TakeShot().picture.pixels != moving.pixels; })) << "playing moves";

  const Drawn paused = Key("space");
  ASSERT_TRUE(paused.paused) << "the title says paused";
  const Shot still = TakeShot();
  AwaitPicture([&](const Drawn& d) { return d.frame > still.after.frame + 10; }, "ten more while paused");
  const Shot later = TakeShot();
  EXPECT_EQ(later.picture.pixels, still.picture.pixels) << "paused holds still";
  EXPECT_EQ(later.after.sample, paused.sample);

  // Seeks while paused land on the sample and show it at once.
  struct Seek {
    const char* key;
    double landsAt;  // seconds
    std::int64_t shows;
  };
  for (const Seek& seek : {Seek{"Home", 0, -1}, Seek{"Right", 5, low}, Seek{"Up", 35, high}, Seek{"Down", 5, low},
                           Seek{"Right", 10, low}, Seek{"Right", 15, low}, Seek{"Right", 20, -1}, Seek{"Right", 25, high}}) {
    const Drawn landed = Key(seek.key);
    const auto at = static_cast<std::int64_t>(seek.landsAt * kRate);
    EXPECT_TRUE(landed.paused) << seek.key;
    EXPECT_EQ(landed.seekTo, at) << seek.key;
    EXPECT_EQ(landed.sample, at) << seek.key;
    if (seek.shows >= 0) {
      EXPECT_EQ(SeenOfTwoParts(500).tallest, seek.shows) << seek.key << " to " << seek.landsAt;
    }
  }

  EXPECT_FALSE(Key("space").paused);
  AwaitPicture([](const Drawn& d) { return d.sample > 25 * kRate; }, "playing on");
  EXPECT_EQ(SeenOfTwoParts(500).tallest, high) << "playing on after the pause";

  Key("f");
  AwaitPicture([](const Drawn& d) { return d.width == 1024 && d.height == 768; }, "full screen");
  auto geometry = Geometry();
  EXPECT_EQ(geometry["WIDTH"], 1024);
  EXPECT_EQ(geometry["HEIGHT"], 768);
  EXPECT_EQ(SeenOfTwoParts(1024).tallest, ColumnNearest(3000, 1024)) << "at full-screen size";
  Key("Escape");  // leaves full screen
  AwaitPicture([](const Drawn& d) { return d.width == 500 && d.height == 300; }, "back in the window");
  EXPECT_EQ(Geometry()["WIDTH"], 500);

  EXPECT_EQ(Ended(0ms), -1) << "still playing";
  Press("Escape");  // in a window, closes it
  EXPECT_EQ(Ended(kPatience), 0);
}

TEST_F(PlayWindow, ClosesByItselfAtTheEndOfTheFile) {
  const std::string file = Tone("short.wav", 1.0, Tones(440, 440, 0.1));
  Spawn({"play", file, "--size", "640x360"});
  EXPECT_EQ(Ended(kPatience), 0);
  // The whole second was played before it closed.
  const std::vector<float> played = Played();
  EXPECT_NEAR(static_cast<double>(played.size() / 2), 44100.0, 441.0);
  EXPECT_NEAR(CrossingsPerSecond(played, 0), 440.0, 10.0);
}

// An MP3 whose header claims 65,535 frames (28 minutes) over a second of
// sound: play ends with the sound, not with the claim.
TEST_F(PlayWindow, EndsWhereTheSoundDoesWhateverTheHeaderClaims) {
  const std::string wav = Tone("claims.wav", 1.0, Tones(440, 440, 0.1)), mp3 = folder_ / "claims.mp3";
  ASSERT_EQ(testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-i", wav, "-c:a", "libmp3lame", mp3}).status, 0);
  std::string bytes = ReadFile(mp3);
  auto tag = bytes.find("Info");
  if (tag == std::string::npos) tag = bytes.find("Xing");
  ASSERT_NE(tag, std::string::npos) << "no frame count in the encoder's header";
  ASSERT_TRUE(bytes[tag + 7] & 1) << "the header has no frame count";
  for (int i = 0; i < 4; ++i) bytes[tag + 8 + i] = static_cast<char>(i < 2 ? 0x00 : 0xFF);
  WriteText(mp3, bytes);
  Spawn({"play", mp3, "--size", "640x360"});
  EXPECT_EQ(Ended(kPatience), 0) << "still playing the minutes the header claims";
  EXPECT_NEAR(static_cast<double>(Played().size() / 2), 44100.0, 4410.0);
}

TEST_F(PlayWindow, WithoutADisplaySaysSoInOneLine) {
  const std::string file = Tone("any.wav", 0.5, Tones(440, 440));
  const RunResult run = testing::Run(kKelvane, {"play", file}, {"DISPLAY=", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("kelvane: cannot open a window", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

// With no display at all SDL would draw off screen, unseen, for the whole
// file, and exit 0; kelvane says so instead, before a sound is played.
TEST_F(PlayWindow, WithNoDisplayAtAllSaysSoAtOnce) {
  const std::string file = Tone("any.wav", 1.0, Tones(440, 440));
  const RunResult run = testing::Run(kKelvane, {"play", file},
                                     {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvane: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}

}  // namespace
}  // namespace kelvane::testing
