// The built kelvane program, run as a user runs it, on audio files made
// here: videos and frames of the right length, a tone that raises its own
// column, the same output whatever --jobs, and a clear line and nothing
// left behind for every kind of bad input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <map>
#include <thread>

#include "module/column_walk.h"
#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

RunResult Kelvane(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
  return Run(kKelvane, arguments, environment);
}

// ffprobe's view of a file: "video.nb_read_frames", "audio.sample_rate",
// "format.duration" and so on.
std::map<std::string, std::string> Probe(const std::string& path) {
  const RunResult probe = Run(Tool("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                                "stream=codec_type,codec_name,nb_read_frames,width,height,sample_rate,channels"
                                                ":format=duration",
                                                "-of", "default=noprint_wrappers=0", path});
  std::map<std::string, std::string> fields;
  std::istringstream lines(probe.out);
  std::string line, section, type;
  std::map<std::string, std::string> pending;
  for (std::string entry; std::getline(lines, entry);) {
    if (entry == "[STREAM]" || entry == "[FORMAT]") {
      section = entry == "[FORMAT]" ? "format" : "";
      pending.clear();
    } else if (entry == "[/STREAM]" || entry == "[/FORMAT]") {
      const std::string prefix = section.empty() ? pending["codec_type"] : section;
      for (const auto& [key, value] : pending) fields[prefix + "." + key] = value;
    } else if (const auto equals = entry.find('='); equals != std::string::npos) {
      pending[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  return fields;
}

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct Format {
  const char* name;
  const char* extension;
  const AudioFormat* format;
};
const Format kWav{"Wav", ".wav", &kWav16};
const Format kFlac{"Flac", ".flac", &kFlac16};
const Format kOgg{"Ogg", ".ogg", &kVorbis};

std::string MakeAudio(const ScratchFolder& folder, const Format& format, int rate, int channels, double seconds,
                      const Signal& signal, const std::string& name = "audio") {
  const std::string path = folder / (name + format.extension);
  WriteAudio(path, *format.format, rate, channels, static_cast<std::int64_t>(seconds * rate), signal);
  return path;
}

// What ffmpeg writes on its standard output when it decodes `video` with
// `options`, or nothing (and a failure) when it cannot.
std::string Decoded(const std::string& video, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"-v", "error", "-nostdin", "-i", video};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("pipe:1");
  const RunResult run = Run(Tool("ffmpeg"), arguments);
  if (run.status != 0) ADD_FAILURE() << "ffmpeg could not decode " << video << ": " << run.err;
  return run.status == 0 ? run.out : "";
}

// The video's sound as interleaved stereo floats at 44.1 kHz.
std::vector<float> DecodedSound(const std::string& video) {
  const std::string bytes = Decoded(video, {"-map", "0:a", "-f", "f32le", "-ar", "44100", "-ac", "2"});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Frame n of the video as RGB words.
Picture DecodedFrame(const std::string& video, int n, int width, int height) {
  const std::string bytes = Decoded(video, {"-map", "0:v", "-vf", "select=eq(n\\," + std::to_string(n) + ")",
                                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"});
  Picture picture;
  if (bytes.size() != static_cast<std::size_t>(width) * height * 3) {
    ADD_FAILURE() << "frame " << n << " of " << video << " decodes to " << bytes.size() << " bytes";
    return picture;
  }
  picture.width = width;
  picture.height = height;
  const auto byte = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(bytes[k])}; };
  for (std::size_t i = 0; i < bytes.size(); i += 3) picture.pixels.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
  return picture;
}

// How far one channel of interleaved stereo strays, over samples [from, to),
// from amplitude * sin(2 pi hz n / 44100): the root mean square of the
// difference over that of the tone. A wrong tone, a silent or exchanged
// channel or a shift in time all come near 1 or above.
double ToneError(const std::vector<float>& stereo, int side, double hz, double amplitude, std::int64_t from,
                 std::int64_t to) {
  double squares = 0;
  for (std::int64_t n = from; n < to; ++n) {
    const double d = stereo[static_cast<std::size_t>(2 * n + side)] -
                     amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 44100.0);
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<double>(to - from)) / (amplitude / std::sqrt(2.0));
}

// The frequency that one channel's zero crossings over [from, to) show.
double CrossingsHz(const std::vector<float>& stereo, int side, std::int64_t from, std::int64_t to) {
  int crossings = 0;
  for (std::int64_t n = from + 1; n < to; ++n)
    crossings += (stereo[static_cast<std::size_t>(2 * n + side)] >= 0) !=
                 (stereo[static_cast<std::size_t>(2 * n - 2 + side)] >= 0);
  return crossings / 2.0 * 44100.0 / static_cast<double>(to - from);
}

struct FileCase {
  Format format;
  int rate, channels;
  const char* video;  // the container, whose sound is AAC (mp4) or FLAC (mkv)
};
void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.format.name << c.rate << "x" << c.channels << " to " << c.video;
}

// Each kind of file, rate and channel count, in a video whose sound and one
// frame are decoded back: the left tone must be the file's first channel and
// the right its second (a mono file's one channel on both), at its own
// pitch after the change of rate, for the file's length to the sample; and
// the picture's tallest column above and below the centre must be the one
// of that tone. Each case goes to mp4 or mkv, so that every format meets
// both containers.
const FileCase kEveryKind[] = {
    {kWav, 22050, 1, "mp4"},  {kWav, 22050, 2, "mkv"},  {kWav, 44100, 1, "mkv"},
    {kWav, 44100, 2, "mp4"},  {kWav, 48000, 1, "mp4"},  {kWav, 48000, 2, "mkv"},
    {kFlac, 22050, 1, "mkv"}, {kFlac, 22050, 2, "mp4"}, {kFlac, 44100, 1, "mp4"},
    {kFlac, 44100, 2, "mkv"}, {kFlac, 48000, 1, "mkv"}, {kFlac, 48000, 2, "mp4"},
    {kOgg, 22050, 1, "mp4"},  {kOgg, 22050, 2, "mkv"},  {kOgg, 44100, 1, "mkv"},
    {kOgg, 44100, 2, "mp4"},  {kOgg, 48000, 1, "mp4"},  {kOgg, 48000, 2, "mkv"},
};

class EveryFileKind : public ::testing::TestWithParam<FileCase> {};

TEST_P(EveryFileKind, RendersAVideoOfItsOwnSoundAndPicture) {
  const FileCase& c = GetParam();
  // Tones whose columns are well apart at this width, and apart from those
  // of the same tones at a rate changed the wrong way (x 2, x 0.92); quiet
  // enough that no bar reaches the edge, where neighbours would tie.
  constexpr double kLeftHz = 440, kRightHz = 1320, kLevel = 0.12;
  constexpr int kWidth = 160, kHeight = 90;
  constexpr std::int64_t kToneEnd = 26460;  // 0.6 s at 44.1 kHz
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, c.format, c.rate, c.channels, 0.6, Tones(kLeftHz, kRightHz, kLevel));
  const std::string video = folder / (std::string("out.") + c.video);
  const RunResult run = Kelvane({"render", input, "-o", video, "--size", "160x90", "--fps", "30", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "") << "quiet means quiet";
  // The file's own length, at 44.1 kHz to the nearest sample: a Vorbis file
  // made by ffmpeg decodes to a little more or less than it was given.
  const std::int64_t fileSamples =
      static_cast<std::int64_t>(Decoded(input, {"-f", "f32le", "-ac", "1"}).size() / sizeof(float));
  const std::int64_t samples = (fileSamples * 44100 * 2 + c.rate) / (2 * c.rate);
  auto probe = Probe(video);
  // A frame for every thirtieth of a second begun.
  EXPECT_EQ(probe["video.nb_read_frames"], std::to_string((samples * 30 + 44099) / 44100));
  EXPECT_EQ(probe["video.width"] + "x" + probe["video.height"], "160x90");
  EXPECT_EQ(probe["audio.sample_rate"], "44100");
  EXPECT_EQ(probe["audio.channels"], "2");
  EXPECT_NEAR(std::stod(probe["format.duration"]), 0.6, 0.05);

  const double hz[2] = {kLeftHz, c.channels == 1 ? kLeftHz : kRightHz};
  const std::vector<float> sound = DecodedSound(video);
  const auto length = static_cast<std::int64_t>(sound.size() / 2);
  // FLAC keeps the length to the sample; AAC in mp4 ends on a whole block of
  // 1024 samples, where no more than the codec's ringing follows the sound.
  const std::int64_t longest = std::string(c.video) == "mp4" ? (samples + 1023) / 1024 * 1024 : samples;
  EXPECT_GE(length, samples) << "samples of sound";
  EXPECT_LE(length, longest) << "samples of sound";
  if (length < samples) return;
  for (std::int64_t n = samples; n < length; ++n)
    ASSERT_LT(std::max(std::abs(sound[2 * n]), std::abs(sound[2 * n + 1])), kLevel / 4) << "past the sound, sample " << n;
  // Away from the ends, where the tone starts and stops and filters ring.
  // FLAC strays by 0.0001, AAC by up to 0.03 and a Vorbis file at 22.05 kHz
  // by up to 0.05; a shift of one sample at 1320 Hz strays by 0.19.
  const std::int64_t from = 2048, to = kToneEnd - 2048;
  for (const int side : {0, 1})
    EXPECT_LT(ToneError(sound, side, hz[side], kLevel, from, to), 0.15)
        << (side == 0 ? "left" : "right") << " channel: " << hz[side] << " Hz expected, its zero crossings show "
        << CrossingsHz(sound, side, from, from + 8820) << " Hz in the 0.2 s from sample " << from;

  // The frame at 0.3 s.
  const Picture frame = DecodedFrame(video, 9, kWidth, kHeight);
  if (frame.pixels.empty()) return;
  EXPECT_EQ(TallestColumn(frame, true, 96), ColumnNearest(hz[0], kWidth)) << hz[0] << " Hz above";
  EXPECT_EQ(TallestColumn(frame, false, 96), ColumnNearest(hz[1], kWidth)) << hz[1] << " Hz below";
}

INSTANTIATE_TEST_SUITE_P(, EveryFileKind, ::testing::ValuesIn(kEveryKind), [](const auto& test) {
  return std::string(test.param.format.name) + std::to_string(test.param.rate) +
         (test.param.channels == 1 ? "Mono" : "Stereo");
});

TEST(Render, MakesEachKindOfVideoOfAStretch) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kFlac, 48000, 2, 2.0, Tones(300, 900));
  struct Case {
    const char* name;
    const char* size;
    const char* video;
    const char* audio;
    const char* shown;
    const char* codec = "";  // --codec, where given
  };
  // nut keeps no negative time stamps: with H.264's reordered frames both of
  // its streams would start two frames late, so FFV1, which has none.
  for (const Case& c : {Case{"a.mp4", "96x54", "h264", "aac", "96x54"}, Case{"b.MKV", "96x54", "h264", "flac", "96x54"},
                        Case{"c.webm", "96x54", "vp9", "opus", "96x54"},
                        Case{"d.nut", "96x54", "ffv1", "pcm_s16le", "96x54", "ffv1"},
                        Case{"odd.mp4", "95x53", "h264", "aac", "96x54"}}) {
    std::vector<std::string> arguments = {"render", input, "-o", folder / c.name, "--size", c.size, "--fps", "24",
                                          "--start", "0.5", "--duration", "1", "-q"};
    if (*c.codec) arguments.insert(arguments.end(), {"--codec", c.codec});
    const RunResult run = Kelvane(arguments);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    auto probe = Probe(folder / c.name);
    EXPECT_EQ(probe["video.codec_name"], c.video) << c.name;
    EXPECT_EQ(probe["audio.codec_name"], c.audio) << c.name;
    EXPECT_EQ(probe["video.nb_read_frames"], "24") << c.name;
    EXPECT_EQ(probe["video.width"] + "x" + probe["video.height"], c.shown) << c.name;
    EXPECT_NEAR(std::stod(probe["format.duration"]), 1.0, 0.06) << c.name;
  }
  // A stretch reaching past the end stops at the end: 1.5 s at 24 fps.
  ASSERT_EQ(Kelvane({"render", input, "-o", folder / "tail.mp4", "--size", "32x18", "--fps", "24", "--start", "0.5",
                     "--duration", "9", "-q"})
                .status,
            0);
  EXPECT_EQ(Probe(folder / "tail.mp4")["video.nb_read_frames"], "36");
}

TEST(Render, AToneRaisesTheColumnWhoseBandItFallsIn) {
  struct Case {
    Format format;
    int rate, channels;
    double left, right;
  };
  ScratchFolder folder;
  for (const Case& c : {Case{kWav, 44100, 2, 440, 2500}, Case{kFlac, 48000, 2, 1000, 150},
                        Case{kOgg, 22050, 1, 4000, 4000}, Case{kWav, 48000, 2, 7000, 100}}) {
    // Quiet enough that no bar reaches the edge, where neighbours would tie.
    const std::string input =
        MakeAudio(folder, c.format, c.rate, c.channels, 1.0, Tones(c.left, c.right, 0.12), "tone");
    const RunResult run = Kelvane({"snapshot", input, "--at", "0.5", "-o", folder / "tone.png", "--size", "640x360"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPng(folder / "tone.png");
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(TallestColumn(picture, true), ColumnNearest(c.left, 640)) << c.left << " Hz above, " << c.rate << " Hz file";
    EXPECT_EQ(TallestColumn(picture, false), ColumnNearest(c.right, 640)) << c.right << " Hz below, " << c.rate << " Hz file";
  }
}

// Something with life in it: two tones and noise, changing every frame.
Signal Music() {
  return [](double t, float* left, float* right) {
    const double noise = std::sin(t * 12345.678) * std::sin(t * 98765.4321);
    *left = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220 * t * (1 + t)) + 0.2 * noise);
    *right = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 1750 * t) * (0.5 + 0.5 * std::sin(9 * t)) +
                                0.3 * noise);
  };
}

TEST(Render, TheOutputIsTheSameWhateverTheJobs) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kFlac, 48000, 2, 1.0, Music());
  for (const char* jobs : {"1", "8"}) {
    fs::create_directory(folder / (std::string("frames") + jobs));
    const RunResult frames = Kelvane({"render", input, "-o", folder / (std::string("frames") + jobs + "/%03d.png"),
                                      "--size", "160x90", "--fps", "30", "--jobs", jobs, "-q"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    const RunResult video = Kelvane({"render", input, "-o", folder / (std::string("video") + jobs + ".mp4"), "--size",
                                     "160x90", "--fps", "30", "--jobs", jobs, "-q"});
    ASSERT_EQ(video.status, 0) << video.err;
  }
  std::set<std::string> distinct;
  for (int n = 0; n < 30; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%03d.png", n);
    const std::string one = ReadFile(folder / (std::string("frames1") + name));
    ASSERT_FALSE(one.empty()) << name;
    EXPECT_EQ(one, ReadFile(folder / (std::string("frames8") + name))) << name;
    distinct.insert(one);
  }
  EXPECT_GT(distinct.size(), 25u) << "the frames must differ for the comparison to mean anything";
  EXPECT_FALSE(fs::exists(folder / "frames1/030.png"));
  EXPECT_EQ(ReadFile(folder / "video1.mp4"), ReadFile(folder / "video8.mp4"));
}

TEST(Snapshot, IsTheFrameARenderMakesForThatMoment) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 1.0, Music());
  ASSERT_EQ(Kelvane({"render", input, "-o", folder / "f%02d.png", "--size", "200x100", "--fps", "30", "-q"}).status, 0);
  for (const auto& [at, frame] : {std::pair{"0.5", "f15.png"}, std::pair{"0", "f00.png"}, std::pair{"0:00.9", "f27.png"}}) {
    const RunResult run = Kelvane({"snapshot", input, "--at", at, "-o", folder / "shot.png", "--size", "200x100"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(folder / "shot.png"), ReadFile(folder / frame)) << at;
  }
  // Frame 0 holds the 512 samples before the start: silence, a flat line.
  const Picture silence = ReadPng(folder / "f00.png");
  for (int y = 0; y < silence.height; ++y) {
    if (y >= 49 && y <= 52) continue;
    for (int x = 0; x < silence.width; ++x) ASSERT_EQ(silence.at(x, y), 0u) << x << "," << y;
  }
}

struct BadCase {
  const char* name;
  std::vector<std::string> arguments;  // "@" stands for the scratch folder
  std::vector<std::string> environment;
  const char* says;
};

TEST(BadInput, GetsOneClearLineAndLeavesNothingBehind) {
  ScratchFolder folder;
  const std::string good = MakeAudio(folder, kWav, 44100, 2, 0.5, Tones(500, 600), "good");
  WriteAudio(folder / "damaged.flac", *kFlac.format, 44100, 2, 44100, Music());
  fs::resize_file(folder / "damaged.flac", fs::file_size(folder / "damaged.flac") * 2 / 3);
  WriteAudio(folder / "cut.wav", *kWav.format, 44100, 2, 44100, Music());
  fs::resize_file(folder / "cut.wav", fs::file_size(folder / "cut.wav") / 2);
  WriteText(folder / "empty.wav", "");
  WriteText(folder / "words.mp3", "ID3 this is not an MP3 file, only words\n");
  WriteText(folder / "text.svp", "not a library\n");
  WriteText(folder / "file", "");
  fs::create_directory(folder / "box");
  const std::vector<std::string> before = folder.Entries();
  const std::string notModule = KELVANE_NOT_A_MODULE;
  const std::string nullDescriptor = KELVANE_NULL_DESCRIPTOR_MODULE;
  const std::string nullDescriptorSays = nullDescriptor + ": QueryModule returned no descriptor";
  const std::string noEntryPoints = KELVANE_NO_ENTRY_POINTS_MODULE;
  const std::string noEntryPointsSays = noEntryPoints + ": its descriptor names no init or render entry point";
  const std::vector<BadCase> cases = {
      {"missing file", {"render", "@/nothing.wav", "-o", "@/out.mp4"}, {}, "nothing.wav: No such file"},
      {"folder as file", {"render", "@/box", "-o", "@/out.mp4"}, {}, "is a folder"},
      {"empty file", {"render", "@/empty.wav", "-o", "@/out.mp4"}, {}, "is empty"},
      {"not audio", {"snapshot", "@/words.mp3", "--at", "0", "-o", "@/out.png"}, {}, "not in a supported audio format"},
      {"truncated", {"render", "@/cut.wav", "-o", "@/out.mp4"}, {}, "truncated"},
      {"damaged in the middle", {"render", "@/damaged.flac", "-o", "@/out.mp4", "--size", "32x18"}, {}, "damaged"},
      {"damaged frames", {"render", "@/damaged.flac", "-o", "@/f%03d.png", "--size", "32x18"}, {}, "damaged"},
      {"zero size", {"render", "@/good.wav", "-o", "@/out.mp4", "--size", "0x720"}, {}, "--size must be"},
      {"negative size", {"snapshot", "@/good.wav", "--at", "0", "-o", "@/out.png", "--size", "-4x4"}, {}, "--size must be"},
      {"huge size", {"render", "@/good.wav", "-o", "@/out.mp4", "--size", "16385x16"}, {}, "--size must be"},
      {"zero fps", {"render", "@/good.wav", "-o", "@/out.mp4", "--fps", "0"}, {}, "--fps must be"},
      {"fast fps", {"render", "@/good.wav", "-o", "@/out.mp4", "--fps", "241"}, {}, "--fps must be"},
      {"missing folder", {"render", "@/good.wav", "-o", "@/nowhere/out.mp4"}, {}, "does not exist"},
      {"folder is a file", {"snapshot", "@/good.wav", "--at", "0", "-o", "@/file/out.png"}, {}, "is not a folder"},
      {"frames in a missing folder", {"render", "@/good.wav", "-o", "@/nowhere/%d.png"}, {}, "does not exist"},
      {"no ffmpeg", {"render", "@/good.wav", "-o", "@/out.mp4"}, {"PATH=/nonexistent"}, "ffmpeg"},
      {"no ffmpeg for the demo", {"demo", "@/demo"}, {"PATH=/nonexistent"}, "ffmpeg"},
      {"missing module", {"render", "@/good.wav", "-o", "@/out.mp4", "--module", "@/none.svp"}, {}, "cannot load module"},
      {"module not a library", {"play", "@/good.wav", "--module", "@/text.svp"}, {}, "cannot load module"},
      {"library without QueryModule", {"snapshot", "@/good.wav", "--at", "0", "-o", "@/out.png", "--module", notModule},
       {}, "has no QueryModule"},
      {"QueryModule without a descriptor", {"render", "@/good.wav", "-o", "@/out.mp4", "--module", nullDescriptor}, {},
       nullDescriptorSays.c_str()},
      {"a descriptor without entry points", {"snapshot", "@/good.wav", "--at", "0", "-o", "@/out.png", "--module",
       noEntryPoints}, {}, noEntryPointsSays.c_str()},
      {"a folder that takes no files", {"render", "@/good.wav", "-o", "/proc/x.mp4"}, {}, "cannot write /proc/x.mp4: "},
      {"unknown output kind", {"render", "@/good.wav", "-o", "@/out.avi"}, {}, "cannot tell what to make of"},
      {"bad frame pattern", {"render", "@/good.wav", "-o", "@/%s.png"}, {}, "may hold only %d"},
      {"snapshot not png", {"snapshot", "@/good.wav", "--at", "0", "-o", "@/out.jpg"}, {}, "must be a .png"},
      {"start past the end", {"render", "@/good.wav", "-o", "@/out.mp4", "--start", "3"}, {}, "past the end"},
      {"moment past the end", {"snapshot", "@/good.wav", "--at", "0:01", "-o", "@/out.png"}, {}, "past the end"},
      {"unknown option", {"render", "@/good.wav", "-o", "@/out.mp4", "--speed", "2"}, {}, "unknown option"},
      {"no command", {}, {}, "no command given"},
  };
  for (const BadCase& c : cases) {
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      if (argument.rfind("@", 0) == 0) argument = folder.path().string() + argument.substr(1);
      arguments.push_back(argument);
    }
    const RunResult run = Kelvane(arguments, c.environment);
    EXPECT_TRUE(run.status == 1 || run.status == 2) << c.name << ": status " << run.status;
    EXPECT_EQ(LineCount(run.err), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind("kelvane", 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(folder.Entries(), before) << c.name << " left something behind";
  }
}

// The summary line counts what was written in words that agree with it.
TEST(Render, TheSummarySaysWhatWasWritten) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 1.0, Tones(500, 600));
  using Row = std::pair<std::string, std::string>;
  for (const auto& [fps, says] : {Row{"1", ": 1 frame of 16x8 at 1 fps, 0:01.0\n"},
                                  Row{"2", " to " + folder / "f1.png" + ": 2 frames of 16x8 at 2 fps, 0:01.0\n"}}) {
    const RunResult run = Kelvane({"render", input, "-o", folder / "f%d.png", "--size", "16x8", "--fps", fps, "-y"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + folder / "f0.png" + says);
  }
}

// A sequence never leaves old and new frames mixed: refused among frames of
// its pattern, and with -y the old ones all go; a video is replaced whole.
TEST(Render, ASequenceReplacesAnEarlierOneWholeOrNotAtAll) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 1.0, Music());
  const std::string pattern = folder / "frames/f%03d.png";
  fs::create_directory(folder / "frames");
  ASSERT_EQ(Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "20", "-q"}).status, 0);
  WriteText(folder / "frames/notes.txt", "mine");
  WriteText(folder / "frames/f7.png", "not of the pattern");
  const auto frames = [&] { return ScratchFolder::EntriesOf(folder / "frames"); };
  const std::vector<std::string> earlier = frames();
  ASSERT_EQ(earlier.size(), 22u);

  const RunResult refused = Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "5", "-q"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kelvane: " + folder / "frames" + " already holds 20 frames named like " + pattern + " (" +
                             folder / "frames/f000.png" + "); give -y to replace them all\n");
  EXPECT_EQ(frames(), earlier);

  for (const char* overwrite : {"-y", "--overwrite"}) {
    const RunResult run = Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "5", "-q", overwrite});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(frames(), (std::vector<std::string>{"f000.png", "f001.png", "f002.png", "f003.png", "f004.png", "f7.png",
                                                  "notes.txt"}));
  }
  // A single file is replaced whole, -y or not.
  ASSERT_EQ(Kelvane({"render", input, "-o", folder / "v.mkv", "--size", "32x18", "--fps", "20", "-q"}).status, 0);
  ASSERT_EQ(Kelvane({"render", input, "-o", folder / "v.mkv", "--size", "32x18", "--fps", "5", "-q"}).status, 0);
  EXPECT_EQ(Probe(folder / "v.mkv")["video.nb_read_frames"], "5");
  EXPECT_NE(Kelvane({"render", "--help"}).out.find("-y, --overwrite"), std::string::npos);
}

// A frame whose name is taken by a folder fails the render at the last
// step, moving the frames into place: nothing new is left, and with -y the
// earlier frames stay as they were.
TEST(Render, AFrameNameTakenByAFolderLeavesTheEarlierStateWhole) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 1.0, Music());
  const std::string pattern = folder / "frames/f%03d.png";
  fs::create_directory(folder / "frames");
  const auto contents = [&] {
    std::vector<std::string> entries;
    for (const std::string& name : ScratchFolder::EntriesOf(folder / "frames"))
      entries.push_back(fs::is_directory(folder / ("frames/" + name)) ? name + "/"
                                                                       : name + "=" + ReadFile(folder / ("frames/" + name)));
    return entries;
  };
  fs::create_directory(folder / "frames/f003.png");
  const RunResult blocked = Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "5", "-q"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "kelvane: cannot write " + folder / "frames/f003.png" + ": it is a folder; no frame was kept\n");
  EXPECT_EQ(contents(), std::vector<std::string>{"f003.png/"});

  fs::remove(folder / "frames/f003.png");
  ASSERT_EQ(Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "2", "-q"}).status, 0);
  fs::create_directory(folder / "frames/f004.png");
  const std::vector<std::string> earlier = contents();
  ASSERT_EQ(earlier.size(), 3u);
  const RunResult kept = Kelvane({"render", input, "-o", pattern, "--size", "32x18", "--fps", "5", "-q", "-y"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "kelvane: cannot write " + folder / "frames/f004.png" + ": it is a folder; the earlier frames are kept\n");
  EXPECT_EQ(contents(), earlier);
}

// What a crashed or killed run left beside an output (its temporary file or
// frame folder) goes with the next run there; another run's, still going
// (holding its lock, as this test does), and anything not ours stays. The
// pid in a name decides nothing: this process is alive, yet its unlocked
// temporary is stale.
TEST(Snapshot, ALaterRunRemovesStaleTemporaryFilesOfOursOnly) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 1.0, Music());
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), living = std::to_string(getpid());
  for (const std::string& name : {".kelvane-" + dead + "-a1b2c3.part", ".kelvane-" + living + "-a1b2c3.part",
                                  ".kelvane-" + dead + "-L0cked.part", std::string(".kelvane-notes.part")})
    WriteText(folder / name, "");
  fs::create_directory(folder / (".kelvane-" + dead + "-Zz09Yy"));
  WriteText(folder / (".kelvane-" + dead + "-Zz09Yy/00000.png"), "");
  const int held = open((folder / (".kelvane-" + dead + "-L0cked.part")).c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  const RunResult run = Kelvane({"snapshot", input, "--at", "0.5", "-o", folder / "still.png", "--size", "16x9"});
  close(held);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".kelvane-" + dead + "-L0cked.part", ".kelvane-notes.part",
                                                        "audio.wav", "still.png"}));
}

// Runs kelvane through `sh -c` with `setup` first: a file-size limit, a file
// system of its own.
RunResult KelvaneAfter(const std::string& setup, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) {
  std::vector<std::string> shell = {"-c", setup + " && exec \"$0\" \"$@\"", kKelvane};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return testing::Run("/bin/sh", shell, environment);
}

// Every failed write names the output as the user gave it and the system's
// reason, for videos (through ffmpeg's own last line), sequences and pictures.
TEST(WriteErrors, NameTheUsersPathAndTheSystemsReason) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 2.0, Music());
  const std::vector<std::string> outputs = {"v.mp4", "v.mkv", "v.webm", "f%03d.png", "shot.png"};
  const auto arguments = [&](const std::string& output, const std::string& where) {
    const std::string path = where + "/" + output;
    if (output == "shot.png") return std::vector<std::string>{"snapshot", input, "--at", "1", "-o", path, "--size", "640x360"};
    return std::vector<std::string>{"render", input, "-o", path, "--size", "640x360", "-q"};
  };
  const auto shown = [](const std::string& output, const std::string& where) {
    return where + "/" + (output == "f%03d.png" ? "f0" : output);  // a frame of the sequence
  };
  const std::vector<std::string> before = folder.Entries();
  // Past a file-size limit of 4 KiB: writes fail with EFBIG.
  for (const std::string& output : outputs) {
    const RunResult run = KelvaneAfter("ulimit -f 4", arguments(output, folder.path().string()));
    EXPECT_EQ(run.status, 1) << output << ": " << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << output << ": " << run.err;
    EXPECT_NE(run.err.find(shown(output, folder.path().string())), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": File too large"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".kelvane-"), std::string::npos) << "names the temporary file: " << run.err;
    EXPECT_EQ(folder.Entries(), before) << output << " left something behind";
  }
  // A full file system: a tmpfs of 16 KiB in a mount namespace of its own,
  // where user namespaces allow one; filling up during the render, or full
  // before it starts, where ffmpeg fails without saying why.
  fs::create_directory(folder / "small");
  if (testing::Run(Tool("unshare"), {"-rm", "true"}).status != 0) {
    std::cout << "no user namespaces here: the full file system is shown by the file-size limit only\n";
    return;
  }
  for (const std::string fill : {"", "head -c 1M /dev/zero > \"$0/fill\" 2>/dev/null; "})
    for (const std::string& output : {"v.mp4", "v.mov", "v.mkv", "v.webm", "v.nut", "f%03d.png", "shot.png"}) {
      std::vector<std::string> command = {"-rm", "/bin/sh", "-c",
                                          "mount -t tmpfs -o size=16k kelvane \"$0\" && " + fill + "exec \"$@\"",
                                          folder / "small", kKelvane};
      const auto rest = arguments(output, folder / "small");
      command.insert(command.end(), rest.begin(), rest.end());
      const RunResult run = testing::Run(Tool("unshare"), command);
      const std::string label = output + (fill.empty() ? "" : " on a full file system");
      EXPECT_EQ(run.status, 1) << label << ": " << run.err;
      EXPECT_EQ(LineCount(run.err), 1) << label << ": " << run.err;
      EXPECT_NE(run.err.find(shown(output, folder / "small")), std::string::npos) << label << ": " << run.err;
      EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << label << ": " << run.err;
    }
}

// Names holding control characters are shown escaped: every message stays
// one line, and nothing in a name reaches the terminal as a command.
TEST(Messages, NamesWithControlCharactersShowEscapedOnOneLine) {
  ScratchFolder folder;
  const std::string odd = "a\nb\tc\x1b[31md\r\x7f" "e\xc2\x9b" "f";
  const std::string shown = "a\\nb\\tc\\x1b[31md\\r\\x7fe\\xc2\\x9bf";
  const std::string good = MakeAudio(folder, kWav, 44100, 2, 0.5, Tones(500, 600), "good");
  MakeAudio(folder, kWav, 44100, 2, 0.5, Tones(500, 600), odd);
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string says;  // "@" for the folder
  };
  const std::vector<Row> rows = {
      {{"render", folder / ("missing " + odd + ".wav"), "-o", folder / "out.mp4"}, 1, "@/missing " + shown + ".wav"},
      {{"render", good, "-o", folder / (odd + "/out.mp4")}, 1, "the folder @/" + shown + " does not exist"},
      {{"render", good, "-o", folder / (odd + ".avi")}, 2, "cannot tell what to make of @/" + shown + ".avi"},
      {{"render", good, odd, "-o", folder / "out.mp4"}, 2, "unexpected argument '" + shown + "'"},
      {{"snapshot", folder / (odd + ".wav"), "--at", "9", "-o", folder / "x.png"}, 1, "past the end of @/" + shown},
      {{"render", good, "-o", folder / (odd + "%d.png"), "--fps", "1"}, 0, "wrote @/" + shown + "0.png: 1 frame"},
  };
  for (const Row& row : rows) {
    const RunResult run = Kelvane(row.arguments);
    const std::string& message = row.status == 0 ? run.out : run.err;
    std::string says = row.says;
    if (const auto at = says.find('@'); at != std::string::npos) says.replace(at, 1, folder.path().string());
    EXPECT_EQ(run.status, row.status) << says << ": " << run.err;
    EXPECT_EQ(LineCount(message), 1) << says << ": " << message;
    EXPECT_NE(message.find(says), std::string::npos) << says << ": " << message;
    EXPECT_TRUE(std::none_of(message.begin(), message.end() - 1,
                             [](unsigned char c) { return c < 0x20 || c == 0x7f || c == 0x9b; }))
        << "a control character in: " << message;
  }
}

// ffmpeg's own reason reaches the user: here an ffmpeg that is asked for an
// encoder it does not have.
TEST(WriteErrors, FfmpegsOwnLastLineReachesTheUser) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 0.5, Tones(500, 600));
  fs::create_directory(folder / "bin");
  WriteText(folder / "bin/ffmpeg", "#!/bin/bash\nexec " + Tool("ffmpeg") + " \"${@/#libx264/libkelvane-none}\"\n");
  fs::permissions(folder / "bin/ffmpeg", fs::perms::owner_all);
  const std::vector<std::string> before = folder.Entries();
  const RunResult run = Kelvane({"render", input, "-o", folder / "out.mp4", "--size", "32x18"}, {"PATH=" + folder / "bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvane: ffmpeg could not make " + folder / "out.mp4" +
                         " (exit status 1): Unknown encoder 'libkelvane-none'\n");
  EXPECT_EQ(folder.Entries(), before);
}

// Starts kelvane in the background, waits until its temporary output shows
// in folder, signals it and returns its status.
int InterruptOnceStarted(const std::vector<std::string>& arguments, const ScratchFolder& folder, int signal) {
  ChildProgram kelvane(Launch{.program = kKelvane, .arguments = arguments});
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool started = false;
  while (std::chrono::steady_clock::now() < giveUp) {
    for (const std::string& name : folder.Entries()) started = started || name.rfind(".kelvane-", 0) == 0;
    if (started) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(kelvane.pid(), signal);
  const int status = kelvane.Wait();
  return started ? status : -2;
}

TEST(Interrupt, CtrlCOrTermLeavesNothingAtTheOutput) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 22050, 1, 60.0, Music());
  const std::vector<std::string> before = folder.Entries();
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const std::string& output : {folder / "long.mp4", folder / "long%05d.png"}) {
      const int status = InterruptOnceStarted({"render", input, "-o", output, "--size", "320x180", "-j", "2"}, folder, signal);
      EXPECT_EQ(status, 128 + signal) << output;
      EXPECT_EQ(folder.Entries(), before) << output << " after signal " << signal;
    }
  }
}

// Names go to the file system and to ffmpeg as they are: no shell, no
// option, no protocol is read into them.
TEST(Render, FileNamesAreNeverInterpreted) {
  ScratchFolder folder;
  const std::string input = MakeAudio(folder, kWav, 44100, 2, 0.3, Tones(500, 600), "-y $(touch pwned) 'x'");
  const std::vector<std::string> names = {"-i pipe:0; touch pwned.mp4", "concat:a.mp4|b.mp4", "$HOME `id` \"q\" %d.mkv"};
  for (const std::string& name : names) {
    const RunResult run = Kelvane({"render", "--size", "32x18", "-q", "-o", folder / name, "--", input});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(Probe(folder / name)["video.nb_read_frames"], "18") << name;
  }
  std::vector<std::string> expected = names;
  expected.push_back(fs::path(input).filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Entries(), expected);
}

// A kelvane copied elsewhere finds its module beside itself, then in
// ../lib/kelvane/ (as installed), then through KELVANE_MODULE, and without
// one says where it looked and how to name one.
TEST(ModuleSearch, BesideThenInstalledThenTheEnvironment) {
  ScratchFolder folder;
  fs::create_directories(folder / "bin");
  fs::copy_file(kKelvane, folder / "bin/kelvane");
  const std::string kelvane = folder / "bin/kelvane", module = KELVANE_MODULE_PATH;
  const auto version = [&](const std::string& environment) { return testing::Run(kelvane, {"--version"}, {environment}); };
  const auto names = [](const std::string& path) { return "kelvane 2.0\nmodule: Kelvane 2.0Re tamo.v (" + path + ")\n"; };

  const RunResult none = version("KELVANE_MODULE=");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kelvane: cannot find the module Kelvane_R.svp: it is not in " + folder / "bin/Kelvane_R.svp" +
                          " nor " + folder / "lib/kelvane/Kelvane_R.svp" +
                          ", and KELVANE_MODULE is not set; give --module PATH, or set KELVANE_MODULE to the module's file\n");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"render", "x.wav", "-o", folder / "x.mp4"}, {"play", "x.wav"}}) {
    const RunResult run = testing::Run(kelvane, command, {"KELVANE_MODULE="});
    EXPECT_EQ(run.status, 1) << command[0];
    EXPECT_NE(run.err.find("cannot find the module"), std::string::npos) << run.err;
  }
  EXPECT_EQ(version("KELVANE_MODULE=" + module).out, names(module));
  fs::create_directories(folder / "lib/kelvane");
  fs::copy_file(module, folder / "lib/kelvane/Kelvane_R.svp");
  EXPECT_EQ(version("KELVANE_MODULE=" + module).out, names(folder / "lib/kelvane/Kelvane_R.svp"));
  fs::copy_file(module, folder / "bin/Kelvane_R.svp");
  EXPECT_EQ(version("KELVANE_MODULE=").out, names(folder / "bin/Kelvane_R.svp"));
  EXPECT_EQ(testing::Run(kelvane, {"--module", module, "--version"}).out, names(module));
}

TEST(Help, EveryCommandHasItsOwn) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"render", "--help"}, {"snapshot", "-h"}, {"play", "--help"},
                                             {"demo", "--help"}, {"help", "render"}}) {
    const RunResult run = Kelvane(arguments);
    EXPECT_EQ(run.status, 0) << arguments[0];
    EXPECT_EQ(run.out.rfind("usage: kelvane", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(Kelvane({"play", "--help"}).out.find("Space"), std::string::npos);
}

TEST(Demo, MakesAVideoAndAPictureInItsFolder) {
  ScratchFolder folder;
  const RunResult run = Kelvane({"demo", folder / "made/here", "--size", "96x54", "--fps", "10"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("kelvane-demo.mp4"), std::string::npos) << run.out;
  auto probe = Probe(folder / "made/here/kelvane-demo.mp4");
  EXPECT_EQ(probe["video.nb_read_frames"], "120");
  EXPECT_EQ(probe["audio.channels"], "2");
  EXPECT_NEAR(std::stod(probe["format.duration"]), 12.0, 0.05);
  const Picture picture = ReadPng(folder / "made/here/kelvane-demo.png");
  EXPECT_EQ(picture.width, 96);
  EXPECT_EQ(picture.height, 54);
  EXPECT_NE(std::count(picture.pixels.begin(), picture.pixels.end(), 0u), 96 * 54) << "a picture, not black";
}

// The progress bar shows on a terminal and nowhere else.
TEST(Progress, ShowsOnATerminalOnly) {
  ScratchFolder folder;
  const std::string shortInput = MakeAudio(folder, kWav, 44100, 1, 2.0, Music(), "short");
  const RunResult piped = Kelvane({"render", shortInput, "-o", folder / "p%04d.png", "--size", "320x180"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_NE(piped.out.find("wrote"), std::string::npos);

  // The bar waits a second before it shows, and a render this small is done
  // sooner: ffmpeg is held stopped until kelvane has sent it a frame it
  // cannot take (so the bar has begun counting) and a second has passed.
  const std::string input = MakeAudio(folder, kWav, 44100, 1, 20.0, Music());
  const std::vector<std::string> arguments = {"render", input, "-o", folder / "long.mp4", "--size", "320x180", "-j", "1"};
  Terminal terminal;
  ChildProgram kelvane = terminal.Start(Launch{.program = kKelvane, .arguments = arguments});
  const pid_t pid = kelvane.pid();
  const auto safety = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // A /proc file whole, or empty where its process has just gone.
  const auto proc = [](const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY);
    char chunk[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    if (fd >= 0) close(fd);
    return text;
  };
  const auto encoder = [&]() -> pid_t {
    std::istringstream children(proc("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child; children >> child;)
      if (proc("/proc/" + std::to_string(child) + "/cmdline").find("pipe:3") != std::string::npos) return child;
    return -1;
  };
  pid_t ffmpeg = -1;
  while ((ffmpeg = encoder()) < 0 && std::chrono::steady_clock::now() < safety) std::this_thread::yield();
  ASSERT_GT(ffmpeg, 0) << "no ffmpeg encoding";
  ASSERT_EQ(kill(ffmpeg, SIGSTOP), 0);
  const int frames = open(("/proc/" + std::to_string(ffmpeg) + "/fd/3").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(frames, 0) << std::strerror(errno);
  int waiting = 0;
  while ((ioctl(frames, FIONREAD, &waiting) != 0 || waiting < 320 * 180) && std::chrono::steady_clock::now() < safety)
    std::this_thread::yield();
  close(frames);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(kill(ffmpeg, SIGCONT), 0);
  const std::string screen = terminal.ReadToEnd();
  EXPECT_EQ(kelvane.Wait(), 0);
  for (const char* part : {"/1200 frames", " fps", " left", "100%"}) EXPECT_NE(screen.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace kelvane::testing
