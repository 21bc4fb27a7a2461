// kelvane listen against a real sound server: a PulseAudio of the test's
// own, in a private runtime folder, with a null sink as its output. The
// server's own client plays a tone into the sink; listen --monitor must
// show the tone's column in its window, under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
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

TEST(Listen, ShowsAToneThatAnotherProgramPlays) {
  const std::string pulseaudio = Installed("pulseaudio"), pacat = Installed("pacat"), pactl = Installed("pactl"),
                    xvfb = Installed("Xvfb"), xdotool = Installed("xdotool");
  if (pulseaudio.empty() || pacat.empty() || pactl.empty())
    GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps installs pulseaudio and pulseaudio-utils)";
  if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ScratchFolder folder;
  const std::string runtime = folder / "runtime";
  fs::create_directories(runtime);
  const std::string socket = runtime + "/native";
  const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
                                                "PULSE_RUNTIME_PATH=" + runtime + "/pulse",
                                                "PULSE_STATE_PATH=" + runtime + "/state",
                                                "PULSE_SERVER=unix:" + socket};
  // Whatever the test's end, nothing it started outlives it: each child
  // is stopped as it goes out of scope, the last started first.
  const ChildProgram server(Launch{
      .program = pulseaudio,
      .arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                    "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                    "module-null-sink sink_name=kelvane_null sink_properties=device.description=KelvaneNull"},
      .environment = environment});
  const bool up = Await([&] { return testing::Run(pactl, {"info"}, environment).status == 0; });
  if (!up) {
    GTEST_SKIP() << "the PulseAudio server did not start here";
  }

  // The listing is one device name a line, each as --device takes it; the
  // note of which one --monitor takes goes apart, to standard error.
  const RunResult listed = testing::Run(kKelvane, {"listen", "--list-devices"}, environment);
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::istringstream names(listed.out);
  bool monitorListed = false;
  for (std::string name; std::getline(names, name);) {
    monitorListed = monitorListed || name == "Monitor of KelvaneNull";
    const RunResult opened = testing::Run(kKelvane, {"listen", "--device", name, "-o", folder / "one-%d.png", "--duration",
                                                     "0.05", "--size", "8x8", "-q"},
                                          environment);
    EXPECT_EQ(opened.status, 0) << "a listed line is a device: '" << name << "': " << opened.err;
  }
  EXPECT_TRUE(monitorListed) << listed.out;
  EXPECT_EQ(listed.err, "kelvane: --monitor is 'Monitor of KelvaneNull': what the default output plays\n");

  // A 1500 Hz tone on the left, quiet enough that no bar reaches the edge.
  std::string tone;
  for (int n = 0; n < 44100 * 60; ++n) {
    const auto value = static_cast<std::int16_t>(std::lrint(0.12 * 32767.0 * std::sin(2 * std::numbers::pi * 1500.0 * n / 44100.0)));
    for (int channel = 0; channel < 2; ++channel) {
      const std::int16_t sample = channel == 0 ? value : 0;
      tone.push_back(static_cast<char>(sample & 0xFF));
      tone.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  WriteText(folder / "tone.raw", tone);
  const ChildProgram player(Launch{.program = pacat,
                                  .arguments = {"--playback", "--raw", "--device=kelvane_null", "--format=s16le",
                                                "--rate=44100", "--channels=2", folder / "tone.raw"},
                                  .environment = environment});

  const VirtualDisplay x("800x600x24");
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  const std::string display = x.name();
  // The server has named its display; wait until it takes clients too.
  ASSERT_TRUE(Await([&] { return testing::Run(xdotool, {"getdisplaygeometry"}, {"DISPLAY=" + display}).status == 0; }))
      << "Xvfb takes no clients";
  std::vector<std::string> listenEnvironment = environment;
  listenEnvironment.insert(listenEnvironment.end(), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=pulseaudio"});
  ChildProgram listener(Launch{.program = kKelvane,
                               .arguments = {"listen", "--monitor", "--size", "640x360"},
                               .environment = listenEnvironment,
                               .output = folder / "said.txt",
                               .errors = folder / "complaints.txt"});

  std::string window;
  Await([&] {
    std::istringstream found(testing::Run(xdotool, {"search", "--name", "^Kelvane - listening"}, {"DISPLAY=" + display}).out);
    found >> window;
    return !window.empty() || listener.Ended() >= 0;
  });
  ASSERT_FALSE(window.empty()) << "no window; kelvane said: " << ReadFile(folder / "complaints.txt");
  const std::int64_t expected = ColumnNearest(1500.0, 640);
  std::int64_t shown = -1;
  Await([&] {
    std::map<std::string, int> g;
    std::istringstream lines(testing::Run(xdotool, {"getwindowgeometry", "--shell", window}, {"DISPLAY=" + display}).out);
    for (std::string line; std::getline(lines, line);)
      if (const auto equals = line.find('='); equals != std::string::npos)
        g[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    if (g["WIDTH"] != 640 || g["HEIGHT"] != 360) return false;
    const RunResult grab = testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                                                   "-video_size", "640x360", "-i",
                                                   display + "+" + std::to_string(g["X"]) + "," + std::to_string(g["Y"]),
                                                   "-frames:v", "1", folder / "shot.png"});
    if (grab.status != 0) return false;
    shown = TallestColumn(ReadPng(folder / "shot.png"), true);
    return shown == expected;
  });
  EXPECT_EQ(shown, expected) << "the tone's column, as the window shows it";
  testing::Run(xdotool, {"key", "--window", window, "q"}, {"DISPLAY=" + display});
  EXPECT_EQ(listener.Ended(90s), 0);
  const std::string said = ReadFile(folder / "said.txt");
  EXPECT_NE(said.find("pictures followed the sound by"), std::string::npos) << said;
  RecordProperty("latency", said);
  std::printf("%s", said.c_str());

  // -o writes what it would show for --duration: frames with the tone's
  // column, or a video with the captured sound in it.
  const RunResult frames = testing::Run(kKelvane, {"listen", "--monitor", "-o", folder / "cap-%02d.png", "--duration",
                                                   "1", "--size", "640x360", "--fps", "10", "-q"},
                                        environment);
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_FALSE(fs::exists(folder / "cap-10.png"));
  EXPECT_EQ(TallestColumn(ReadPng(folder / "cap-09.png"), true), expected);
  const RunResult video = testing::Run(kKelvane, {"listen", "--monitor", "-o", folder / "cap.mkv", "--duration", "1",
                                                  "--size", "64x36", "-q"},
                                       environment);
  ASSERT_EQ(video.status, 0) << video.err;
  const RunResult probe = testing::Run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                                            "csv=p=0", folder / "cap.mkv"});
  EXPECT_EQ(probe.out, "video\naudio\n");
}

}  // namespace
}  // namespace kelvane::testing
