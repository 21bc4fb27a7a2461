// Sound from anywhere, through the kelvane program: the same music made by
// the ffmpeg program in many codecs, containers, sample formats, channel
// counts and rates renders the frames of its 16-bit WAV, word for word
// where the codec is lossless and the samples are the same, and with the
// columns' heights close where a codec or a rate change loses something.
// Standard input, /dev/stdin and a FIFO give what the file gives; damaged
// and hostile input gets one line and leaves nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "support/program_test_support.h"
#include "module/column_walk.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;
constexpr int kWidth = 320, kHeight = 180, kFps = 8, kFrames = 16;  // two seconds

// Music-like and band-limited below 3.5 kHz, so that even an 8 kHz copy
// holds all of it: a melody, a bass, chords and soft noise.
Signal BandLimitedMusic() {
  return [](double t, float* left, float* right) {
    const double pi2 = 2 * std::numbers::pi;
    const double melody = 0.3 * std::sin(pi2 * (440 + 220 * std::floor(std::fmod(t * 4, 4))) * t);
    const double bass = 0.25 * std::sin(pi2 * 110 * t) * (0.6 + 0.4 * std::sin(pi2 * 2 * t));
    const double chord = 0.12 * (std::sin(pi2 * 1320 * t) + std::sin(pi2 * 2100 * t + 1) + std::sin(pi2 * 3000 * t));
    const double noise = 0.05 * std::sin(t * 5123.7) * std::sin(t * 1234.5);
    *left = static_cast<float>(melody + bass + noise);
    *right = static_cast<float>(bass + chord - noise);
  };
}

RunResult Ffmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"-nostdin", "-v", "error", "-y"});
  return Run("/usr/bin/ffmpeg", arguments);
}

// The frames of a render, read back.
std::vector<Picture> Render(const std::string& input, const ScratchFolder& folder, const std::string& name,
                            const std::string& stdinPath = "/dev/null", const std::vector<std::string>& extra = {}) {
  fs::create_directory(folder / name);
  std::vector<std::string> arguments = {"render", input, "-o", folder / (name + "/%02d.png"), "--size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight), "--fps",
                                        std::to_string(kFps), "-q"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const RunResult run = testing::Run(kKelvane, arguments, {}, stdinPath);
  EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  std::vector<Picture> frames;
  for (int n = 0;; ++n) {
    char file[16];
    std::snprintf(file, sizeof file, "/%02d.png", n);
    if (!fs::exists(folder / (name + file))) break;
    frames.push_back(ReadPng(folder / (name + file)));
  }
  return frames;
}

// How far each column's bar reaches up and down from the centre line.
std::vector<int> Heights(const Picture& picture) {
  std::vector<int> heights;
  for (std::int64_t x = FirstColumn(picture.width); x < picture.width; x = NextColumn(x, picture.width)) {
    int up = 0, down = 0;
    for (int y = 0; y < picture.height; ++y) {
      if (picture.at(static_cast<int>(x), y) == 0) continue;
      up = std::max(up, picture.height / 2 - y);
      down = std::max(down, y - picture.height / 2);
    }
    heights.push_back(up);
    heights.push_back(down);
  }
  return heights;
}

// The mean difference of the columns' heights over all frames, in
// percent of the half height.
double HeightDifference(const std::vector<Picture>& a, const std::vector<Picture>& b) {
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n) {
    const auto ha = Heights(a[n]), hb = Heights(b[n]);
    for (std::size_t i = 0; i < ha.size(); ++i, ++count) sum += std::abs(ha[i] - hb[i]);
  }
  return count == 0 ? 1e9 : 100.0 * sum / static_cast<double>(count) / (kHeight / 2);
}

struct Encoding {
  const char* name;
  const char* file;                   // the name of the copy, which tells ffmpeg its container
  std::vector<std::string> options;   // how ffmpeg makes it from reference.wav
  double tolerance;                   // percent of the half height; 0: word for word
  const char* reference = "reference";  // the WAV whose frames it must give
};

void PrintTo(const Encoding& e, std::ostream* out) { *out << e.name; }

class SameMusicEverywhere : public ::testing::TestWithParam<Encoding> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    WriteAudio(*folder_ / "reference.wav", kWav16, 44100, 2, 2 * 44100, BandLimitedMusic());
    // The left channel alone, as a mono file shows it: on both sides.
    ASSERT_EQ(Ffmpeg({"-i", *folder_ / "reference.wav", "-af", "pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s16le",
                      *folder_ / "left.wav"})
                  .status,
              0);
    frames_ = new std::map<std::string, std::vector<Picture>>;
    for (const char* name : {"reference", "left"})
      (*frames_)[name] = Render(*folder_ / (std::string(name) + ".wav"), *folder_, std::string("frames-") + name);
    ASSERT_EQ((*frames_)["reference"].size(), static_cast<std::size_t>(kFrames));
    // The measure tells other music apart: the left channel on both sides
    // differs by more than twice the largest tolerance below.
    ASSERT_GT(HeightDifference((*frames_)["reference"], (*frames_)["left"]), 2.0);
  }
  static void TearDownTestSuite() {
    delete frames_;
    delete folder_;
  }
  static ScratchFolder* folder_;
  static std::map<std::string, std::vector<Picture>>* frames_;
};
ScratchFolder* SameMusicEverywhere::folder_ = nullptr;
std::map<std::string, std::vector<Picture>>* SameMusicEverywhere::frames_ = nullptr;

TEST_P(SameMusicEverywhere, RendersTheFramesOfTheWav) {
  const Encoding& e = GetParam();
  const ScratchFolder& folder = *folder_;
  std::vector<std::string> arguments = {"-i", folder / "reference.wav"};
  arguments.insert(arguments.end(), e.options.begin(), e.options.end());
  arguments.push_back(folder / e.file);
  const RunResult made = Ffmpeg(arguments);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<Picture> frames = Render(folder / e.file, folder, std::string("frames-") + e.name);
  const std::vector<Picture>& expected = (*frames_)[e.reference];
  if (e.tolerance == 0.0) {
    ASSERT_EQ(frames.size(), expected.size()) << "the copy lasts as long as the WAV";
    for (std::size_t n = 0; n < frames.size(); ++n)
      ASSERT_EQ(frames[n].pixels, expected[n].pixels) << "frame " << n;
  } else {
    // A lossy codec fills its last block; what its container does not mark
    // as padding plays, and may make one frame more.
    ASSERT_GE(frames.size(), expected.size());
    ASSERT_LE(frames.size(), expected.size() + 1);
    const double difference = HeightDifference(frames, expected);
    EXPECT_LE(difference, e.tolerance) << "mean height difference, % of the half height";
    RecordProperty("height_difference_percent", std::to_string(difference));
  }
  // A stretch from a second in seeks in the file: its frames are the whole
  // render's from there, word for word, whatever the codec.
  const std::vector<Picture> later =
      Render(folder / e.file, folder, std::string("later-") + e.name, "/dev/null", {"--start", "1"});
  ASSERT_EQ(later.size() + kFps, frames.size());
  for (std::size_t n = 0; n < later.size(); ++n)
    ASSERT_EQ(later[n].pixels, frames[n + kFps].pixels) << "frame " << n << " from a second in";
}

const std::vector<std::string> kVideo = {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=3", "-map", "1:v",
                                         "-map", "0:a", "-c:v", "libx264", "-preset", "ultrafast"};

std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

INSTANTIATE_TEST_SUITE_P(
    , SameMusicEverywhere,
    ::testing::Values(
        // Lossless, the same 16-bit samples: word for word.
        Encoding{"Flac", "a.flac", {"-c:a", "flac"}, 0.0},
        Encoding{"AlacM4a", "alac.m4a", {"-c:a", "alac"}, 0.0},
        Encoding{"WavPack", "a.wv", {"-c:a", "wavpack"}, 0.0},
        Encoding{"Aiff", "a.aiff", {"-c:a", "pcm_s16be"}, 0.0},
        Encoding{"Int24", "s24.wav", {"-c:a", "pcm_s24le"}, 0.0},
        Encoding{"Int32", "s32.wav", {"-c:a", "pcm_s32le"}, 0.0},
        Encoding{"Float32", "f32.wav", {"-c:a", "pcm_f32le"}, 0.0},
        Encoding{"Float64", "f64.caf", {"-c:a", "pcm_f64le"}, 0.0},
        Encoding{"Mono", "mono.wav", {"-af", "pan=mono|c0=c0", "-c:a", "pcm_s16le"}, 0.0, "left"},
        Encoding{"FourChannels", "quad.flac", {"-af", "pan=quad|c0=c0|c1=c1|c2=0.5*c0|c3=0.5*c1", "-c:a", "flac"}, 0.0},
        Encoding{"SixChannels", "six.wav",
                 {"-af", "pan=5.1|c0=c0|c1=c1|c2=0.5*c0+0.5*c1|c3=0.3*c0|c4=c1|c5=c0", "-c:a", "pcm_s16le"}, 0.0},
        Encoding{"VideoWithFlac", "video.mkv", With(kVideo, {"-c:a", "flac"}), 0.0},
        // Lossy codecs and other rates: close.
        Encoding{"Int8", "u8.wav", {"-c:a", "pcm_u8"}, 0.5},
        Encoding{"AacM4a", "aac.m4a", {"-c:a", "aac", "-b:a", "192k"}, 1.0},
        Encoding{"Mp3", "a.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 1.0},
        Encoding{"Opus", "a.opus", {"-c:a", "libopus", "-b:a", "160k"}, 1.0},
        Encoding{"Vorbis", "a.ogg", {"-c:a", "libvorbis", "-q:a", "6"}, 1.0},
        Encoding{"VideoWithAac", "video.mp4", With(kVideo, {"-c:a", "aac", "-b:a", "192k"}), 1.0},
        Encoding{"Rate8000", "r8000.wav", {"-ar", "8000", "-c:a", "pcm_f32le"}, 0.1},
        Encoding{"Rate22050", "r22050.flac", {"-ar", "22050", "-c:a", "flac", "-sample_fmt", "s32"}, 0.1},
        Encoding{"Rate48000", "r48000.wav", {"-ar", "48000", "-c:a", "pcm_f32le"}, 0.1},
        Encoding{"Rate96000", "r96000.wv", {"-ar", "96000", "-c:a", "wavpack", "-sample_fmt", "fltp"}, 0.1},
        Encoding{"Rate192000", "r192000.wav", {"-ar", "192000", "-c:a", "pcm_s24le"}, 0.1}),
    [](const auto& test) { return std::string(test.param.name); });

// Writes `from` into the FIFO at `fifo` once a reader opens it; gives up
// when `stop` is set, so that a reader that never comes cannot hold it.
std::thread FeedFifo(const std::string& fifo, const std::string& from, const std::atomic<bool>& stop) {
  return std::thread([fifo, from, &stop] {
    int fd = -1;
    while (fd < 0 && !stop) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    const std::string bytes = ReadFile(from);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;  // the reader has gone
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  });
}

// Audio read once, as it comes, renders what the file renders: through
// standard input as "-" and as /dev/stdin, and as a FIFO named on the
// command line; lossy and lossless, at the module's rate and another.
TEST(ReadOnce, StandardInputAndAFifoGiveWhatTheFileGives) {
  signal(SIGPIPE, SIG_IGN);
  ScratchFolder folder;
  WriteAudio(folder / "music.wav", kWav16, 48000, 2, 2 * 48000, BandLimitedMusic());
  ASSERT_EQ(Ffmpeg({"-i", folder / "music.wav", "-c:a", "libmp3lame", folder / "music.mp3"}).status, 0);
  ASSERT_EQ(Ffmpeg({"-i", folder / "music.wav", "-c:a", "flac", folder / "music.flac"}).status, 0);
  for (const char* file : {"music.wav", "music.mp3", "music.flac"}) {
    const std::vector<Picture> expected = Render(folder / file, folder, std::string("file-") + file);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFrames)) << file;
    const std::string fifo = folder / "fifo";
    for (const std::string how : {"-", "/dev/stdin", "fifo"}) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      std::atomic<bool> stop = false;
      std::thread feeder = FeedFifo(fifo, folder / file, stop);
      const std::string name = std::string(file) + (how == "fifo" ? "-fifo" : how == "-" ? "-dash" : "-devstdin");
      const std::vector<Picture> frames =
          how == "fifo" ? Render(fifo, folder, name) : Render(how, folder, name, fifo);
      stop = true;
      feeder.join();
      fs::remove(fifo);
      // From a pipe, FFmpeg cannot find an MP3's padding at the end, which
      // plays and may make one frame more; every frame before is the same.
      ASSERT_GE(frames.size(), expected.size()) << name;
      ASSERT_LE(frames.size(), expected.size() + (std::string(file) == "music.mp3" ? 1 : 0)) << name;
      for (std::size_t n = 0; n < expected.size(); ++n)
        ASSERT_EQ(frames[n].pixels, expected[n].pixels) << name << " frame " << n;
    }
  }
  // One job or many, the frames from a pipe are the same.
  const std::vector<Picture> oneJob = Render("-", folder, "one-job", folder / "music.flac", {"--jobs", "1"});
  const std::vector<Picture> manyJobs = Render("-", folder, "many-jobs", folder / "music.flac", {"--jobs", "7"});
  ASSERT_EQ(oneJob.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(manyJobs.size(), oneJob.size());
  for (std::size_t n = 0; n < oneJob.size(); ++n) ASSERT_EQ(oneJob[n].pixels, manyJobs[n].pixels) << "frame " << n;
  // --start on a pipe reads and drops; a video from a pipe has its sound.
  const RunResult cut = testing::Run(kKelvane, {"render", "-", "--start", "1", "-o", folder / "cut-%02d.png", "--size",
                                       std::to_string(kWidth) + "x" + std::to_string(kHeight), "--fps",
                                       std::to_string(kFps), "-q"},
                            {}, folder / "music.flac");
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(ReadFile(folder / "cut-00.png"), ReadFile(folder / "file-music.flac/08.png"));
  EXPECT_EQ(ReadFile(folder / "cut-07.png"), ReadFile(folder / "file-music.flac/15.png"));
  EXPECT_FALSE(fs::exists(folder / "cut-08.png"));
  const RunResult video = testing::Run(kKelvane, {"render", "-", "-o", folder / "piped.mkv", "--size", "64x36", "-q"}, {},
                              folder / "music.mp3");
  ASSERT_EQ(video.status, 0) << video.err;
  const RunResult probe = testing::Run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of",
                                                   "csv=p=0", folder / "piped.mkv"});
  EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
  const RunResult snapshot =
      testing::Run(kKelvane, {"snapshot", "-", "--at", "1.5", "-o", folder / "shot.png", "--size", "320x180"}, {},
          folder / "music.flac");
  ASSERT_EQ(snapshot.status, 0) << snapshot.err;
  EXPECT_EQ(ReadFile(folder / "shot.png"), ReadFile(folder / "file-music.flac/12.png"));
}

// Audio read once ends where its last sample is, as the file does: a
// snapshot at that sample is the file's, one sample past it is refused in
// one line and leaves nothing; at the module's rate, at another, and
// decoded.
TEST(ReadOnce, ASnapshotAtTheLastSampleIsTheFilesAndOnePastIsRefused) {
  ScratchFolder folder;
  WriteAudio(folder / "a.wav", kWav16, 44100, 2, 44100, BandLimitedMusic());
  WriteAudio(folder / "b.wav", kWavFloat, 48000, 2, 48000, BandLimitedMusic());
  ASSERT_EQ(Ffmpeg({"-i", folder / "a.wav", "-c:a", "flac", folder / "c.flac"}).status, 0);
  const auto at = [](std::int64_t sample) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(sample) / 44100);
    return std::string(text);
  };
  for (const char* file : {"a.wav", "b.wav", "c.flac"}) {
    const std::int64_t last = 44100;  // a second at the module's rate
    const RunResult fromFile =
        testing::Run(kKelvane, {"snapshot", folder / file, "--at", at(last), "-o", folder / "file.png", "--size", "64x36"});
    ASSERT_EQ(fromFile.status, 0) << file << ": " << fromFile.err;
    const RunResult piped = testing::Run(
        kKelvane, {"snapshot", "-", "--at", at(last), "-o", folder / "piped.png", "--size", "64x36"}, {}, folder / file);
    ASSERT_EQ(piped.status, 0) << file << ": " << piped.err;
    EXPECT_EQ(ReadFile(folder / "piped.png"), ReadFile(folder / "file.png")) << file;
    const std::vector<std::string> before = folder.Entries();
    const RunResult past = testing::Run(
        kKelvane, {"snapshot", "-", "--at", at(last + 1), "-o", folder / "past.png", "--size", "64x36"}, {}, folder / file);
    EXPECT_EQ(past.status, 1) << file;
    EXPECT_EQ(past.err.rfind("kelvane: --at ", 0), 0u) << file << ": " << past.err;
    EXPECT_NE(past.err.find(" is past the end of standard input"), std::string::npos) << file << ": " << past.err;
    EXPECT_EQ(std::count(past.err.begin(), past.err.end(), '\n'), 1) << past.err;
    EXPECT_EQ(folder.Entries(), before) << file << ": something was left";
  }
}

// An MP4 read once needs its index before its media: with the index last
// (as ffmpeg writes it unless told otherwise) the line says what is missing
// and what to do; with the index first the pipe gives what the file gives.
TEST(ReadOnce, AnMp4WithItsIndexLastIsExplainedAndWithItFirstPlays) {
  ScratchFolder folder;
  // Longer than what the probe holds, so the media has gone by.
  WriteAudio(folder / "music.wav", kWav16, 44100, 2, 20 * 44100, BandLimitedMusic());
  ASSERT_EQ(Ffmpeg({"-i", folder / "music.wav", "-c:a", "alac", folder / "last.m4a"}).status, 0);
  ASSERT_EQ(Ffmpeg({"-i", folder / "last.m4a", "-c", "copy", "-movflags", "+faststart", folder / "first.m4a"}).status,
            0);
  const std::vector<std::string> before = folder.Entries();
  const RunResult last = testing::Run(kKelvane, {"snapshot", "-", "--at", "15", "-o", folder / "last.png"}, {},
                                      folder / "last.m4a");
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.err,
            "kelvane: standard input is an MP4 whose index follows its media, which audio read once has passed when "
            "the index tells where it is: give the file itself, or move the index to the front (ffmpeg -i IN -c copy "
            "-movflags +faststart OUT)\n");
  EXPECT_EQ(folder.Entries(), before);
  const RunResult first = testing::Run(kKelvane, {"snapshot", "-", "--at", "15", "-o", folder / "first.png"}, {},
                                       folder / "first.m4a");
  ASSERT_EQ(first.status, 0) << first.err;
  const RunResult file = testing::Run(kKelvane, {"snapshot", folder / "last.m4a", "--at", "15", "-o", folder / "file.png"});
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(ReadFile(folder / "first.png"), ReadFile(folder / "file.png"));
}

// play from a FIFO: the sound goes out as the file has it, and the window
// closes at the end, which only reading shows.
TEST(ReadOnce, PlaysAFifoToItsEnd) {
  signal(SIGPIPE, SIG_IGN);
  ScratchFolder folder;
  WriteAudio(folder / "tune.wav", kWav16, 44100, 2, 44100, BandLimitedMusic());
  const std::string fifo = folder / "fifo", played = folder / "played.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop = false;
  std::thread feeder = FeedFifo(fifo, folder / "tune.wav", stop);
  const RunResult run = testing::Run(kKelvane, {"play", fifo, "--size", "160x90"},
                                     {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played});
  stop = true;
  feeder.join();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string raw = ReadFile(played), wav = ReadFile(folder / "tune.wav");
  std::vector<float> heard(raw.size() / sizeof(float));
  std::memcpy(heard.data(), raw.data(), heard.size() * sizeof(float));
  std::vector<float> expected;
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
    const auto word = static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) |
                                                (static_cast<unsigned char>(wav[at + 1]) << 8));
    expected.push_back(static_cast<float>(word) / 32768.0f);
  }
  const auto firstHeard = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0.0f; });
  const auto firstExpected = std::find_if(expected.begin(), expected.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(firstHeard, heard.end()) << "nothing was played";
  const auto count = expected.end() - firstExpected;
  ASSERT_GE(heard.end() - firstHeard, count) << "the whole tune is played";
  EXPECT_TRUE(std::equal(firstExpected, expected.end(), firstHeard)) << "as the file has it";
}

void Patch(const std::string& path, std::size_t at, std::uint64_t value, int bytes) {
  std::string data = ReadFile(path);
  for (int i = 0; i < bytes; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  WriteText(path, data);
}

struct Hostile {
  const char* name;
  std::vector<std::string> arguments;  // "@" stands for the scratch folder
  const char* input;                   // standard input, in the folder; "" for none
  const char* says;
};

// Every kind of bad or hostile input: one line naming the source and the
// reason, a non-zero exit, nothing left in the folder, and no hang.
TEST(ReadOnce, BadAndHostileInputGetsOneLine) {
  ScratchFolder folder;
  WriteAudio(folder / "good.wav", kWav16, 44100, 2, 44100, BandLimitedMusic());
  ASSERT_EQ(Ffmpeg({"-i", folder / "good.wav", "-c:a", "aac", folder / "good.m4a"}).status, 0);
  // An MP4 whose index has been overwritten.
  std::string m4a = ReadFile(folder / "good.m4a");
  const std::size_t moov = m4a.find("moov");
  ASSERT_NE(moov, std::string::npos);
  for (std::size_t i = moov + 8; i < std::min(m4a.size(), moov + 400); ++i) m4a[i] = static_cast<char>(i * 31);
  WriteText(folder / "scrambled.m4a", m4a);
  // A stream cut in the middle of a sample, and of a FLAC frame.
  std::string wav = ReadFile(folder / "good.wav");
  WriteText(folder / "cut-sample.wav", wav.substr(0, wav.size() / 2 + 1));
  // Cut by one frame of samples, less than the header's own size: refused
  // by path when opened, and through a pipe where it ends.
  WriteText(folder / "cut-frame.wav", wav.substr(0, wav.size() - 4));
  ASSERT_EQ(Ffmpeg({"-i", folder / "good.wav", "-c:a", "flac", folder / "good.flac"}).status, 0);
  const std::string flac = ReadFile(folder / "good.flac");
  WriteText(folder / "cut.flac", flac.substr(0, flac.size() * 2 / 3));
  // An RF64 file that claims 2^40 samples; a WAV that claims 255 channels.
  ASSERT_EQ(Ffmpeg({"-i", folder / "good.wav", "-rf64", "always", "-c:a", "pcm_s16le", folder / "huge.wav"}).status, 0);
  const std::string rf64 = ReadFile(folder / "huge.wav");
  const std::size_t ds64 = rf64.find("ds64");
  ASSERT_NE(ds64, std::string::npos);
  Patch(folder / "huge.wav", ds64 + 16, std::uint64_t{1} << 42, 8);  // data bytes
  Patch(folder / "huge.wav", ds64 + 24, std::uint64_t{1} << 40, 8);  // samples
  WriteText(folder / "channels.wav", wav);
  Patch(folder / "channels.wav", 22, 255, 2);
  Patch(folder / "channels.wav", 28, 44100u * 255 * 2, 4);
  Patch(folder / "channels.wav", 32, 255 * 2, 2);
  // A video without sound; a playlist that names other files; noise.
  ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=1", "-c:v", "libx264", "-preset",
                    "ultrafast", folder / "silent.mp4"})
                .status,
            0);
  WriteText(folder / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + folder / "good.wav" +
                                      "\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n");
  std::string noise(100000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteText(folder / "noise.bin", noise);
  WriteText(folder / "empty", "");
  const std::vector<std::string> before = folder.Entries();

  const std::vector<Hostile> cases = {
      {"damaged container", {"render", "@/scrambled.m4a", "-o", "@/out.mp4"}, "", "scrambled.m4a"},
      {"ends mid-sample from a pipe", {"render", "-", "-o", "@/out%02d.png", "--size", "32x18"}, "cut-sample.wav",
       "standard input is damaged or truncated"},
      {"cut by a frame", {"render", "@/cut-frame.wav", "-o", "@/out%02d.png", "--size", "32x18"}, "",
       "cut-frame.wav is truncated: its header promises more audio than the file holds"},
      {"cut by a frame from a pipe", {"render", "-", "-o", "@/out%02d.png", "--size", "32x18"}, "cut-frame.wav",
       "standard input is damaged or truncated (the audio stops before the length its header gives)"},
      {"ends mid-frame", {"render", "@/cut.flac", "-o", "@/out.mkv", "--size", "32x18"}, "", "cut.flac is damaged"},
      {"ends mid-frame from a pipe", {"snapshot", "-", "--at", "0.9", "-o", "@/out.png"}, "cut.flac",
       "standard input is damaged"},
      {"claims 2^40 samples", {"render", "@/huge.wav", "-o", "@/out.mp4"}, "", "huge.wav is truncated"},
      {"claims 255 channels", {"render", "@/channels.wav", "-o", "@/out.mp4"}, "", "channels.wav claims 255 channels"},
      {"claims 255 channels on a pipe", {"render", "-", "-o", "@/out.mp4"}, "channels.wav", "claims 255 channels"},
      {"video without sound", {"render", "@/silent.mp4", "-o", "@/out.mp4"}, "", "silent.mp4 has no audio stream"},
      {"playlist of other files", {"render", "@/list.m3u8", "-o", "@/out.mp4"}, "", "list.m3u8 is a list (hls) that names other files"},
      {"noise on a pipe", {"render", "-", "-o", "@/out.mp4"}, "noise.bin", "standard input is not in a supported"},
      {"empty pipe", {"render", "-", "-o", "@/out.mp4"}, "empty", "standard input is empty"},
      {"start past the end of a pipe", {"render", "-", "--start", "5", "-o", "@/out.mp4", "--size", "32x18"},
       "good.wav", "is past the end of standard input, which lasts 0:01.0"},
      {"moment past the end of a pipe", {"snapshot", "-", "--at", "2", "-o", "@/out.png"}, "good.wav",
       "past the end of standard input"},
  };
  for (const Hostile& c : cases) {
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      if (argument.rfind("@", 0) == 0) argument = folder.path().string() + argument.substr(1);
      arguments.push_back(argument);
    }
    const RunResult run = testing::Run(kKelvane, arguments, {}, *c.input ? folder / c.input : "/dev/null");
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(folder.Entries(), before) << c.name << " left something behind";
  }
}

// --auto-gain sets the level from the loudness: a copy 20 dB quieter looks
// as the loud one does, where without it the two are far apart. --gain 0 is
// the picture without a gain, and a gain raises the columns.
TEST(Gain, AQuietAndALoudCopyLookAlikeUnderAutoGain) {
  ScratchFolder folder;
  WriteAudio(folder / "loud.wav", kWav16, 44100, 2, 2 * 44100, BandLimitedMusic());
  WriteAudio(folder / "quiet.wav", kWav16, 44100, 2, 2 * 44100, [](double t, float* left, float* right) {
    BandLimitedMusic()(t, left, right);
    *left *= 0.1f;
    *right *= 0.1f;
  });
  const auto loud = Render(folder / "loud.wav", folder, "loud"), quiet = Render(folder / "quiet.wav", folder, "quiet");
  const auto loudAuto = Render(folder / "loud.wav", folder, "loud-auto", "/dev/null", {"--auto-gain"});
  const auto quietAuto = Render(folder / "quiet.wav", folder, "quiet-auto", "/dev/null", {"--auto-gain"});
  ASSERT_EQ(quietAuto.size(), static_cast<std::size_t>(kFrames));
  EXPECT_GT(HeightDifference(loud, quiet), 5.0) << "without auto gain, 20 dB apart show";
  EXPECT_LT(HeightDifference(loudAuto, quietAuto), 0.5) << "with it, the two are alike";

  const auto zero = Render(folder / "loud.wav", folder, "zero", "/dev/null", {"--gain", "0"});
  for (std::size_t n = 0; n < loud.size(); ++n) ASSERT_EQ(zero[n].pixels, loud[n].pixels) << "frame " << n;
  const auto raised = Render(folder / "quiet.wav", folder, "raised", "/dev/null", {"--gain", "+20"});
  EXPECT_LT(HeightDifference(loud, raised), 0.5) << "+20 dB on the quiet copy is the loud one";

  const RunResult told = testing::Run(kKelvane, {"snapshot", folder / "quiet.wav", "--at", "1", "--auto-gain", "-o",
                                                 folder / "shot.png", "--size", "320x180"});
  ASSERT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(ReadFile(folder / "shot.png"), ReadFile(folder / "quiet-auto/08.png"))
      << "a snapshot measures the whole file, as a render of it does";
  const RunResult said = testing::Run(kKelvane, {"render", folder / "quiet.wav", "--auto-gain", "-o",
                                                 folder / "said-%02d.png", "--size", "32x18"});
  EXPECT_NE(said.out.find("auto gain: +"), std::string::npos) << said.out;
}

TEST(Gain, BadLevelsGetOneLine) {
  ScratchFolder folder;
  WriteAudio(folder / "a.wav", kWav16, 44100, 2, 44100, BandLimitedMusic());
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"render", folder / "a.wav", "-o", folder / "o.mp4", "--gain", "loud"}, "--gain must be decibels"},
      {{"render", folder / "a.wav", "-o", folder / "o.mp4", "--gain", "61"}, "--gain must be decibels"},
      {{"snapshot", folder / "a.wav", "--at", "0", "-o", folder / "o.png", "--gain", "3", "--auto-gain"},
       "cannot go together"},
      {{"render", "-", "-o", folder / "o.mp4", "--auto-gain"}, "audio read once does not allow"},
  };
  for (const auto& [arguments, says] : cases) {
    const RunResult run = testing::Run(kKelvane, arguments, {}, folder / "a.wav");
    EXPECT_NE(run.status, 0) << says;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.wav"});
}

}  // namespace
}  // namespace kelvane::testing
