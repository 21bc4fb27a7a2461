// Makes a video with its audio track by running the ffmpeg program as its
// plan says (video_plan.h), started from an argument list, and feeding its
// pipes: the frames on its descriptor 3, the audio on its descriptor 4, as
// 32-bit floats at kSampleRate from a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "audio/sample_source.h"
#include "output/child_process.h"
#include "output/video_plan.h"

namespace kelvane::program {

// The ffmpeg program on PATH; throws Error when there is none.
std::string RequireFfmpeg();
// Throws Error when that ffmpeg lacks an encoder of the plan.
void RequireEncoders(const std::string& ffmpeg, const VideoPlan& plan);

class VideoWriter {
 public:
  // Starts the ffmpeg at `ffmpeg` making the plan's video at writtenPath
  // (unless it goes to standard output), and opens the audio track on
  // `samples` samples of audio from `firstSample`, or fewer where the audio
  // ends first. The track's thread starts with the first frame, so that
  // audio read once is opened for the frames before the track reads any of
  // it. Throws Error.
  VideoWriter(const std::string& ffmpeg, const VideoPlan& plan, const std::string& writtenPath,
              const SampleSource& audio, std::int64_t firstSample, std::int64_t samples);
  ~VideoWriter();  // a writer not finished is abandoned: ffmpeg is stopped
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Sends the next frame: plan.frame.Bytes() bytes (PipedBytes). Its bytes
  // are free to change once it returns.
  void WriteFrame(const void* frame);
  // Ends both streams and waits for ffmpeg; throws Error if anything failed.
  // Both throw ReaderGone, not Error, when ffmpeg stopped because the reader
  // of standard output did.
  void Finish();

 private:
  void StartAudio();
  void FeedAudio(int fd, SampleStream& stream, std::int64_t samples);
  // Keeps the last line ffmpeg writes on its standard error, until it ends.
  void ReadLog(int fd);
  // A line of ffmpeg's log as the user should read it.
  std::string Explained(const std::string& line) const;
  [[noreturn]] void Failed();
  void Abandon();

  std::size_t frameBytes_;
  std::string shownPath_, writtenPath_;  // the user's path; the one ffmpeg writes
  int videoPipe_ = -1, audioPipe_ = -1;
  std::unique_ptr<ChildProcess> ffmpeg_;
  std::unique_ptr<SampleStream> audioStream_;
  std::int64_t audioSamples_ = 0;
  std::thread audioThread_, logThread_;
  std::string audioError_;    // set by the audio thread, read after joining it
  std::string lastLogLine_;   // set by the log thread, read after joining it
};

}  // namespace kelvane::program
