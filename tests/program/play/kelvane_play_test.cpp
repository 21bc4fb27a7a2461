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
  // The rest of the report by its words: "item" 2/3, "volume", "mute",
  // "gain" (dB), "auto", "info", "help", "shot" (sample, name, dB),
  // "status" (the rest of the line).
  std::map<std::string, std::string> said;
  std::string name;  // the file the title names
  std::string of(const std::string& word) const { return said.count(word) != 0 ? said.at(word) : ""; }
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
  drawn.name = title.substr(std::strlen("Kelvane - "), title.find_first_of(" |", std::strlen("Kelvane - ")) - std::strlen("Kelvane - "));
  const std::size_t rest = title.find(" item ", bar);
  if (rest != std::string::npos) {
    std::istringstream words(title.substr(rest));
    for (std::string word; words >> word;) {
      if (word == "status") {
        std::string line;
        std::getline(words, line);
        drawn.said[word] = line.empty() ? "" : line.substr(1);
        break;
      }
      std::string value, more;
      words >> value;
      if (word == "shot")
        for (int i = 0; i < 2 && words >> more;) value += " " + more, ++i;
      drawn.said[word] = value;
    }
  }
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

// Each test has an X server and a window manager of its own, so that
// nothing one leaves on a display (a window, a key held down) reaches the
// next.
class PlayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<VirtualDisplay>("1024x768x24");
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    // Undecorated windows, so that a window's position is its picture's.
    const std::string config = folder_ / "openbox.xml", ready = folder_ / "openbox.ready";
    WriteText(config,
              "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><theme><keepBorder>no</keepBorder></theme><applications>"
              "<application class=\"*\"><decor>no</decor></application></applications></openbox_config>\n");
    // openbox runs its start-up command once it manages windows.
    windowManager_ = std::make_unique<ChildProgram>(
        Launch{.program = Tool("openbox"),
               .arguments = {"--config-file", config, "--startup", "touch " + ready},
               .environment = {"DISPLAY=" + display_->name()}});
    ASSERT_TRUE(Eventually([&] { return fs::exists(ready); })) << "openbox did not start";
    fs::remove(ready);
  }

  void TearDown() override {
    if (player_) player_->Stop(SIGKILL);
  }

  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_->name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound_,
            "KELVANE_PLAY_REPORT=1", "KELVANE_PLAY_REPORT_FILE=" + reports_,
            "XDG_CONFIG_HOME=" + folder_.path().string()};
  }

  // The report of every picture drawn so far, in order, the last ones too.
  std::vector<Drawn> Reports() const {
    std::vector<Drawn> all;
    std::istringstream lines(ReadFile(reports_));
    for (std::string line; std::getline(lines, line);)
      if (const std::optional<Drawn> drawn = ParseTitle(line)) all.push_back(*drawn);
    return all;
  }

  RunResult Xdotool(const std::vector<std::string>& arguments) const {
    return testing::Run("/usr/bin/xdotool", arguments, {"DISPLAY=" + display_->name()});
  }

  // Starts kelvane with arguments, reporting in its title.
  void Spawn(const std::vector<std::string>& arguments) {
    player_.emplace(Launch{.program = kKelvane, .arguments = arguments, .environment = Environment(),
                           .errors = folder_ / "said.txt", .folder = folder_.path().string()});
  }

  // The player's exit status once it has ended, waiting up to limit for
  // that; -1 while it runs.
  int Ended(std::chrono::milliseconds limit) { return player_->Ended(limit); }

  // Starts kelvane play on file and waits for its window to show a picture:
  // SDL may replace the first window it opens with one that suits the
  // renderer, and only the last one draws.
  void StartPlaying(const std::string& file, const std::vector<std::string>& options = {}) {
    StartPlaying(std::vector<std::string>{file}, options);
  }
  void StartPlaying(const std::vector<std::string>& files, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"play"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    // At 0 dB unless asked, so that a bar's height is the file's.
    arguments.insert(arguments.end(), {"--size", "640x360", "--gain", "0"});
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
      throw std::runtime_error("no picture " + what +
                               (Ended(0ms) >= 0 ? ": kelvane ended with " + std::to_string(Ended(0ms)) + ", saying " + ReadFile(folder_ / "said.txt")
                                                : "; the title: " + Title()));
    return *drawn;
  }

  Drawn Latest() {
    return AwaitPicture([](const Drawn&) { return true; }, "at all");
  }

  // A window that the press itself closes can leave xdotool without its
  // release, whether it then stops at an X error or not: the X server holds
  // the key down, and every later window of the display takes it as pressed
  // anew (a held q quits each at once). A release of its own lets it go.
  void Press(const std::string& key) const {
    Xdotool({"key", "--window", window_, key});
    Xdotool({"keyup", key});
  }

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

  // SDL's silence within what the device played, in samples: how long the
  // device ran dry, in all.
  std::int64_t SilenceWithin() const {
    const std::string raw = ReadFile(sound_);
    std::vector<float> all(raw.size() / sizeof(float) / 2 * 2);
    std::memcpy(all.data(), raw.data(), all.size() * sizeof(float));
    std::size_t first = 0, last = all.size();
    while (first < last && all[first] == 0.0f && all[first + 1] == 0.0f) first += 2;
    while (last > first && all[last - 2] == 0.0f && all[last - 1] == 0.0f) last -= 2;
    std::int64_t silent = 0;
    for (std::size_t i = first; i < last; i += 2) silent += all[i] == 0.0f && all[i + 1] == 0.0f ? 1 : 0;
    return silent;
  }

  ScratchFolder folder_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProgram> windowManager_;
  std::string sound_ = folder_ / "played.raw";
  std::string reports_ = folder_ / "reports.txt";
  std::optional<ChildProgram> player_;
  std::string window_;
};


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

// play ends once the end of the file is heard: the picture of the end is
// the last, and the device has played every sample by then. A device slower
// than the clock (the disk driver waiting twice a buffer's time between
// buffers) holds the pictures back with it, and a slow pace of pictures
// neither lets the device run dry nor keeps the end waiting.
TEST_F(PlayWindow, ClosesByItselfOnceTheEndIsHeard) {
  struct Row {
    const char* what;
    std::vector<std::string> options, environment;
  };
  for (const Row& row : {Row{"at the display's pace", {}, {}}, Row{"at five pictures a second", {"--fps", "5"}, {}},
                         Row{"on a slow device", {}, {"SDL_DISKAUDIODELAY=46"}}}) {
    SCOPED_TRACE(row.what);
    fs::remove(sound_);
    const std::string file = Tone("short.wav", 1.0, Tones(440, 440, 0.1));
    std::vector<std::string> arguments = {"play", file, "--size", "640x360"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), row.environment.begin(), row.environment.end());
    player_.emplace(Launch{.program = kKelvane, .arguments = arguments, .environment = environment,
                           .errors = folder_ / "said.txt", .folder = folder_.path().string()});
    ASSERT_EQ(Ended(kPatience), 0) << ReadFile(folder_ / "said.txt");
    // The whole second was played before it closed, and only it.
    const std::vector<float> played = Played();
    EXPECT_NEAR(static_cast<double>(played.size() / 2), 44100.0, 441.0);
    EXPECT_NEAR(CrossingsPerSecond(played, 0), 440.0, 10.0);
    // Left dry between turns, the device would be silent for a third of the
    // second; a busy machine may leave a moment of it.
    EXPECT_LT(SilenceWithin(), kRate / 5) << "the device ran dry";

    const std::vector<Drawn> reports = Reports();
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i)
      ASSERT_GE(reports[i].sample, reports[i - 1].sample) << "picture " << reports[i].frame << " went back";
    EXPECT_EQ(reports.back().sample, kRate) << "the last picture is of the end";
    const auto atTheEnd =
        std::count_if(reports.begin(), reports.end(), [](const Drawn& d) { return d.sample >= kRate; });
    EXPECT_EQ(atTheEnd, 1) << "pictures drawn once the end was heard";
  }
}

// --fps sets the pace of the pictures: counted over two seconds of sound
// heard, there are as many as asked for, give or take what a busy machine
// adds or takes away.
TEST_F(PlayWindow, DrawsThePicturesASecondThatFpsAsksFor) {
  const std::string file = Tone("paced.wav", 3.0, Tones(440, 440, 0.1));
  for (const int fps : {8, 24}) {
    SCOPED_TRACE(fps);
    Spawn({"play", file, "--size", "320x180", "--fps", std::to_string(fps)});
    ASSERT_EQ(Ended(kPatience), 0) << ReadFile(folder_ / "said.txt");
    const std::vector<Drawn> reports = Reports();
    const auto within = std::count_if(reports.begin(), reports.end(),
                                      [](const Drawn& d) { return d.sample >= kRate / 2 && d.sample < kRate * 5 / 2; });
    EXPECT_GE(within, 2 * fps * 7 / 10);
    EXPECT_LE(within, 2 * fps * 13 / 10);
  }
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


// How far the tallest bar of the picture reaches up from the centre line.
int Reach(const Picture& picture) {
  int best = 0;
  for (int x = 0; x < picture.width; ++x)
    for (int y = 0; y < picture.height / 2; ++y)
      if ((picture.at(x, y) & 0xFFFFFF) != 0) {
        best = std::max(best, picture.height / 2 - y);
        break;
      }
  return best;
}

// Pixels of the overlay's text in a part of a screenshot: near white, which
// the display's own colours never are.
int TextPixels(const Picture& picture, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const std::uint32_t p = picture.at(x, y);
      if ((p >> 16 & 0xFF) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0) ++count;
    }
  return count;
}

std::string Seconds(std::int64_t sample) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", static_cast<double>(sample) / kRate);
  return text;
}

// Three files in turn: each ends into the next, N and P move between them,
// and the title says which; the window closes after the last.
TEST_F(PlayWindow, PlaysAListOfFilesInOrderWithNextAndPreviousKeys) {
  const std::string first = Tone("one.wav", 1.0, Tones(400, 400, 0.12));
  const std::string second = Tone("two.wav", 60.0, Tones(3000, 3000, 0.12));
  const std::string third = Tone("three.wav", 1.5, Tones(1000, 1000, 0.12));
  WriteText(folder_ / "list.m3u", "#EXTM3U\none.wav\ntwo.wav\n");
  StartPlaying({folder_ / "list.m3u", third}, {"--gain", "0"});
  const Drawn opening = Latest();
  EXPECT_EQ(opening.name, "one.wav");
  EXPECT_EQ(opening.of("item"), "1/3");
  const Drawn next = AwaitPicture([](const Drawn& d) { return d.of("item") == "2/3"; }, "of the second file");
  EXPECT_EQ(next.name, "two.wav") << "the first ended into the second";
  EXPECT_EQ(next.of("status"), "2/3  two.wav") << "the status line says which";
  AwaitPicture([](const Drawn& d) { return d.sample > kRate / 2 && d.of("item") == "2/3"; }, "into the second");
  EXPECT_EQ(TallestColumn(TakeShot().picture, true), ColumnNearest(3000, 640));
  // Each key of both pairs: N and PageDown on, P and PageUp back to the
  // file before, from its start.
  const struct {
    const char *key, *item, *name;
  } moves[] = {{"n", "3/3", "three.wav"},
               {"Prior", "2/3", "two.wav"},
               {"Next", "3/3", "three.wav"},
               {"p", "2/3", "two.wav"},
               {"n", "3/3", "three.wav"}};
  for (const auto& move : moves) {
    const Drawn moved = Key(move.key);
    EXPECT_EQ(moved.of("item"), move.item) << "after " << move.key;
    EXPECT_EQ(moved.name, move.name) << "after " << move.key;
    if (std::string(move.item) == "2/3") {
      EXPECT_EQ(moved.seekTo, 0) << "after " << move.key << ": the file before, from its start";
    }
  }
  EXPECT_EQ(Ended(kPatience), 0) << "closed after the last file";
}

// --loop plays the list again from its first file once the last has ended,
// and goes on.
TEST_F(PlayWindow, LoopPlaysTheListAgainAfterItsLastFile) {
  const std::string first = Tone("one.wav", 0.5, Tones(400, 400, 0.12));
  const std::string second = Tone("two.wav", 0.5, Tones(3000, 3000, 0.12));
  StartPlaying({first, second}, {"--loop", "--gain", "0"});
  AwaitPicture([](const Drawn& d) { return d.of("item") == "2/2"; }, "of the second file");
  const Drawn again = AwaitPicture([](const Drawn& d) { return d.of("item") == "1/2"; }, "of the first file again");
  EXPECT_EQ(again.name, "one.wav");
  EXPECT_EQ(Ended(0ms), -1) << "still playing";
}

// Files of a list follow one another in the device with no gap: from its
// first sample on, the device played each file's samples exactly, as
// 16-bit samples become floats (s / 32768), the next one's first right
// after the last one's last, and nothing after the last file. Pictures go
// from file to file in order, each at its own positions, and the one after
// a change says so. A file that cannot be played is skipped on the way,
// and a slow device holds the change back with it.
TEST_F(PlayWindow, PlaysTheFilesOfAListWithoutAGapBetweenThem) {
  // Never zero, so that any silence in between shows; each file its own pattern.
  const auto pattern = [](std::int64_t samples, int step, int base) {
    std::vector<std::int16_t> stereo;
    for (std::int64_t n = 0; n < samples; ++n) {
      const auto left = static_cast<std::int16_t>(base + n * step % 4000);
      stereo.insert(stereo.end(), {left, static_cast<std::int16_t>(-left)});
    }
    return stereo;
  };
  struct File {
    const char* name;
    std::vector<std::int16_t> stereo;
  };
  const std::vector<File> files = {{"one.wav", pattern(kRate * 7 / 10, 7, 1000)},
                                   {"two.wav", pattern(kRate, 13, -9000)},
                                   {"three.wav", pattern(kRate / 2, 29, 3000)}};
  for (const File& file : files) WriteBytes(folder_ / file.name, WavBytes16(kRate, 2, file.stereo));
  WriteText(folder_ / "broken.wav", "not a sound at all\n");
  struct Row {
    const char* what;
    std::vector<std::string> list, environment;
  };
  for (const Row& row : {Row{"three files", {"one.wav", "two.wav", "three.wav"}, {}},
                         Row{"one unplayable between, on a slow device",
                             {"one.wav", "broken.wav", "two.wav", "three.wav"},
                             {"SDL_DISKAUDIODELAY=46"}}}) {
    SCOPED_TRACE(row.what);
    fs::remove(sound_);
    std::vector<std::string> arguments = {"play"};
    for (const std::string& name : row.list) arguments.push_back(folder_ / name);
    arguments.insert(arguments.end(), {"--size", "320x180"});
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), row.environment.begin(), row.environment.end());
    player_.emplace(Launch{.program = kKelvane, .arguments = arguments, .environment = environment,
                           .errors = folder_ / "said.txt", .folder = folder_.path().string()});
    ASSERT_EQ(Ended(kPatience), 0) << ReadFile(folder_ / "said.txt");
    const std::string said = ReadFile(folder_ / "said.txt");
    EXPECT_EQ(said.find("kelvane: skipping") != std::string::npos, row.list.size() == 4) << said;

    std::vector<float> expected;
    for (const File& file : files)
      for (const std::int16_t sample : file.stereo) expected.push_back(static_cast<float>(sample) / 32768.0f);
    const std::string raw = ReadFile(sound_);
    std::vector<float> all(raw.size() / sizeof(float));
    std::memcpy(all.data(), raw.data(), all.size() * sizeof(float));
    std::size_t first = 0;
    while (first < all.size() && all[first] == 0.0f) ++first;
    ASSERT_GE(all.size() - first, expected.size()) << "less was played than the files hold";
    std::size_t differ = 0;
    while (differ < expected.size() && all[first + differ] == expected[differ]) ++differ;
    EXPECT_EQ(differ, expected.size()) << "the sound differs at sample " << differ / 2 << " of the three files' "
                                       << expected.size() / 2 << ", where the device played "
                                       << all[first + differ];
    EXPECT_TRUE(std::all_of(all.begin() + static_cast<std::ptrdiff_t>(first + expected.size()), all.end(),
                            [](float s) { return s == 0.0f; }))
        << "sound after the last file";

    const std::vector<Drawn> reports = Reports();
    ASSERT_FALSE(reports.empty());
    std::size_t shown = 0;  // the file of the pictures, in files
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const Drawn& d = reports[i];
      const auto at = std::find_if(files.begin(), files.end(), [&](const File& f) { return d.name == f.name; });
      ASSERT_NE(at, files.end()) << "picture " << d.frame << " is of " << d.name;
      const auto file = static_cast<std::size_t>(at - files.begin());
      ASSERT_GE(file, shown) << "picture " << d.frame << " went back to " << d.name;
      EXPECT_EQ(d.of("item"), std::to_string(file + 1 + (file > 0 && row.list.size() == 4 ? 1 : 0)) + "/" +
                                  std::to_string(row.list.size()));
      if (file > 0) {
        EXPECT_GE(d.sample, 0) << "picture " << d.frame << ": the change is heard at the next file's start";
      }
      EXPECT_LE(d.sample, static_cast<std::int64_t>(at->stereo.size() / 2)) << "picture " << d.frame;
      if (file > shown) {
        EXPECT_EQ(d.of("status"), d.of("item") + "  " + d.name) << "the first picture of " << d.name;
      } else if (i > 0) {
        EXPECT_GE(d.sample, reports[i - 1].sample) << "picture " << d.frame << " went back";
      }
      shown = file;
    }
    EXPECT_EQ(shown, files.size() - 1) << "the last file was never shown";
    EXPECT_EQ(reports.back().sample, static_cast<std::int64_t>(files.back().stereo.size() / 2))
        << "the last picture is of the end";
  }
}

// Gain keys change the picture's level a decibel at a time, and the
// screenshot key writes the module's picture as snapshot draws it.
TEST_F(PlayWindow, GainKeysScaleThePictureAndScreenshotsMatchSnapshot) {
  const std::string file = Tone("steady.wav", 60.0, Tones(1000, 1000, 0.1));
  StartPlaying(file, {"--gain", "0"});
  AwaitPicture([](const Drawn& d) { return d.sample > kRate / 2; }, "half a second in");
  const auto shoot = [&] {
    const std::string before = Latest().of("shot");
    Press("s");
    return AwaitPicture([&](const Drawn& d) { return d.of("shot") != before; }, "after the screenshot key");
  };
  const Drawn plain = shoot();
  EXPECT_EQ(plain.of("status").rfind("screenshot steady-0m", 0), 0u) << plain.of("status");
  std::istringstream shot(plain.of("shot"));
  std::int64_t at = 0;
  std::string name, decibels;
  shot >> at >> name >> decibels;
  ASSERT_TRUE(fs::exists(folder_ / name)) << name;
  const RunResult snapshot = testing::Run(kKelvane, {"snapshot", file, "--at", Seconds(at), "--size", "640x360",
                                                     "--no-config", "-o", folder_ / "snapshot.png"});
  ASSERT_EQ(snapshot.status, 0) << snapshot.err;
  const Picture pressed = ReadPng(folder_ / name);
  EXPECT_EQ(pressed.pixels, ReadPng(folder_ / "snapshot.png").pixels) << "the screenshot is snapshot's picture";

  for (int i = 0; i < 6; ++i) Key("equal");
  const Drawn louder = AwaitPicture([](const Drawn& d) { return d.of("gain") == "6.000"; }, "six decibels up");
  EXPECT_EQ(louder.of("auto"), "0");
  EXPECT_EQ(louder.of("status"), "level +6 dB");
  std::istringstream raised(shoot().of("shot"));
  raised >> at >> name;
  const double factor = static_cast<double>(Reach(ReadPng(folder_ / name))) / Reach(pressed);
  EXPECT_NEAR(factor, 2.0, 0.15) << "6 dB is twice as high";
  Key("minus");
  EXPECT_EQ(AwaitPicture([](const Drawn& d) { return d.of("gain") == "5.000"; }, "a decibel down").of("status"),
            "level +5 dB");
  EXPECT_EQ(Key("a").of("auto"), "1") << "A follows the loudness";
  EXPECT_EQ(Key("a").of("auto"), "0");
  EXPECT_EQ(Ended(0ms), -1);
}

// The overlay shows the title, time and length on I, over the picture and
// not in it, and hides itself; the keys show on H until H again.
TEST_F(PlayWindow, OverlayShowsOnAKeyAndHidesItself) {
  const std::string file = Tone("quiet.wav", 60.0, Tones(1000, 1000, 0.05));
  StartPlaying(file);
  AwaitPicture([](const Drawn& d) { return d.sample > kRate / 4; }, "a quarter second in");
  EXPECT_EQ(Latest().of("info"), "0");
  EXPECT_EQ(TextPixels(TakeShot().picture, 0, 0, 320, 90), 0) << "no text before";
  Press("i");
  AwaitPicture([](const Drawn& d) { return d.of("info") == "1"; }, "with the overlay");
  Shot shown = TakeShot();
  if (shown.after.of("info") == "1") {
    EXPECT_GT(TextPixels(shown.picture, 0, 0, 320, 90), 50) << "the title and time, top left";
  }
  AwaitPicture([](const Drawn& d) { return d.of("info") == "0"; }, "with the overlay hidden again");
  EXPECT_EQ(TextPixels(TakeShot().picture, 0, 0, 320, 90), 0) << "hidden";
  EXPECT_EQ(Key("h").of("help"), "1");
  EXPECT_GT(TextPixels(TakeShot().picture, 160, 60, 480, 300), 200) << "the keys, in the middle";
  EXPECT_EQ(Key("question").of("help"), "0");
  // A screenshot is the module's picture alone, whatever is over it.
  Press("i");
  AwaitPicture([](const Drawn& d) { return d.of("info") == "1"; }, "with the overlay");
  Press("s");
  const Drawn shot = AwaitPicture([](const Drawn& d) { return d.of("shot") != "-1 - 0.000000"; }, "shot");
  std::istringstream words(shot.of("shot"));
  std::int64_t at = 0;
  std::string name;
  words >> at >> name;
  EXPECT_EQ(TextPixels(ReadPng(folder_ / name), 0, 0, 320, 90), 0) << "no text in the screenshot";
}

// M silences the sound and 9 and 0 turn it down and up; the picture is drawn
// from the sound as the file has it all the while.
TEST_F(PlayWindow, MuteAndVolumeChangeTheSoundNotThePicture) {
  const std::string file = Tone("loud.wav", 60.0, Tones(1000, 1000, 0.2));
  StartPlaying(file, {"--gain", "0"});
  AwaitPicture([](const Drawn& d) { return d.sample > kRate / 2; }, "half a second in");
  const Drawn muted = Key("m");
  EXPECT_EQ(muted.of("mute"), "1");
  EXPECT_EQ(muted.of("status"), "sound off");
  const Drawn later = AwaitPicture([&](const Drawn& d) { return d.sample > muted.keyAt + kRate; }, "a second muted");
  EXPECT_EQ(TallestColumn(TakeShot().picture, true), ColumnNearest(1000, 640)) << "still drawn while muted";
  const Drawn unmuted = Key("m");
  EXPECT_EQ(unmuted.of("mute"), "0");
  EXPECT_EQ(Key("9").of("volume"), "90");
  const Drawn softer = Key("9");
  EXPECT_EQ(softer.of("volume"), "80");
  EXPECT_EQ(softer.of("status"), "volume 80%");
  AwaitPicture([&](const Drawn& d) { return d.sample > softer.keyAt + kRate / 2; }, "half a second softer");
  Press("q");
  ASSERT_EQ(Ended(kPatience), 0);
  (void)later;

  // What the device played: the tone, exact silence while muted for as
  // long as the mute lasted (within what was queued), the tone again, and
  // at the end at 80% of its height.
  const std::string raw = ReadFile(sound_);
  std::vector<float> all(raw.size() / sizeof(float));
  std::memcpy(all.data(), raw.data(), all.size() * sizeof(float));
  std::size_t first = 0;
  while (first < all.size() && all[first] == 0.0f) ++first;
  std::size_t longest = 0, run = 0, last = all.size();
  while (last > first && all[last - 1] == 0.0f) --last;
  for (std::size_t i = first; i < last; i += 2) {
    run = all[i] == 0.0f && all[i + 1] == 0.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const double mutedFor = static_cast<double>(unmuted.keyAt - muted.keyAt) / kRate;
  EXPECT_NEAR(static_cast<double>(longest) / kRate, mutedFor, 0.3) << "silent while muted";
  float peak = 0.0f;
  for (std::size_t i = last - 2 * kRate / 4; i < last; ++i) peak = std::max(peak, std::abs(all[i]));
  EXPECT_NEAR(peak, 0.2f * 0.8f, 0.01f) << "softer at the end";
}

// A click pauses, a double-click goes full screen (and leaves the pause as
// it was), the wheel seeks, moving the mouse shows the overlay.
TEST_F(PlayWindow, TheMouseDoesWhatItsKeysDo) {
  const std::string file = Tone("mouse.wav", 120.0, Tones(1000, 1000, 0.1));
  StartPlaying(file);
  AwaitPicture([](const Drawn& d) { return d.sample > kRate / 2; }, "half a second in");
  const auto click = [&](const std::vector<std::string>& how) {
    const std::int64_t keys = Latest().keys;
    std::vector<std::string> arguments = {"mousemove", "--window", window_, "300", "200", "click"};
    arguments.insert(arguments.end(), how.begin(), how.end());
    Xdotool(arguments);
    return AwaitPicture([&](const Drawn& d) { return d.keys > keys; }, "after the mouse");
  };
  // Clicks close together count on: the second of a pair goes full screen
  // and undoes the pause of the first, and an odd one pauses, however
  // soon it follows.
  click({"--repeat", "2", "--delay", "80", "1"});
  const Drawn full = AwaitPicture([](const Drawn& d) { return d.width == 1024 && d.height == 768; }, "full screen");
  EXPECT_FALSE(full.paused) << "a double-click leaves the pause as it was";
  EXPECT_TRUE(click({"1"}).paused);
  const Drawn wheeled = click({"4"});
  EXPECT_EQ(wheeled.seekTo, wheeled.keyAt + 5 * kRate) << "the wheel up seeks forward";
  const Drawn down = click({"5"});
  EXPECT_EQ(down.seekTo, std::max<std::int64_t>(down.keyAt - 5 * kRate, 0));
  Xdotool({"mousemove", "--window", window_, "100", "100"});
  EXPECT_EQ(AwaitPicture([](const Drawn& d) { return d.of("info") == "1"; }, "the mouse moved").of("info"), "1");
}

}  // namespace
}  // namespace kelvane::testing
