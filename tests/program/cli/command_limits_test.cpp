// Every limit of kelvane's command line at its edge and one step past it,
// lengths that are not a whole number of frames, and the exit status of each
// class of complaint: 0 done, 2 a command line it cannot use, 1 a failure of
// the work. Each run either succeeds silently or says one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "support/program_test_support.h"
#include "support/wav_file.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

void Music(double t, float* left, float* right) {
  *left = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 330 * t * (1 + t)));
  *right = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 1500 * t));
}

// One second of stereo at 44,100 Hz: 44,100 samples, 60 frames at 60 fps.
std::string OneSecond(const ScratchFolder& folder) {
  const std::string path = folder / "second.wav";
  WriteWav(path, 44100, 2, 44100, Music);
  return path;
}

// A run and what it must come to: its exit status, and for a complaint a
// part of the one line it prints. "@" in an argument stands for the folder.
struct Case {
  std::vector<std::string> arguments;
  int status;
  std::string says;
};

std::string Shown(const std::vector<std::string>& arguments) {
  std::string line = "kelvane";
  for (const std::string& a : arguments) line += " " + a;
  return line;
}

void Expect(const ScratchFolder& folder, const Case& c, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> arguments;
  for (std::string a : c.arguments) {
    if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, folder.path().string());
    arguments.push_back(a);
  }
  const std::vector<std::string> before = folder.Entries();
  const RunResult run = Run(kKelvane, arguments, environment);
  const std::string shown = Shown(c.arguments);
  EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.err, "") << shown;
  } else {
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << ": " << run.err;
    EXPECT_EQ(run.err.rfind("kelvane", 0), 0u) << shown << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << ": " << run.err;
    EXPECT_EQ(folder.Entries(), before) << shown << " left something behind";
  }
}

TEST(TimeField, EachAtItsEdgeAndOneStepPast) {
  ScratchFolder folder;
  const std::string input = OneSecond(folder);
  // A time that reads but lies past the end of the file fails the work (1)
  // and shows as it was read; one that does not read is a usage mistake (2).
  const std::string notATime = "--at must be a time", pastTheEnd = " is past the end";
  const std::vector<std::pair<std::string, Case>> cases = {
      {"0.5", {{}, 0, ""}},
      {"1", {{}, 0, ""}},  // the very end is a moment of the file
      // Times that print alike to a tenth are shown with the decimals that
      // tell them apart.
      {"1.0001", {{}, 1, "--at 0:01.0001" + pastTheEnd}},
      {"1.0001", {{}, 1, ", which lasts 0:01.0000\n"}},
      {"1.00003", {{}, 1, "--at 0:01.00002" + pastTheEnd}},  // a sample past the end
      {"1.04", {{}, 1, "--at 0:01.04" + pastTheEnd}},
      {"0:59", {{}, 1, "--at 0:59.0" + pastTheEnd}},
      {"0:60", {{}, 2, notATime}},
      {"0:59.9", {{}, 1, "--at 0:59.9" + pastTheEnd}},
      {"0:60.0", {{}, 2, notATime}},
      {"59:59", {{}, 1, "--at 59:59.0" + pastTheEnd}},
      {"0:60:00", {{}, 2, notATime}},
      {"0:59:59.9", {{}, 1, "--at 59:59.9" + pastTheEnd}},
      {"1:00:60", {{}, 2, notATime}},
      // The first field has no ceiling of 60.
      {"60", {{}, 1, "--at 1:00.0" + pastTheEnd}},
      {"75:00", {{}, 1, "--at 1:15:00.0" + pastTheEnd}},
      {".5", {{}, 0, ""}},
      {"0:00.5", {{}, 0, ""}},
      {".", {{}, 2, notATime}},
      {"1.5:00", {{}, 2, notATime}},
      {":30", {{}, 2, notATime}},
      {"1:", {{}, 2, notATime}},
      {"1:2:3:4", {{}, 2, notATime}},
      {"-1", {{}, 2, notATime}},
      {"1000:00:00", {{}, 1, "--at 1000:00:00.0" + pastTheEnd}},
      {"1000:00:00.1", {{}, 2, "up to 1000 hours"}},
      {"3600000", {{}, 1, "--at 1000:00:00.0" + pastTheEnd}},
      {"3600000.1", {{}, 2, "up to 1000 hours"}},
  };
  for (auto [at, c] : cases) {
    c.arguments = {"snapshot", input, "--at", at, "-o", "@/at.png", "--size", "16x8"};
    Expect(folder, c);
    EXPECT_EQ(fs::exists(folder / "at.png"), c.status == 0) << at;
    fs::remove(folder / "at.png");
  }
}

int FramesIn(const ScratchFolder& folder) {
  int frames = 0;
  for (const std::string& name : folder.Entries()) frames += std::regex_match(name, std::regex("f[0-9]{3}\\.png"));
  return frames;
}

void RemoveFrames(const ScratchFolder& folder) {
  for (const std::string& name : folder.Entries())
    if (std::regex_match(name, std::regex("f[0-9]{3}\\.png"))) fs::remove(folder / name);
}

// Renders of one second to frames, with the frames each must make.
TEST(RenderOption, EachAtItsEdgeAndOneStepPast) {
  ScratchFolder folder;
  const std::string input = OneSecond(folder);
  struct Row {
    std::vector<std::string> options;
    int status, frames;
    std::string says;
  };
  const Row rows[] = {
      // --start just before the end leaves a part of a frame, which is a frame.
      {{"--start", "0.99"}, 0, 1, ""},  // 441 samples, 0.6 of a frame
      {{"--start", "0.98"}, 0, 2, ""},  // 1.2 frames
      {{"--start", "1"}, 1, 0, "--start 0:01.0 is the end of"},
      {{"--start", "0:00:01"}, 1, 0, "--start 0:01.0 is the end of"},
      {{"--start", "1.01"}, 1, 0, "--start 0:01.01 is past the end of"},
      {{"--start", "0"}, 0, 60, ""},
      {{"--duration", "1"}, 0, 60, ""},
      {{"--duration", "0.98"}, 0, 59, ""},   // 58.8 frames
      {{"--duration", "2"}, 0, 60, ""},      // the file ends first
      {{"--duration", "0.00002"}, 0, 1, ""},  // one sample
      {{"--duration", "0.00001"}, 2, 0, "--duration must be more than 0"},  // none
      {{"--duration", "0"}, 2, 0, "--duration must be more than 0"},
      {{"--start", "0.5", "--duration", "0.5"}, 0, 30, ""},
      {{"--start", "0.99", "--duration", "9"}, 0, 1, ""},
      {{"--fps", "1"}, 0, 1, ""},
      {{"--fps", "240"}, 0, 240, ""},
      {{"--fps", "0"}, 2, 0, "--fps must be a rate from 1 to 240 frames per second, such as 30, 29.97 or 30000/1001, not '0'"},
      {{"--fps", "241"}, 2, 0, "--fps must be a rate from 1 to 240 frames per second, such as 30, 29.97 or 30000/1001, not '241'"},
      {{"--fps", "2400/10"}, 0, 240, ""},
      {{"--fps", "2401/10"}, 2, 0, "--fps must be a rate from 1 to 240 frames per second"},
      {{"--fps", "10000/10000"}, 0, 1, ""},
      {{"--fps", "9999/10000"}, 2, 0, "--fps must be a rate from 1 to 240 frames per second"},
      {{"--fps", "29.97"}, 0, 30, ""},  // 29.97 frames begun
      {{"--fps", "59.94"}, 0, 60, ""},
      {{"--jobs", "1"}, 0, 60, ""},
      {{"--jobs", "1024"}, 0, 60, ""},
      {{"--jobs", "0"}, 2, 0, "--jobs must be a whole number from 1 to 1024, not '0'"},
      {{"--jobs", "1025"}, 2, 0, "--jobs must be a whole number from 1 to 1024, not '1025'"},
  };
  for (const Row& row : rows) {
    Case c{{"render", input, "-o", "@/f%03d.png", "--size", "16x8", "-q"}, row.status, row.says};
    c.arguments.insert(c.arguments.end(), row.options.begin(), row.options.end());
    Expect(folder, c);
    EXPECT_EQ(FramesIn(folder), row.frames) << Shown(c.arguments);
    RemoveFrames(folder);
  }
}

// ffprobe's width, height, rate and count of the video stream.
std::string VideoShape(const std::string& path) {
  const RunResult probe = Run(Tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                                "-show_entries", "stream=width,height,r_frame_rate,nb_read_frames",
                                                "-of", "csv=p=0", path});
  std::string shape = probe.out;
  while (!shape.empty() && shape.back() == '\n') shape.pop_back();
  return shape;
}

// A frame for every frame time before the end: the count is the length in
// frames rounded up, and a length of whole frames gets no extra one.
TEST(FrameCount, OfLengthsThatAreNotWholeFrames) {
  struct Row {
    int rate;
    std::int64_t samples;
    int fps;
    int frames;
  };
  const Row rows[] = {
      {44100, 43365, 60, 59},  // 59 frames exactly
      {44100, 43366, 60, 60},  // one sample into the 60th
      {44100, 44099, 60, 60},
      {44100, 44100, 60, 60},
      {44100, 44101, 60, 61},
      {44100, 1, 60, 1},
      {44100, 44101, 1, 2},
      {44100, 44100, 240, 240},
      {44100, 44101, 240, 241},
      {48000, 48000, 60, 60},  // 44,100 samples once resampled
      {48000, 48001, 60, 61},  // 44,101
      {48000, 47999, 60, 60},  // 44,099
  };
  for (const Row& row : rows) {
    ScratchFolder folder;
    WriteWav(folder / "in.wav", row.rate, 2, row.samples, Music);
    const std::string shown = std::to_string(row.samples) + " samples at " + std::to_string(row.rate) + " Hz, " +
                              std::to_string(row.fps) + " fps";
    const Case c{{"render", "@/in.wav", "-o", "@/f%03d.png", "--size", "16x8", "--fps", std::to_string(row.fps), "-q"},
                 0, ""};
    Expect(folder, c);
    EXPECT_EQ(FramesIn(folder), row.frames) << shown;
  }
  // A video has the same count.
  ScratchFolder folder;
  WriteWav(folder / "in.wav", 44100, 2, 44101, Music);
  Expect(folder, {{"render", "@/in.wav", "-o", "@/out.mp4", "--size", "16x8", "--fps", "60", "-q"}, 0, ""});
  EXPECT_EQ(VideoShape(folder / "out.mp4"), "16,8,60/1,61");
}

TEST(Size, SmallestLargestAndOddSidesOfPictures) {
  ScratchFolder folder;
  const std::string input = OneSecond(folder);
  const std::string outOfRange = "--size must be WIDTHxHEIGHT, each side a whole number from 1 to 16384";
  struct Row {
    std::string size;
    int status, width, height;
  };
  const Row rows[] = {
      {"1x1", 0, 1, 1},         {"16384x1", 0, 16384, 1}, {"1x16384", 0, 1, 16384}, {"96x53", 0, 96, 53},
      {"95x54", 0, 95, 54},     {"0x1", 2, 0, 0},         {"1x0", 2, 0, 0},         {"16385x1", 2, 0, 0},
      {"1x16385", 2, 0, 0},     {"16384x16385", 2, 0, 0},
  };
  for (const Row& row : rows) {
    Expect(folder, {{"snapshot", input, "--at", "0.5", "-o", "@/shot.png", "--size", row.size}, row.status,
                    outOfRange + ", not '" + row.size + "'"});
    if (row.status != 0) continue;
    const Picture picture = ReadPng(folder / "shot.png");
    EXPECT_EQ(std::to_string(picture.width) + "x" + std::to_string(picture.height),
              std::to_string(row.width) + "x" + std::to_string(row.height));
    fs::remove(folder / "shot.png");
  }
  // The same limits hold for render, for frames as for video.
  for (const std::string out : {"@/f%03d.png", "@/out.mp4"}) {
    Expect(folder, {{"render", input, "-o", out, "--size", "16385x2", "-q"}, 2, outOfRange});
    Expect(folder, {{"render", input, "-o", out, "--size", "2x0", "-q"}, 2, outOfRange});
  }
  Expect(folder, {{"render", input, "-o", "@/f%03d.png", "--size", "96x53", "--fps", "5", "-q"}, 0, ""});
  EXPECT_EQ(FramesIn(folder), 5);
  const Picture frame = ReadPng(folder / "f004.png");
  EXPECT_EQ(frame.width, 96);
  EXPECT_EQ(frame.height, 53);
}

// Videos need even sides: an odd one is padded by one row or column.
TEST(Size, SmallestLargestAndOddSidesOfVideos) {
  ScratchFolder folder;
  WriteWav(folder / "in.wav", 44100, 2, 44100 * 2, Music);
  struct Row {
    const char* output;
    const char* size;
    const char* fps;
    const char* duration;
    const char* shape;  // width,height,rate,frames
  };
  const Row rows[] = {
      {"out.mp4", "96x53", "10", "1", "96,54,10/1,10"},
      {"out.mp4", "95x54", "10", "1", "96,54,10/1,10"},
      {"out.mkv", "96x53", "10", "1", "96,54,10/1,10"},
      {"out.webm", "95x53", "10", "1", "96,54,10/1,10"},
      {"out.mp4", "1x1", "10", "1", "2,2,10/1,10"},
      {"out.mp4", "16384x2", "60", "0.05", "16384,2,60/1,3"},
      {"out.mkv", "2x16384", "60", "0.05", "2,16384,60/1,3"},
      {"out.webm", "16384x1", "60", "0.05", "16384,2,60/1,3"},
      {"out.mp4", "32x18", "1", "2", "32,18,1/1,2"},
      {"out.mkv", "32x18", "240", "0.5", "32,18,240/1,120"},
      {"out.webm", "32x18", "240", "0.5", "32,18,240/1,120"},
  };
  for (const Row& row : rows) {
    const Case c{{"render", "@/in.wav", "-o", std::string("@/") + row.output, "--size", row.size, "--fps", row.fps,
                  "--duration", row.duration, "-q"},
                 0, ""};
    Expect(folder, c);
    EXPECT_EQ(VideoShape(folder / row.output), row.shape) << Shown(c.arguments);
    fs::remove(folder / row.output);
  }
}

// The README's promise: 2 for a command line that cannot be used, 1 for a
// failure of the work, whatever the command.
TEST(ExitStatus, TwoForUsageOneForFailure) {
  ScratchFolder folder;
  const std::string input = OneSecond(folder);
  WriteText(folder / "words.wav", "not a sound, only words\n");
  WriteText(folder / "text.svp", "not a library\n");
  WriteText(folder / "web.m3u", "http://example.invalid/song.mp3\n");
  fs::create_directories(folder.path() / "settings" / "kelvane");
  WriteText(folder / "settings/kelvane/config", "size = 640x360\ncolour = red\n");
  const std::vector<Case> cases = {
      {{"--help"}, 0, ""},
      {{"help", "render"}, 0, ""},
      {{}, 2, "no command given"},
      {{"paint", input}, 2, "unknown command 'paint'"},
      {{"help", "paint"}, 2, "unknown command 'paint'"},
      {{"--colour"}, 2, "unknown option '--colour'"},
      {{"--module"}, 2, "option '--module' needs a value"},
      {{"render"}, 2, "no audio FILE given"},
      {{"render", input}, 2, "missing -o OUT"},
      {{"render", input, "-o"}, 2, "option '-o' needs a value"},
      {{"render", input, input, "-o", "@/out.mp4"}, 2, "unexpected argument"},
      {{"render", input, "-o", "@/out.mp4", "--speed", "2"}, 2, "unknown option '--speed'"},
      {{"render", input, "-o", "@/out.mp4", "--quiet=yes"}, 2, "takes no value"},
      {{"render", input, "-o", "@/out.mp4", "--size", "640"}, 2, "--size must be"},
      {{"snapshot", input, "-o", "@/out.png"}, 2, "missing --at"},
      {{"snapshot", input, "--at", "", "-o", "@/out.png"}, 2, "--at is empty"},
      {{"play", input, "--fps", "0"}, 2, "--fps must be a rate"},
      {{"play", input, "-", "-"}, 2, "can be played only once"},
      {{"demo", "@/a", "@/b"}, 2, "unexpected argument"},
      {{"--version", "--bogus"}, 2, "unknown option '--bogus'"},
      {{"--version", "render"}, 2, "--version takes no command"},
      // The command line's own values and combinations, though it reads
      // well word by word.
      {{"render", input, "-o", "@/out.avi"}, 2, "cannot tell what to make of"},
      {{"render", input, "-o", "@/out.mp4", "--codec", "prores"}, 2, "does not go in .mp4"},
      {{"render", input, "-o", "@/out.mp4", "--codec", "vp9", "--transparent"},
       2,
       "--codec vp9 keeps its alpha only in .mkv, .webm"},
      {{"render", input, "-o", "-", "--format", "mp4"}, 2, "--format must be matroska or nut"},
      {{"render", input, "-o", "-"}, 2, "needs --format"},
      {{"render", input, "-o", "@/out.mkv", "--format", "nut"}, 2, "--format names the container of -o -"},
      {{"render", input, "-o", "@/out.mkv", "--codec", "ffv1", "--quality", "50"}, 2, "--quality does not apply"},
      {{"render", input, "-o", "@/f%d%d.png"}, 2, "more than one frame number"},
      {{"render", input, "-o", "@/f%03d.png", "--codec", "h264"}, 2, "are for videos"},
      {{"snapshot", input, "--at", "0", "-o", "@/out.jpg"}, 2, "must be a .png"},
      {{"listen", "--auto-gain", "-o", "@/out.mp4", "--duration", "1"}, 2, "--auto-gain measures sound"},
      {{"render", "@/none.wav", "-o", "@/out.mp4"}, 1, "No such file"},
      {{"render", "@/words.wav", "-o", "@/out.mp4"}, 1, "not in a supported audio format"},
      {{"render", input, "-o", "@/nowhere/out.mp4"}, 1, "does not exist"},
      {{"render", input, "-o", "@/out.mp4", "--start", "2"}, 1, "past the end"},
      {{"snapshot", input, "--at", "0", "-o", "@/out.png", "--module", "@/text.svp"}, 1, "cannot load module"},
      {{"play", "@/none.wav"}, 1, "No such file"},
      {{"play", "@/web.m3u"}, 1, "web.m3u line 1: 'http://example.invalid/song.mp3' is not a file on this machine"},
  };
  for (const Case& c : cases) Expect(folder, c);
  // A bad line of the settings file is the command line's kind of mistake,
  // named by the file and the line; --no-config leaves the file unread.
  const std::string settings = "XDG_CONFIG_HOME=" + (folder / "settings");
  Expect(folder, {{"render", input, "-o", "@/out.mp4"}, 2, "kelvane/config line 2: no option is named 'colour'"},
         {settings});
  Expect(folder, {{"snapshot", input, "--at", "0", "-o", "@/set.png", "--no-config"}, 0, ""}, {settings});
  // No ffmpeg is a failure too.
  Expect(folder, {{"render", input, "-o", "@/out.mp4"}, 1, "ffmpeg"}, {"PATH=/nonexistent"});
  Expect(folder, {{"demo", "@/demo"}, 1, "ffmpeg"}, {"PATH=/nonexistent"});
}

}  // namespace
}  // namespace kelvane::testing
