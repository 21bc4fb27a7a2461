// kelvane listen against a real sound server: a PulseAudio of the test's
// own, in a private runtime folder, with a null sink as its output. The
// server's own client plays a tone into the sink; listen --monitor must
// show the tone's column in its window, under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "module/column_walk.h"
#include "support/program_test_support.h"
#include "support/virtual_display.h"

namespace kelvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string kKelvane = KELVANE_PROGRAM;

// Polls `ready` until it holds or `limit` has passed: the server, the X
// server and the window come up in their own time, which on a machine busy
// with the rest of the suite can be long; the limit only ends a hung run.
bool Await(const std::function<bool()>& ready, std::chrono::seconds limit = 90s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

// With no display SDL would draw off screen, unseen, while capturing for
// ever; listen says so instead, at once, as play does.
TEST(Listen, WithNoDisplaySaysSoAtOnce) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"},
        std::vector<std::string>{"DISPLAY=", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}}) {
    const RunResult run = testing::Run(kKelvane, {"listen"}, environment);
    EXPECT_EQ(run.status, 1) << environment[1];
    EXPECT_EQ(run.err.rfind("kelvane: cannot open a window", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  const RunResult run = testing::Run(kKelvane, {"listen"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(run.err, "kelvane: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}

// With no device at all (ALSA, given a configuration that defines none),
// each listing is empty and what is said of it goes to standard error, so
// that completion never offers the note as a device's name.
TEST(Listen, WithNoDevicesTheListingIsEmptyAndTheNoteApart) {
  ScratchFolder folder;
  WriteText(folder / "alsa.conf", "");
  for (const char* command : {"listen", "play"}) {
    const RunResult listed = testing::Run(kKelvane, {command, "--list-devices"},
                                          {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + folder / "alsa.conf"});
    EXPECT_EQ(listed.status, 0) << command << ": " << listed.err;
    EXPECT_EQ(listed.out, "") << command;
    EXPECT_EQ(listed.err.rfind("kelvane: no devices to ", 0), 0u) << command << ": " << listed.err;
    EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 1) << command << ": " << listed.err;
  }
}

// A PulseAudio server without any sound card names no default output or
// input, on which SDL's audio crashes as it starts: the listings are empty
// with their notes apart, and play and listen say so in one line, exit 1.
TEST(Listen, ASoundServerWithoutDevicesIsSaidInOneLine) {
  const std::string pulseaudio = Installed("pulseaudio"), pactl = Installed("pactl");
  if (pulseaudio.empty() || pactl.empty())
    GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps installs pulseaudio and pulseaudio-utils)";
  ScratchFolder folder;
  const std::string runtime = folder / "runtime";
  fs::create_directories(runtime);
  const std::vector<std::string> environment = {
      "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "PULSE_RUNTIME_PATH=" + runtime + "/pulse",
      "PULSE_STATE_PATH=" + runtime + "/state", "PULSE_SERVER=unix:" + runtime + "/native",
      "SDL_AUDIODRIVER=pulseaudio"};
  const ChildProgram server(Launch{
      .program = pulseaudio,
      .arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                    "module-native-protocol-unix socket=" + runtime + "/native auth-anonymous=1"},
      .environment = environment});
  if (!Await([&] { return testing::Run(pactl, {"info"}, environment).status == 0; }))
    GTEST_SKIP() << "the PulseAudio server did not start here";

  for (const char* command : {"listen", "play"}) {
    const RunResult listed = testing::Run(kKelvane, {command, "--list-devices"}, environment);
    EXPECT_EQ(listed.status, 0) << command << ": " << listed.err;
    EXPECT_EQ(listed.out, "") << command;
    EXPECT_EQ(listed.err.rfind("kelvane: no devices to ", 0), 0u) << command << ": " << listed.err;
    EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 1) << command << ": " << listed.err;
  }
  const std::string song = folder / "song.wav";
  WriteWav(song, 44100, 2, 44100, [](double, float* left, float* right) { *left = *right = 0.1f; });
  // With a display, so that nothing else stops them first.
  const VirtualDisplay display("640x480x24");
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start here";
  std::vector<std::string> shown = environment;
  shown.push_back("DISPLAY=" + display.name());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"play", song}, std::vector<std::string>{"listen", "--monitor"},
        std::vector<std::string>{"listen"}}) {
    const RunResult run = testing::Run(kKelvane, arguments, shown);
    EXPECT_EQ(run.status, 1) << arguments[0] << ": " << run.err;
    EXPECT_EQ(run.err, "kelvane: the sound server has no sound device: nothing to play on or capture from\n")
        << arguments[0];
  }
}

// A PulseAudio server of the test's own whose default output is a null
// sink, a tone played into it on the left, and an X server: each test has
// its own, stopped as they go out of scope, the last started first.
class ListenServer : public ::testing::Test {
 protected:
  void SetUp() override {
    pulseaudio_ = Installed("pulseaudio");
    pacat_ = Installed("pacat");
    pactl_ = Installed("pactl");
    xdotool_ = Installed("xdotool");
    if (pulseaudio_.empty() || pacat_.empty() || pactl_.empty())
      GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps installs pulseaudio and pulseaudio-utils)";
    if (Installed("Xvfb").empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const std::string runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    const std::string socket = runtime + "/native";
    environment_ = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "PULSE_RUNTIME_PATH=" + runtime + "/pulse",
                    "PULSE_STATE_PATH=" + runtime + "/state", "PULSE_SERVER=unix:" + socket};
    server_.emplace(Launch{
        .program = pulseaudio_,
        .arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                      "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                      "module-null-sink sink_name=kelvane_null sink_properties=device.description=KelvaneNull"},
        .environment = environment_});
    if (!Await([&] { return testing::Run(pactl_, {"info"}, environment_).status == 0; }))
      GTEST_SKIP() << "the PulseAudio server did not start here";

    // A 1500 Hz tone on the left, quiet enough that no bar reaches the
    // edge, played at a low latency, so that the sink passes it on in
    // small blocks as it comes.
    std::string tone;
    for (int n = 0; n < 44100 * 60; ++n) {
      const auto value =
          static_cast<std::int16_t>(std::lrint(0.12 * 32767.0 * std::sin(2 * std::numbers::pi * 1500.0 * n / 44100.0)));
      for (int channel = 0; channel < 2; ++channel) {
        const std::int16_t sample = channel == 0 ? value : 0;
        tone.push_back(static_cast<char>(sample & 0xFF));
        tone.push_back(static_cast<char>((sample >> 8) & 0xFF));
      }
    }
    WriteText(folder_ / "tone.raw", tone);
    player_.emplace(Launch{.program = pacat_,
                           .arguments = {"--playback", "--raw", "--device=kelvane_null", "--format=s16le",
                                         "--rate=44100", "--channels=2", "--latency-msec=50", folder_ / "tone.raw"},
                           .environment = environment_});

    x_.emplace("800x600x24");
    ASSERT_FALSE(x_->name().empty()) << "Xvfb did not start";
    // The server has named its display; wait until it takes clients too.
    ASSERT_TRUE(Await([&] { return X({"getdisplaygeometry"}).status == 0; })) << "Xvfb takes no clients";
  }

  RunResult X(const std::vector<std::string>& arguments) const {
    return testing::Run(xdotool_, arguments, {"DISPLAY=" + x_->name()});
  }

  // kelvane with the environment of a window on the test's display, each
  // picture reported in its title and in reports.txt.
  ChildProgram Listen(const std::vector<std::string>& arguments) const {
    std::vector<std::string> environment = environment_;
    environment.insert(environment.end(), {"DISPLAY=" + x_->name(), "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=pulseaudio", "KELVANE_PLAY_REPORT=1",
                                           "KELVANE_PLAY_REPORT_FILE=" + folder_ / "reports.txt"});
    fs::remove(folder_ / "reports.txt");
    return ChildProgram(Launch{.program = kKelvane, .arguments = arguments, .environment = environment,
                               .output = folder_ / "said.txt", .errors = folder_ / "complaints.txt"});
  }

  // The window of `listener`, once it has shown a picture: SDL may replace
  // the first window it opens with one that suits the renderer.
  std::string WindowOf(ChildProgram& listener) const {
    std::string window;
    Await([&] {
      std::istringstream(X({"search", "--name", "^Kelvane - listening.*[|] frame "}).out) >> window;
      return !window.empty() || listener.Ended() >= 0;
    });
    return window;
  }

  // The samples captured by the latest picture reported; -1 before any.
  std::int64_t Captured() const {
    std::istringstream lines(ReadFile(folder_ / "reports.txt"));
    std::int64_t latest = -1;
    for (std::string line; std::getline(lines, line);)
      if (const auto at = line.find(" sample "); at != std::string::npos)
        latest = std::stoll(line.substr(at + std::strlen(" sample ")));
    return latest;
  }

  // Q, and its release again: a window that the press closes can leave
  // xdotool without its release, and the X server would hold Q down for the
  // next window.
  void PressQ(const std::string& window) const {
    X({"key", "--window", window, "q"});
    X({"keyup", "q"});
  }

  ScratchFolder folder_;
  std::string pulseaudio_, pacat_, pactl_, xdotool_;
  std::vector<std::string> environment_;
  std::optional<ChildProgram> server_, player_;
  std::optional<VirtualDisplay> x_;
};

TEST_F(ListenServer, ShowsAToneThatAnotherProgramPlays) {
  // The listing is one device name a line, each as --device takes it; the
  // note of which one --monitor takes goes apart, to standard error.
  const RunResult listed = testing::Run(kKelvane, {"listen", "--list-devices"}, environment_);
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::istringstream names(listed.out);
  bool monitorListed = false;
  for (std::string name; std::getline(names, name);) {
    monitorListed = monitorListed || name == "Monitor of KelvaneNull";
    const RunResult opened = testing::Run(kKelvane, {"listen", "--device", name, "-o", folder_ / "one-%d.png", "--duration",
                                                     "0.05", "--size", "8x8", "-q"},
                                          environment_);
    EXPECT_EQ(opened.status, 0) << "a listed line is a device: '" << name << "': " << opened.err;
  }
  EXPECT_TRUE(monitorListed) << listed.out;
  EXPECT_EQ(listed.err, "kelvane: --monitor is 'Monitor of KelvaneNull': what the default output plays\n");

  ChildProgram listener = Listen({"listen", "--monitor", "--size", "640x360"});
  const std::string window = WindowOf(listener);
  ASSERT_FALSE(window.empty()) << "no window; kelvane said: " << ReadFile(folder_ / "complaints.txt");
  const std::string display = x_->name();
  const std::int64_t expected = ColumnNearest(1500.0, 640);
  std::int64_t shown = -1;
  Await([&] {
    std::map<std::string, int> g;
    std::istringstream lines(X({"getwindowgeometry", "--shell", window}).out);
    for (std::string line; std::getline(lines, line);)
      if (const auto equals = line.find('='); equals != std::string::npos)
        g[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    if (g["WIDTH"] != 640 || g["HEIGHT"] != 360) return false;
    const RunResult grab = testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                                                   "-video_size", "640x360", "-i",
                                                   display + "+" + std::to_string(g["X"]) + "," + std::to_string(g["Y"]),
                                                   "-frames:v", "1", folder_ / "shot.png"});
    if (grab.status != 0) return false;
    shown = TallestColumn(ReadPng(folder_ / "shot.png"), true);
    return shown == expected;
  });
  EXPECT_EQ(shown, expected) << "the tone's column, as the window shows it";
  PressQ(window);
  EXPECT_EQ(listener.Ended(90s), 0);
  const std::string said = ReadFile(folder_ / "said.txt");
  EXPECT_NE(said.find("pictures followed the sound by"), std::string::npos) << said;
  RecordProperty("latency", said);
  std::printf("%s", said.c_str());

  // -o writes what it would show for --duration: frames with the tone's
  // column, or a video with the captured sound in it.
  const RunResult frames = testing::Run(kKelvane, {"listen", "--monitor", "-o", folder_ / "cap-%02d.png", "--duration",
                                                   "1", "--size", "640x360", "--fps", "10", "-q"},
                                        environment_);
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_FALSE(fs::exists(folder_ / "cap-10.png"));
  EXPECT_EQ(TallestColumn(ReadPng(folder_ / "cap-09.png"), true), expected);
  const RunResult video = testing::Run(kKelvane, {"listen", "--monitor", "-o", folder_ / "cap.mkv", "--duration", "1",
                                                  "--size", "64x36", "-q"},
                                       environment_);
  ASSERT_EQ(video.status, 0) << video.err;
  const RunResult probe = testing::Run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                                            "csv=p=0", folder_ / "cap.mkv"});
  EXPECT_EQ(probe.out, "video\naudio\n");
}

// play --device plays on the device named, not on the default output: its
// stream joins that sink of the test's server; a name no device has is
// refused in one line.
TEST_F(ListenServer, PlayOnTheDeviceNamedAndRefusesAnUnknownOne) {
  const std::string other = "sink_name=kelvane_other sink_properties=device.description=KelvaneOther";
  ASSERT_EQ(testing::Run(pactl_, {"load-module", "module-null-sink", other}, environment_).status, 0);
  const RunResult listed = testing::Run(kKelvane, {"play", "--list-devices"}, environment_);
  EXPECT_NE(("\n" + listed.out).find("\nKelvaneOther\n"), std::string::npos) << listed.out;
  const std::string file = folder_ / "tone.wav";
  WriteAudio(file, kWav16, 44100, 2, 44100 * 60, Tones(440, 440, 0.1));
  ChildProgram unknown = Listen({"play", file, "--device", "NoSuchCard"});
  EXPECT_EQ(unknown.Ended(90s), 1);
  EXPECT_EQ(ReadFile(folder_ / "complaints.txt"),
            "kelvane: no sound device is named 'NoSuchCard' (see kelvane play --list-devices)\n");

  // The sinks' indices by name, and the sink each playing stream joined.
  const auto column = [&](const std::vector<std::string>& listing, std::size_t first, std::size_t second) {
    std::map<std::string, std::string> pairs;
    std::istringstream lines(testing::Run(pactl_, listing, environment_).out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream words(line);
      for (std::string word; std::getline(words, word, '\t');) fields.push_back(word);
      if (fields.size() > std::max(first, second)) pairs[fields[first]] = fields[second];
    }
    return pairs;
  };
  const std::string otherIndex = column({"list", "short", "sinks"}, 1, 0)["kelvane_other"];
  ASSERT_FALSE(otherIndex.empty());
  const std::map<std::string, std::string> before = column({"list", "short", "sink-inputs"}, 0, 1);
  ChildProgram player = Listen({"play", file, "--device", "KelvaneOther", "--size", "160x90"});
  std::map<std::string, std::string> joined;  // the streams that came since
  Await([&] {
    joined = column({"list", "short", "sink-inputs"}, 0, 1);
    std::erase_if(joined, [&](const auto& input) { return before.count(input.first) != 0; });
    return !joined.empty() || player.Ended() >= 0;
  });
  ASSERT_FALSE(joined.empty()) << "no stream; kelvane said: " << ReadFile(folder_ / "complaints.txt");
  for (const auto& [input, sink] : joined) EXPECT_EQ(sink, otherIndex) << "stream " << input;
  player.Stop();
}

// -o without --duration records while the window shows, until Q or the
// first Ctrl-C, and then finishes the video: its pictures and its sound are
// the tone's, for at least as long as the window had shown when stopped.
TEST_F(ListenServer, RecordsUntilStoppedAndFinishesTheVideo) {
  struct Row {
    const char* how;
    bool key;  // Q, else SIGINT
  };
  for (const Row& row : {Row{"by Q", true}, Row{"by Ctrl-C", false}}) {
    SCOPED_TRACE(row.how);
    const std::string out = folder_ / (row.key ? "by-q.mkv" : "by-interrupt.mkv");
    ChildProgram listener =
        Listen({"listen", "--monitor", "-o", out, "--codec", "ffv1", "--size", "320x180", "--fps", "30"});
    const std::string window = WindowOf(listener);
    ASSERT_FALSE(window.empty()) << "no window; kelvane said: " << ReadFile(folder_ / "complaints.txt");
    ASSERT_TRUE(Await([&] { return Captured() >= 44100 || listener.Ended() >= 0; }) && listener.Ended() < 0)
        << "no second captured; kelvane ended with " << listener.Ended() << ", saying "
        << ReadFile(folder_ / "said.txt") << ReadFile(folder_ / "complaints.txt");
    const std::int64_t captured = Captured();
    if (row.key)
      PressQ(window);
    else
      kill(listener.pid(), SIGINT);
    ASSERT_EQ(listener.Ended(90s), 0) << ReadFile(folder_ / "complaints.txt");
    EXPECT_NE(ReadFile(folder_ / "said.txt").find("wrote " + out + ": "), std::string::npos)
        << ReadFile(folder_ / "said.txt");

    const RunResult streams = testing::Run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_type",
                                                                "-of", "csv=p=0", out});
    EXPECT_EQ(streams.out, "video\naudio\n") << streams.err;
    const RunResult counted =
        testing::Run("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                          "stream=nb_read_frames", "-of", "csv=p=0", out});
    ASSERT_EQ(counted.status, 0) << counted.err;
    EXPECT_GE(std::stoll(counted.out), captured * 30 / 44100 - 1) << "frames of all that was captured";
    ASSERT_EQ(testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-ss", "0.9", "-i", out, "-frames:v", "1",
                                               folder_ / "frame.png"}).status, 0);
    EXPECT_EQ(TallestColumn(ReadPng(folder_ / "frame.png"), true), ColumnNearest(1500.0, 320));
    const RunResult sound = testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", out, "-map", "0:a", "-f",
                                                             "f32le", "-ac", "2", "-ar", "44100", folder_ / "sound.raw"});
    ASSERT_EQ(sound.status, 0) << sound.err;
    const std::string raw = ReadFile(folder_ / "sound.raw");
    std::vector<float> stereo(raw.size() / sizeof(float));
    std::memcpy(stereo.data(), raw.data(), stereo.size() * sizeof(float));
    // The tone's periods on the left, in the second half (the tone reaches
    // the sink's monitor a moment after the capture begins), leaving out
    // the gaps a busy machine may leave in the sound.
    std::int64_t periods = 0, span = 0;
    float right = 0.0f;
    std::size_t last = 0;
    for (std::size_t i = stereo.size() / 4 * 2 + 2; i < stereo.size(); i += 2) {
      right = std::max(right, std::abs(stereo[i + 1]));
      if (!(stereo[i - 2] < 0.0f && stereo[i] >= 0.0f)) continue;
      const std::size_t length = (i - last) / 2;
      if (last != 0 && length >= 20 && length <= 40) {
        ++periods;
        span += static_cast<std::int64_t>(length);
      }
      last = i;
    }
    ASSERT_GT(periods, 500) << "no tone on the left";
    EXPECT_NEAR(44100.0 * static_cast<double>(periods) / static_cast<double>(span), 1500.0, 15.0)
        << "the tone on the left";
    EXPECT_LT(right, 0.001f) << "silence on the right";
  }
}

// Stopped before the device gave any sound, there is nothing to record:
// kelvane says so and leaves no file. The sink is suspended, so that its
// monitor gives nothing, and resumed once the window has gone, so that the
// capture lets go of the device.
TEST_F(ListenServer, StoppedBeforeAnySoundSaysNothingWasRecorded) {
  ASSERT_EQ(testing::Run(pactl_, {"suspend-sink", "kelvane_null", "1"}, environment_).status, 0);
  const std::string out = folder_ / "empty.mkv";
  ChildProgram listener = Listen({"listen", "--monitor", "-o", out, "--size", "320x180"});
  const std::string window = WindowOf(listener);
  ASSERT_FALSE(window.empty()) << "no window; kelvane said: " << ReadFile(folder_ / "complaints.txt");
  ASSERT_EQ(Captured(), 0);
  PressQ(window);
  EXPECT_TRUE(Await([&] { return X({"search", "--name", "^Kelvane - listening"}).out.empty(); })) << "the window stays";
  ASSERT_EQ(testing::Run(pactl_, {"suspend-sink", "kelvane_null", "0"}, environment_).status, 0);
  EXPECT_EQ(listener.Ended(90s), 1);
  EXPECT_EQ(ReadFile(folder_ / "complaints.txt"),
            "kelvane: nothing was recorded: the recording stopped before any sound came from Monitor of KelvaneNull\n");
  EXPECT_EQ(ScratchFolder::EntriesOf(folder_.path()),
            (std::vector<std::string>{"complaints.txt", "reports.txt", "runtime", "said.txt", "tone.raw"}))
      << "nothing left behind";
}

}  // namespace
}  // namespace kelvane::testing
