// Audio files as the program reads them: every format and rate comes out as
// stereo at 44,100 Hz with its pitch, length and channels kept; streams
// opened anywhere match the stream read from the start word for word; bad
// files are refused with a reason.
#include "audio/audio_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <fstream>
#include <vector>

#include "common/error.h"
#include "support/program_test_support.h"
#include "support/seeded_random.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;
using testing::Tones;
using testing::WriteAudio;

std::vector<float> ReadAll(const SampleSource& source, std::int64_t first, std::size_t count) {
  std::vector<float> samples(2 * count);
  const auto stream = source.Open(first);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = stream->Read(samples.data() + 2 * done, std::min<std::size_t>(777, count - done));
    if (got == 0) break;
    done += got;
  }
  samples.resize(2 * done);
  return samples;
}

// Upward zero crossings of one channel per second.
double Frequency(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (stereo[2 * (i - 1) + channel] < 0.0f && stereo[2 * i + channel] >= 0.0f) ++crossings;
  return crossings * static_cast<double>(kSampleRate) / static_cast<double>(to - from);
}

double Rms(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += stereo[2 * i + channel] * stereo[2 * i + channel];
  return std::sqrt(sum / static_cast<double>(to - from));
}

struct FileCase {
  const char* name;
  const testing::AudioFormat& format;
  int rate;
  int channels;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class AudioFormats : public ::testing::TestWithParam<FileCase> {};

TEST_P(AudioFormats, ComeOutAtTheModuleRateWithPitchLengthAndChannelsKept) {
  const FileCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / "tone";
  WriteAudio(path, c.format, c.rate, c.channels, c.rate * 3 / 2, Tones(1000.0, 3000.0));
  const AudioFile audio(path);
  EXPECT_EQ(audio.length(), 66150);  // 1.5 s at 44,100 Hz
  const auto samples = ReadAll(audio, 0, 70000);
  ASSERT_EQ(samples.size(), 2u * 66150);
  // Away from the ends, where lossy codecs and the filter settle.
  const std::size_t from = 4410, to = 61740;
  EXPECT_NEAR(Frequency(samples, 0, from, to), 1000.0, 3.0);
  EXPECT_NEAR(Rms(samples, 0, from, to), 0.8 / std::sqrt(2.0), 0.02);
  if (c.channels == 1) {
    for (std::size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << "sample " << i / 2;
  } else {
    // The second channel, not a third one, on the right.
    EXPECT_NEAR(Frequency(samples, 1, from, to), 3000.0, 3.0);
    EXPECT_NEAR(Rms(samples, 1, from, to), 0.8 / std::sqrt(2.0), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , AudioFormats,
    ::testing::Values(FileCase{"Wav22050Mono", testing::kWav16, 22050, 1},
                      FileCase{"Wav44100Stereo", testing::kWav16, 44100, 2},
                      FileCase{"WavFloat48000ThreeChannels", testing::kWavFloat, 48000, 3},
                      FileCase{"Aiff48000Stereo", testing::kAiff24, 48000, 2},
                      FileCase{"Flac48000Mono", testing::kFlac16, 48000, 1},
                      FileCase{"Flac22050Stereo", testing::kFlac16, 22050, 2},
                      FileCase{"Vorbis44100Stereo", testing::kVorbis, 44100, 2},
                      FileCase{"Opus48000Stereo", testing::kOpus, 48000, 2}),
    [](const auto& test) { return std::string(test.param.name); });

// An MP3's length is what decoding gives; its pitch is kept.
TEST(AudioFile, PlaysMp3) {
  ScratchFolder folder;
  const std::string path = folder / "tone.mp3";
  WriteAudio(path, testing::kMp3, 48000, 2, 48000, Tones(1000, 3000, 0.5));
  const AudioFile audio(path);
  EXPECT_NEAR(static_cast<double>(audio.length()), 44100.0, 2000.0);
  const auto samples = ReadAll(audio, 0, static_cast<std::size_t>(audio.length()));
  EXPECT_EQ(static_cast<std::int64_t>(samples.size()), 2 * audio.length());
  EXPECT_NEAR(Frequency(samples, 0, 4410, 39690), 1000.0, 5.0);
  EXPECT_NEAR(Frequency(samples, 1, 4410, 39690), 3000.0, 5.0);
}

struct SeekCase {
  const char* name;
  testing::AudioFormat format;
  int rate;
  int seconds = 6;
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

class StreamsOpenedAnywhere : public ::testing::TestWithParam<SeekCase> {};

// A stream opened at any sample gives what the stream from the start gives
// there, word for word, whatever the codec, container and rate: where the
// decoder jumps (lands a second early, takes its stamps once they agree,
// reckons from the first block's stamp) and where it reads from the start
// (decoders that never settle, Matroska's millisecond stamps, a rate the
// resampler converts). Many starts, so that jumps land on every kind of
// block, Vorbis's short ones among them.
TEST_P(StreamsOpenedAnywhere, MatchTheStreamFromTheStart) {
  const SeekCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / "sweep";
  testing::Seeded noise(7);
  WriteAudio(path, c.format, c.rate, 2, std::int64_t{c.rate} * c.seconds, [&](double t, float* l, float* r) {
    // Sudden bursts, at which transform codecs switch to short blocks.
    const double hiss = (std::fmod(t, 0.31) < 0.05 ? 0.4 : 0.05) * noise.Uniform(-1.0, 1.0);
    *l = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * (200 * t + 400 * t * t)) + hiss);
    *r = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 3100 * t) - hiss);
  });
  const AudioFile audio(path);
  const auto whole = ReadAll(audio, 0, static_cast<std::size_t>(audio.length()));
  ASSERT_EQ(whole.size(), 2u * static_cast<std::size_t>(audio.length()));
  std::vector<std::int64_t> firsts = {-300, 1, 5000, 20000, 123457};
  for (std::int64_t first = 2 * kSampleRate; first < audio.length() - 3000; first += 5717) firsts.push_back(first);
  firsts.push_back(audio.length() - 1000);
  // From the end back, each stream starts afresh and jumps where it can;
  // then onwards, each goes on from the one given back before it.
  std::vector<std::int64_t> order(firsts.rbegin(), firsts.rend());
  order.insert(order.end(), firsts.begin(), firsts.end());
  for (const std::int64_t first : order) {
    const auto part = ReadAll(audio, first, 3000);
    const std::int64_t expectedCount = std::min<std::int64_t>(3000, audio.length() - first);
    ASSERT_EQ(static_cast<std::int64_t>(part.size()), 2 * expectedCount) << "from " << first;
    for (std::int64_t i = 0; i < 2 * expectedCount; ++i) {
      const std::int64_t n = 2 * first + i;
      ASSERT_EQ(part[static_cast<std::size_t>(i)], n < 0 ? 0.0f : whole[static_cast<std::size_t>(n)])
          << "from " << first << ", sample " << i / 2 << (i % 2 == 0 ? " left" : " right");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , StreamsOpenedAnywhere,
    ::testing::Values(SeekCase{"Wav", testing::kWavFloat, 44100}, SeekCase{"Wav48000", testing::kWavFloat, 48000},
                      SeekCase{"Wav22050", testing::kWavFloat, 22050}, SeekCase{"Flac", testing::kFlac16, 44100},
                      SeekCase{"FlacInMatroska", {{"-c:a", "flac", "-f", "matroska"}}, 44100},
                      SeekCase{"WavPack", {{"-c:a", "wavpack", "-f", "wv"}}, 44100},
                      SeekCase{"Alac", {{"-c:a", "alac", "-f", "ipod"}}, 44100},
                      SeekCase{"Mp3", testing::kMp3, 44100},
                      SeekCase{"AacM4a", {{"-c:a", "aac", "-f", "ipod"}}, 44100},
                      SeekCase{"AacAdts", {{"-c:a", "aac", "-f", "adts"}}, 44100},
                      // Long enough for a jump or two to land on a page whose
                      // first packets the demuxer stamps by guess.
                      SeekCase{"Vorbis", {{"-c:a", "libvorbis", "-q:a", "0", "-f", "ogg"}}, 44100, 40},
                      SeekCase{"Opus", testing::kOpus, 48000},
                      // MP2's and AC-3's decoders never settle to the words
                      // of a reading from the start.
                      SeekCase{"Mp2", {{"-c:a", "mp2", "-f", "mp2"}}, 44100},
                      SeekCase{"Ac3", {{"-c:a", "ac3", "-f", "ac3"}}, 44100}),
    [](const auto& test) { return std::string(test.param.name); });

// A piped WAV has 0xFFFFFFFF for its sizes; it is complete, not truncated.
TEST(AudioFile, PlaysAWavWhoseHeaderSizesWereNeverFilledIn) {
  ScratchFolder folder;
  const std::string path = folder / "piped.wav";
  WriteAudio(path, testing::kWav16, 44100, 1, 44100, Tones(500, 500));
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const char unknown[4] = {'\xff', '\xff', '\xff', '\xff'};
  file.seekp(4);
  file.write(unknown, 4);   // RIFF size
  file.seekp(40);
  file.write(unknown, 4);   // data size
  file.close();
  const AudioFile audio(path);
  EXPECT_EQ(audio.length(), 44100);
  EXPECT_EQ(ReadAll(audio, 0, 50000).size(), 2u * 44100);
}

// A FLAC stream written without going back to its header has no length in
// it; the length is counted.
TEST(AudioFile, CountsTheLengthOfAStreamedFlac) {
  ScratchFolder folder;
  const std::string source = folder / "source.wav", streamed = folder / "streamed.flac";
  WriteAudio(source, testing::kWav16, 48000, 2, 72000, Tones(500, 700));
  const auto made = testing::Run("/usr/bin/ffmpeg", {"-v", "error", "-i", source, "-f", "flac", "pipe:1"});
  ASSERT_EQ(made.status, 0) << made.err;
  testing::WriteText(streamed, made.out);
  const AudioFile audio(streamed);
  EXPECT_EQ(audio.length(), 66150);
  EXPECT_EQ(ReadAll(audio, 0, 70000).size(), 2u * 66150);
}

// A raw-sample file cut by one frame, less than its header's own size, is
// refused when it is opened, not found short after the work: whatever the
// container, and whether FFmpeg keeps the header's count or takes the
// file's length for it (WAV, Wave64, CAF). Whole, each opens.
TEST(AudioFile, RefusesARawSampleFileCutByOneFrameWhenOpened) {
  struct Container {
    const char* name;
    std::vector<std::string> options;  // none: the test's own 44-byte WAV
    std::size_t frameBytes = 4;
  };
  const std::vector<Container> containers = {
      {"canonical wav", {}},
      {"wav with a list chunk", {"-c:a", "pcm_s16le", "-f", "wav"}},
      {"rf64", {"-c:a", "pcm_s16le", "-rf64", "always", "-f", "wav"}},
      {"wave64", {"-c:a", "pcm_s16le", "-f", "w64"}},
      {"aiff", {"-c:a", "pcm_s16be", "-f", "aiff"}},
      {"au", {"-c:a", "pcm_s16be", "-f", "au"}},
      {"caf", {"-c:a", "pcm_s24le", "-f", "caf"}, 6},
  };
  ScratchFolder folder;
  const std::string source = folder / "source.wav";
  WriteAudio(source, testing::kWav16, 44100, 2, 22050, Tones(440, 660));
  for (const Container& c : containers) {
    const std::string whole = folder / "whole", cut = folder / "cut";
    if (c.options.empty()) {
      std::filesystem::copy_file(source, whole, std::filesystem::copy_options::overwrite_existing);
    } else {
      std::vector<std::string> arguments = {"-v", "error", "-y", "-i", source};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.push_back(whole);
      const auto made = testing::Run("/usr/bin/ffmpeg", arguments);
      ASSERT_EQ(made.status, 0) << c.name << ": " << made.err;
    }
    EXPECT_EQ(AudioFile(whole).length(), 22050) << c.name;
    const std::string bytes = testing::ReadFile(whole);
    testing::WriteText(cut, bytes.substr(0, bytes.size() - c.frameBytes));
    std::string message;
    try {
      const AudioFile audio(cut);
    } catch (const Error& error) {
      message = error.what();
    }
    EXPECT_NE(message.find("is truncated: its header promises more audio than the file holds"), std::string::npos)
        << c.name << ": " << message;
  }
}

struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* says;
};

void Truncate(const std::string& path, double keep) {
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(std::filesystem::file_size(path) * keep));
}

// Each bad file is refused when opened, or at the latest when the stream
// reaches the damage; never played short or as noise without a word.
TEST(AudioFile, RefusesBadFilesWithAReason) {
  const std::vector<BadFile> cases = {
      {"missing", [](const std::string&) {}, "No such file or directory"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "is a folder"},
      {"empty", [](const std::string& p) { testing::WriteText(p, ""); }, "is empty"},
      {"text", [](const std::string& p) { testing::WriteText(p, "these are not the samples you seek\n"); },
       "not in a supported audio format"},
      {"wav header only",
       [](const std::string& p) {
         WriteAudio(p, testing::kWav16, 44100, 2, 4410, Tones(440, 440));
         std::filesystem::resize_file(p, 30);
       },
       "damaged or truncated"},
      {"truncated wav",
       [](const std::string& p) {
         WriteAudio(p, testing::kWav16, 44100, 2, 44100, Tones(440, 440));
         Truncate(p, 0.5);
       },
       "truncated"},
      {"truncated aiff",
       [](const std::string& p) {
         WriteAudio(p, testing::kAiff16, 44100, 2, 44100, Tones(440, 440));
         Truncate(p, 0.5);
       },
       "truncated"},
      {"truncated flac",
       [](const std::string& p) {
         WriteAudio(p, testing::kFlac16, 48000, 2, 48000, Tones(440, 660));
         Truncate(p, 0.5);
       },
       "damaged or truncated"},
      {"damaged vorbis",
       [](const std::string& p) {
         WriteAudio(p, testing::kVorbis, 44100, 2, 44100, Tones(440, 660));
         std::string bytes = testing::ReadFile(p);
         for (std::size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) bytes[i] = static_cast<char>(i * 37);
         testing::WriteText(p, bytes);
       },
       "damaged or truncated"},
      {"no samples",
       [](const std::string& p) { WriteAudio(p, testing::kWav16, 44100, 2, 0, Tones(1, 1)); },
       "holds no audio"},
      // A format tag that names no codec, and one left at 0.
      {"unknown format tag",
       [](const std::string& p) {
         WriteAudio(p, testing::kWav16, 44100, 2, 4410, Tones(440, 440));
         std::string bytes = testing::ReadFile(p);
         bytes.replace(20, 2, "\x34\x12");
         testing::WriteText(p, bytes);
       },
       "bad holds no audio that can be decoded: its header names no known codec"},
      {"format tag 0",
       [](const std::string& p) {
         WriteAudio(p, testing::kWav16, 44100, 2, 4410, Tones(440, 440));
         std::string bytes = testing::ReadFile(p);
         bytes.replace(20, 2, std::string(2, '\0'));
         testing::WriteText(p, bytes);
       },
       "bad holds no audio that can be decoded: its header names no known codec"},
  };
  for (const BadFile& c : cases) {
    ScratchFolder folder;
    const std::string path = folder / "bad";
    c.make(path);
    std::string message;
    try {
      const AudioFile audio(path);
      ReadAll(audio, 0, static_cast<std::size_t>(audio.length()));
    } catch (const Error& error) {
      message = error.what();
    }
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace kelvane::program
