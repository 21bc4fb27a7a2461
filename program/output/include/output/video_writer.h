// Makes a video with its audio track by piping raw frames and samples to
// the ffmpeg program, started from an argument list: the frames on its
// descriptor 3, the audio on its descriptor 4, as 32-bit floats at
// kSampleRate from a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_source.h"
#include "output/child_process.h"
#include "output/render_settings.h"
#include "output/yuv_frame.h"

namespace kelvane::program {

// The ffmpeg program on PATH; throws Error when there is none.
std::string RequireFfmpeg();
// Throws Error when that ffmpeg lacks the video's encoders.
void RequireEncoders(const std::string& ffmpeg, const VideoOutput& video);

class VideoWriter {
 public:
  // Starts the ffmpeg at `ffmpeg` making the video of settings.output (a
  // VideoOutput) at `path` (unless it goes to standard output), and opens
  // the audio track on the settings' stretch of audio, or less where the
  // audio ends first. The track's thread starts with the first frame, so that
  // audio read once is opened for the frames before the track reads any of
  // it. Throws Error.
  VideoWriter(const std::string& ffmpeg, const std::string& path, const RenderSettings& settings,
              const SampleSource& audio);
  ~VideoWriter();  // a writer not finished is abandoned: ffmpeg is stopped
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Bytes of a frame as ffmpeg takes it, made from the picture by Prepare:
  // Y'CbCr planes where we convert, the picture with alpha where it is
  // transparent; 0 where the picture goes as drawn.
  std::size_t PreparedBytes() const;
  // Makes PreparedBytes() bytes at prepared from a picture of width x height
  // words, rows packed. On any thread, several at once.
  void Prepare(const std::uint32_t* pixels, std::uint8_t* prepared) const;
  // Sends the next frame: prepared when PreparedBytes() > 0, else pixels.
  void WriteFrame(const std::uint32_t* pixels, const std::uint8_t* prepared);
  // Ends both streams and waits for ffmpeg; throws Error if anything failed.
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

  std::size_t PictureBytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4; }

  int width_, height_;
  bool transparent_;
  std::optional<YuvLayout> layout_;  // where we convert to Y'CbCr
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
