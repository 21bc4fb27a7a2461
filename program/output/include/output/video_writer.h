// Makes a video with its audio track by piping raw frames and samples to
// the ffmpeg program, started from an argument list: the frames on its
// descriptor 3, the audio on its descriptor 4, as 32-bit floats at
// kSampleRate from a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "audio/sample_source.h"
#include "output/child_process.h"
#include "output/render_settings.h"

namespace kelvane::program {

// The ffmpeg program on PATH; throws Error when there is none.
std::string RequireFfmpeg();

class VideoWriter {
 public:
  // Starts the ffmpeg at `ffmpeg` making the video of settings.output (a
  // VideoOutput) at `path`, and opens the audio track on the settings'
  // stretch of audio, or less where the audio ends first. The track's thread
  // starts with the first frame, so that audio read once is opened for the
  // frames before the track reads any of it. Throws Error.
  VideoWriter(const std::string& ffmpeg, const std::string& path, const RenderSettings& settings,
              const SampleSource& audio);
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

  std::size_t frameBytes_;
  int videoPipe_ = -1, audioPipe_ = -1;
  std::FILE* log_ = nullptr;
  std::unique_ptr<ChildProcess> ffmpeg_;
  std::unique_ptr<SampleStream> audioStream_;
  std::int64_t audioSamples_ = 0;
  std::thread audioThread_;
  std::string audioError_;  // set by the audio thread, read after joining it
};

}  // namespace kelvane::program
