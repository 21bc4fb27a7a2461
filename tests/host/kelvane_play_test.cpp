// kelvane play in a real window under Xvfb, with openbox as the window
// manager, keys typed by xdotool and screenshots taken with ffmpeg; the
// sound goes to SDL's disk driver, so what was played can be read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "host_test_support.h"
#include "module/column_walk.h"

namespace kelvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string kKelvane = KELVANE_PROGRAM;

pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
            int outputFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits up to `limit` for pid to end: its status, or -1 if it is still running.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

class PlayWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Xvfb picks a free display and writes its number to the descriptor.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  {}, -1);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    // Undecorated windows, so that a window's position is its picture's.
    const std::string config = (fs::temp_directory_path() / ("kelvane-openbox-" + number + ".xml")).string();
    WriteText(config,
              "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><theme><keepBorder>no</keepBorder></theme><applications>"
              "<application class=\"*\"><decor>no</decor></application></applications></openbox_config>\n");
    windowManager_ = Spawn({"openbox", "--config-file", config}, {"DISPLAY=" + display_});
    std::this_thread::sleep_for(500ms);
  }

  static void TearDownTestSuite() {
    for (pid_t pid : {windowManager_, xvfb_})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
  }

  void TearDown() override {
    if (player_ > 0 && WaitFor(player_, 0ms) < 0) {
      kill(player_, SIGKILL);
      waitpid(player_, nullptr, 0);
    }
  }

  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound_};
  }

  RunResult Xdotool(const std::vector<std::string>& arguments) const {
    return testing::Run("/usr/bin/xdotool", arguments, {"DISPLAY=" + display_});
  }

  // Starts kelvane play on file and waits for its window.
  void StartPlaying(const std::string& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> command = {kKelvane, "play", file, "--size", "640x360"};
    command.insert(command.end(), options.begin(), options.end());
    player_ = Spawn(command, Environment());
    ASSERT_GT(player_, 0);
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (window_.empty() && std::chrono::steady_clock::now() < giveUp) {
      std::istringstream found(Xdotool({"search", "--name", "^Kelvane - "}).out);
      found >> window_;
      if (window_.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(window_.empty()) << "no window";
    std::this_thread::sleep_for(600ms);  // let it draw a few pictures
  }

  void Key(const std::string& key) {
    Xdotool({"key", "--window", window_, key});
    std::this_thread::sleep_for(200ms);
  }

  std::map<std::string, int> Geometry() const {
    std::map<std::string, int> geometry;
    std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", window_}).out);
    for (std::string line; std::getline(lines, line);)
      if (const auto equals = line.find('='); equals != std::string::npos)
        geometry[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    return geometry;
  }

  // The tallest column the window shows, once it is `expected`, or what it
  // still is after a few seconds: a busy machine can be a picture or two late.
  std::int64_t TallestShown(bool up, std::int64_t expected, int width) const;

  std::string Title() const { return Xdotool({"getwindowname", window_}).out; }

  // What the window shows on the screen.
  Picture Screenshot() const {
    auto g = Geometry();
    const std::string shot = folder_ / "shot.png";
    const RunResult grab =
        testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                std::to_string(g["WIDTH"]) + "x" + std::to_string(g["HEIGHT"]), "-i",
                                display_ + "+" + std::to_string(g["X"]) + "," + std::to_string(g["Y"]), "-frames:v",
                                "1", shot});
    if (grab.status != 0) throw std::runtime_error("screenshot failed: " + grab.err);
    return ReadPng(shot);
  }

  std::string Tone(const std::string& name, double seconds, const Signal& signal, int rate = 44100) const {
    const std::string path = folder_ / name;
    WriteAudio(path, kWav16, rate, 2, static_cast<std::int64_t>(seconds * rate), signal);
    return path;
  }

  static pid_t xvfb_, windowManager_;
  static std::string display_;
  ScratchFolder folder_;
  std::string sound_ = folder_ / "played.raw";
  pid_t player_ = -1;
  std::string window_;
};

pid_t PlayWindow::xvfb_ = -1, PlayWindow::windowManager_ = -1;
std::string PlayWindow::display_;

// Whether condition holds within a few seconds: a busy machine can be a
// moment late with a window or a title.
bool Eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + 3s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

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

std::int64_t PlayWindow::TallestShown(bool up, std::int64_t expected, int width) const {
  const auto giveUp = std::chrono::steady_clock::now() + 3s;
  std::int64_t tallest = -1;
  do {
    const Picture picture = Screenshot();
    tallest = picture.width == width ? TallestColumn(picture, up) : -1;
    if (tallest == expected) break;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < giveUp);
  return tallest;
}

double CrossingsPerSecond(const std::vector<float>& stereo, int channel) {
  int crossings = 0;
  for (std::size_t i = 2 + channel; i < stereo.size(); i += 2)
    if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) ++crossings;
  return crossings * 44100.0 / static_cast<double>(stereo.size() / 2);
}

TEST_F(PlayWindow, ShowsTheSoundBeingPlayedAndQuitsOnQ) {
  const std::string file = Tone("tones.wav", 6.0, Tones(1000, 300, 0.12));
  StartPlaying(file);
  const Picture picture = Screenshot();
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 360);
  EXPECT_TRUE(HasTheDisplaysColours(picture));
  EXPECT_EQ(TallestShown(true, ColumnNearest(1000, 640), 640), ColumnNearest(1000, 640));
  EXPECT_EQ(TallestShown(false, ColumnNearest(300, 640), 640), ColumnNearest(300, 640));
  Key("q");
  EXPECT_EQ(WaitFor(player_, 3s), 0) << "q must close the window";

  // The device got the file's sound: its tones, on their channels, for
  // about as long as the window was open.
  std::string raw = ReadFile(sound_);
  std::vector<float> played(raw.size() / sizeof(float));
  std::memcpy(played.data(), raw.data(), played.size() * sizeof(float));
  const auto first = std::find_if(played.begin(), played.end(), [](float s) { return s != 0.0f; });
  ASSERT_NE(first, played.end()) << "no sound was played";
  std::vector<float> sounding(first - (first - played.begin()) % 2, played.end());
  while (sounding.size() >= 2 && sounding.back() == 0.0f) sounding.pop_back();
  sounding.resize(sounding.size() / 2 * 2);
  const double seconds = static_cast<double>(sounding.size() / 2) / 44100.0;
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 5.0);
  EXPECT_NEAR(CrossingsPerSecond(sounding, 0), 1000.0, 20.0);
  EXPECT_NEAR(CrossingsPerSecond(sounding, 1), 300.0, 10.0);
}

TEST_F(PlayWindow, ResizesSeeksPausesAndGoesFullScreenFromTheKeyboard) {
  // 200 Hz for 20 seconds, then 3000 Hz swelling and fading three times a
  // second: wide stretches, so that a busy machine cannot run out of one.
  const std::string file = Tone("two.wav", 120.0, [](double t, float* left, float* right) {
    const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t);
    *left = *right = static_cast<float>(t < 20.0 ? 0.12 * std::sin(2 * std::numbers::pi * 200 * t)
                                                 : 0.12 * swell * std::sin(2 * std::numbers::pi * 3000 * t));
  }, 22050);
  const std::int64_t low = ColumnNearest(200, 500), high = ColumnNearest(3000, 500);
  StartPlaying(file);
  ASSERT_EQ(Xdotool({"windowsize", window_, "500", "300"}).status, 0);
  EXPECT_EQ(TallestShown(true, low, 500), low) << "drawn at the new size";

  Key("Up");  // thirty seconds on
  EXPECT_EQ(TallestShown(true, high, 500), high);
  const Picture moving = Screenshot();
  std::this_thread::sleep_for(150ms);
  EXPECT_NE(Screenshot().pixels, moving.pixels) << "playing moves";

  Key("space");
  EXPECT_TRUE(Eventually([&] { return Title().find("(paused)") != std::string::npos; }));
  const Picture still = Screenshot();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Screenshot().pixels, still.pixels) << "paused holds still";
  Key("space");
  EXPECT_TRUE(Eventually([&] { return Title().find("(paused)") == std::string::npos; }));

  Key("f");
  EXPECT_TRUE(Eventually([&] {
    auto geometry = Geometry();
    return geometry["WIDTH"] == 1024 && geometry["HEIGHT"] == 768;
  })) << "full screen";
  EXPECT_EQ(TallestShown(true, ColumnNearest(3000, 1024), 1024), ColumnNearest(3000, 1024)) << "at full-screen size";
  Key("Escape");  // leaves full screen
  EXPECT_TRUE(Eventually([&] { return Geometry()["WIDTH"] == 500; }));

  Key("Home");  // back to the start
  EXPECT_EQ(TallestShown(true, low, 500), low);
  for (int i = 0; i < 4; ++i) Key("Right");  // twenty seconds on, five at a time
  EXPECT_EQ(TallestShown(true, high, 500), high);
  Key("Down");  // thirty back: the start
  EXPECT_EQ(TallestShown(true, low, 500), low);

  EXPECT_EQ(WaitFor(player_, 0ms), -1) << "still playing";
  Key("Escape");  // in a window, closes it
  EXPECT_EQ(WaitFor(player_, 3s), 0);
}

TEST_F(PlayWindow, ClosesByItselfAtTheEndOfTheFile) {
  const std::string file = Tone("short.wav", 1.0, Tones(440, 440, 0.1));
  const auto started = std::chrono::steady_clock::now();
  StartPlaying(file);
  EXPECT_EQ(WaitFor(player_, 5s), 0);
  EXPECT_GT(std::chrono::steady_clock::now() - started, 900ms) << "the whole second is played first";
}

TEST_F(PlayWindow, WithoutADisplaySaysSoInOneLine) {
  const std::string file = Tone("any.wav", 0.5, Tones(440, 440));
  const RunResult run = testing::Run(kKelvane, {"play", file}, {"DISPLAY=", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("kelvane: cannot open a window", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace kelvane::testing
