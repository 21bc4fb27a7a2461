// Audio files as the program reads them: every format and rate comes out as
// stereo at 44,100 Hz with its pitch, length and channels kept; streams
// opened anywhere match the stream read from the start; bad files are
// refused with a reason.
#include "audio/audio_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <fstream>
#include <vector>

#include "common/error.h"
#include "support/program_test_support.h"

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

// A stream opened at any sample gives what the stream from the start gives
// there: exactly at the module's rate, to the filter's precision otherwise
// (a filter restarted off the output grid would shift the phase).
TEST(AudioStream, OpenedAnywhereMatchesTheStreamFromTheStart) {
  ScratchFolder folder;
  for (const int rate : {44100, 48000, 22050}) {
    const std::string path = folder / ("sweep" + std::to_string(rate) + ".wav");
    WriteAudio(path, testing::kWavFloat, rate, 2, rate * 4, [](double t, float* l, float* r) {
      *l = static_cast<float>(0.7 * std::sin(2 * std::numbers::pi * (200 * t + 400 * t * t)));
      *r = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 3100 * t));
    });
    const AudioFile audio(path);
    const auto whole = ReadAll(audio, 0, static_cast<std::size_t>(audio.length()));
    ASSERT_EQ(whole.size(), 2u * static_cast<std::size_t>(audio.length()));
    for (const std::int64_t first : {std::int64_t{-300}, std::int64_t{1}, std::int64_t{5000}, std::int64_t{20000},
                                     std::int64_t{123457}, audio.length() - 1000}) {
      const auto part = ReadAll(audio, first, 3000);
      const std::int64_t expectedCount = std::min<std::int64_t>(3000, audio.length() - first);
      ASSERT_EQ(static_cast<std::int64_t>(part.size()), 2 * expectedCount) << rate << " Hz from " << first;
      float worst = 0.0f;
      for (std::int64_t i = 0; i < expectedCount; ++i)
        for (int c = 0; c < 2; ++c) {
          const std::int64_t n = first + i;
          const float expected = n < 0 ? 0.0f : whole[static_cast<std::size_t>(2 * n + c)];
          worst = std::max(worst, std::abs(part[static_cast<std::size_t>(2 * i + c)] - expected));
        }
      if (rate == kSampleRate)
        EXPECT_EQ(worst, 0.0f) << "from " << first;
      else
        EXPECT_LT(worst, 2e-3f) << rate << " Hz from " << first;
    }
  }
}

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
