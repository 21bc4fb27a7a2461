// Makes a video with its audio track by piping raw frames and samples to
// the ffmpeg program, started from an argument list: the frames on its
// descriptor 3, the audio on its descriptor 4, as 32-bit floats at
// kSampleRate from a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/child_process.h"
#include "host/sample_source.h"

namespace kelvane::host {

enum class VideoKind { kMp4, kMatroska, kWebm };

// The kind of video a path names by its extension (.mp4, .mkv, .webm, in
// any case), if any.
std::optional<VideoKind> VideoKindOf(const std::string& path);

struct VideoSettings {
  std::string ffmpeg;  // the program's path
  std::string output;  // written as it is: "file:" keeps ffmpeg from reading it as a protocol
  VideoKind kind = VideoKind::kMp4;
  int width = 0, height = 0, fps = 0;
};

// ffmpeg's arguments for settings; nothing in them comes from outside but
// the output path, passed as one argument.
std::vector<std::string> FfmpegArguments(const VideoSettings& settings);

// The ffmpeg program on PATH; throws Error when there is none.
std::string RequireFfmpeg();

class VideoWriter {
 public:
  // Starts ffmpeg, and opens the audio track: `samples` samples from
  // firstSample, or fewer where the audio ends first. Its thread starts
  // with the first frame, so that audio read once is opened for the frames
  // before the track reads any of it. Throws Error.
  VideoWriter(const VideoSettings& settings, const SampleSource& audio, std::int64_t firstSample,
              std::int64_t samples);
  ~VideoWriter();  // a writer not finished is abandoned: ffmpeg is stopped
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // One frame of width x height words, rows packed.
  void WriteFrame(const std::uint32_t* pixels);
  // Ends both streams and waits for ffmpeg; throws Error if anything failed.
  void Finish();

 private:
  void StartAudio();
  void FeedAudio(int fd, SampleStream& stream, std::int64_t samples);
  [[noreturn]] void Failed(const std::string& what);
  std::string LastLogLine() const;
  void Abandon();

  VideoSettings settings_;
  int videoPipe_ = -1, audioPipe_ = -1;
  std::FILE* log_ = nullptr;
  std::unique_ptr<ChildProcess> ffmpeg_;
  std::unique_ptr<SampleStream> audioStream_;
  std::int64_t audioSamples_ = 0;
  std::thread audioThread_;
  std::string audioError_;  // set by the audio thread, read after joining it
};

}  // namespace kelvane::host
