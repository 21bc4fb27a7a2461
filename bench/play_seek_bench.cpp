// A seek back as play makes it, in five-minute files of several codecs and
// rates: at 4:50, after twenty seconds heard, back 5 s (within what play's
// reading keeps) or back 2 minutes (past it), timed to the first block of
// sound and its picture. "Apart": the sound and the picture each open the
// file, as play did; "Shared": both read one SharedReading, as play does.
// The files are made once by the ffmpeg program in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_file.h"
#include "audio/shared_reading.h"
#include "frames/frame_feeder.h"

namespace kelvane::program {
namespace {

constexpr std::int64_t kFrom = 270 * kSampleRate, kAt = 290 * kSampleRate;  // 4:30, 4:50
constexpr std::int64_t kKept = 31 * kSampleRate;   // as play keeps

struct File {
  const char* name;
  const char* options;  // ffmpeg's, for the copy
};

const std::vector<File> kFiles = {
    {"flac44.flac", "-c:a flac"},          {"flac48.flac", "-ar 48000 -c:a flac"},
    {"mp3.mp3", "-c:a libmp3lame -b:a 192k"}, {"aac44.m4a", "-c:a aac -b:a 160k"},
    {"aac48.m4a", "-ar 48000 -c:a aac -b:a 160k"}, {"opus.opus", "-c:a libopus -b:a 128k"},
};

std::string Made(const File& file) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::string("kelvane-play-seek-") + file.name)).string();
  if (std::filesystem::exists(path)) return path;
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
      "'aevalsrc=0.3*sin(2*PI*(220+110*floor(mod(t*3\\,5)))*t)|0.3*sin(2*PI*(330+55*floor(mod(t*2\\,7)))*t)"
      ":s=44100:d=300' " +
      std::string(file.options) + " '" + path + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make " + path);
  return path;
}

void Read(SampleStream& stream, std::int64_t count) {
  std::vector<float> block(2 * 2048);
  while (count > 0) {
    const std::size_t got = stream.Read(block.data(), static_cast<std::size_t>(std::min<std::int64_t>(2048, count)));
    if (got == 0) break;
    count -= static_cast<std::int64_t>(got);
  }
}

// A file opened afresh, so that no stream given back before is gone on
// from, heard from 4:30 to 4:50 with its pictures.
struct Playing {
  Playing(const std::string& path, bool shared)
      : audio(path, true), reading(audio, kKept), source(shared ? static_cast<const SampleSource&>(reading) : audio),
        sound(source.Open(kFrom)), picture(source, kFrom), frame(std::make_unique<HostFrame>()) {
    for (std::int64_t moment = kFrom; moment < kAt; moment += 2048) {
      Read(*sound, 2048);
      picture.Fill(moment, frame.get());
    }
  }
  const AudioFile audio;
  const SharedReading reading;
  const SampleSource& source;
  std::unique_ptr<SampleStream> sound;
  FrameFeeder picture;
  std::unique_ptr<HostFrame> frame;
};

void SeekBack(benchmark::State& state, const File& file, bool shared, std::int64_t back) {
  const std::string path = Made(file);
  for (auto _ : state) {
    state.PauseTiming();
    auto playing = std::make_unique<Playing>(path, shared);
    state.ResumeTiming();
    const std::int64_t target = kAt - back;
    playing->sound.reset();
    playing->sound = playing->source.Open(target);
    Read(*playing->sound, 2048);
    playing->picture.Fill(target, playing->frame.get());
    benchmark::DoNotOptimize(playing->frame->samples[0][0]);
    state.PauseTiming();
    playing.reset();
    state.ResumeTiming();
  }
}

const bool kRegistered = [] {
  for (const File& file : kFiles)
    for (const auto& [distance, back] : {std::pair{"5s", 5 * kSampleRate}, std::pair{"2min", 120 * kSampleRate}})
      for (const bool shared : {false, true})
        benchmark::RegisterBenchmark(
            (std::string("SeekBack/") + file.name + "/" + distance + (shared ? "/Shared" : "/Apart")).c_str(),
            [&file, shared, back = back](benchmark::State& state) { SeekBack(state, file, shared, back); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
  return true;
}();

}  // namespace
}  // namespace kelvane::program
