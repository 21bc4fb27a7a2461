/*
 * Turns a stretch of audio into a video, a numbered PNG sequence or a single picture. RenderToPath
 * picks the kind from the output path; both kinds then run RenderFrames with a sink of their own,
 * one passing frames in order to the video writer, the other encoding them on the workers. Results
 * are built under temporary names and moved into place only after the last frame has succeeded.
 * SnapshotToPath draws its one frame directly, without the pipeline.
 */
#include "host/render_output.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/diagnostics.h"
#include "host/error.h"
#include "host/frame_feeder.h"
#include "host/frame_pattern.h"
#include "host/output_file.h"
#include "host/png_writer.h"
#include "host/progress_bar.h"
#include "host/render_pipeline.h"
#include "host/video_writer.h"

namespace kelvane::host {
namespace {

// Uses InOrder because a video stream takes its frames one after another, on the calling thread.
class VideoSink : public FrameSink {
 public:
  explicit VideoSink(VideoWriter& writer) : writer_(writer) {}
  void InOrder(std::int64_t, const std::uint32_t* pixels) override { writer_.WriteFrame(pixels); }

 private:
  VideoWriter& writer_;
};

// PNG encoding is the slow part of a sequence, so it happens on the workers.
class PngSequenceSink : public FrameSink {
 public:
  PngSequenceSink(const FramePattern& pattern, const OutputFolder& folder, int width, int height)
      : pattern_(pattern), folder_(folder), width_(width), height_(height) {}

  // Runs on several workers at once, which works because each frame has its own file name and the
  // members are only read. The throw reaches the caller through RenderFrames.
  void Drawn(std::int64_t n, const std::uint32_t* pixels) override {
    std::string error;
    const std::string path = (std::filesystem::path(folder_.path()) / pattern_.Name(n)).string();
    if (!WritePng(path, pixels, width_, height_, width_, &error)) throw Error(error);
  }

 private:
  const FramePattern& pattern_;
  const OutputFolder& folder_;
  int width_, height_;
};

// Audio of unknown length has no total to show.
std::int64_t ProgressTotal(const SampleSource& audio, std::int64_t frames) {
  return audio.length() == kUnknownLength ? 0 : frames;
}

// Turns the job's length in samples into a frame count; for audio of unknown length that count is
// an upper limit, and RenderFrames returns the real one.
RenderSettings SettingsOf(const OutputJob& job) {
  RenderSettings settings;
  settings.width = job.width;
  settings.height = job.height;
  settings.clock = {job.firstSample, job.fps};
  settings.frames = FrameCount(job.samples, job.fps);
  settings.jobs = job.jobs;
  settings.gain = job.gain;
  return settings;
}

// The inner scope destroys the progress bar and then the writer before the file is committed. If
// no frame was drawn, the throw skips Finish, and the writer's destructor stops ffmpeg.
std::int64_t RenderVideo(const ModuleInfo& module, const SampleSource& audio, const OutputJob& job,
                         VideoKind kind) {
  const std::string ffmpeg = RequireFfmpeg();
  OutputFile file(job.output);
  const RenderSettings settings = SettingsOf(job);
  std::int64_t frames = 0;
  {
    VideoWriter writer({ffmpeg, file.temporary(), kind, job.width, job.height, job.fps}, audio,
                       job.firstSample, job.samples);
    VideoSink sink(writer);
    ProgressBar bar(ProgressTotal(audio, settings.frames), job.progress, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
    if (frames == 0) throw AudioEndsBefore();
    writer.Finish();
  }
  file.Commit();
  return frames;
}

// Frames are first written into a working folder and moved out one by one after the whole run has
// succeeded, so a failed render puts none of them at their final paths.
std::int64_t RenderSequence(const ModuleInfo& module, const SampleSource& audio, const OutputJob& job) {
  const FramePattern pattern = ParseFramePattern(job.output);
  CheckOutputPath(pattern.Path(0));
  const OutputFolder folder(pattern.folder);
  const RenderSettings settings = SettingsOf(job);
  PngSequenceSink sink(pattern, folder, job.width, job.height);
  std::int64_t frames = 0;
  {
    ProgressBar bar(ProgressTotal(audio, settings.frames), job.progress, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
  }
  if (frames == 0) throw AudioEndsBefore();
  // Uses the count actually drawn, since audio of unknown length may end before settings.frames.
  for (std::int64_t n = 0; n < frames; ++n) folder.Move(pattern.Name(n), pattern.Path(n));
  return frames;
}

}  // namespace

void CheckOutputKind(const std::string& output) {
  if (VideoKindOf(output)) {
    RequireFfmpeg();
    return;
  }
  if (LooksLikeFramePattern(output)) {
    // The parsed pattern is dropped; the call is made for the errors it throws.
    ParseFramePattern(output);
    return;
  }
  throw Error("cannot tell what to make of " + output +
              ": give a video ending in .mp4, .mkv or .webm, or numbered frames such as frames/%05d.png");
}

std::int64_t RenderToPath(const ModuleInfo& module, const SampleSource& audio, const OutputJob& job) {
  CheckOutputKind(job.output);
  if (const auto kind = VideoKindOf(job.output)) return RenderVideo(module, audio, job, *kind);
  return RenderSequence(module, audio, job);
}

// Follows the same steps as one frame of a render: fill the frame with the sound up to end, draw
// it, write the PNG and commit.
void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, float gain) {
  OutputFile file(output);
  const bool open = audio.length() == kUnknownLength;
  FrameFeeder feeder(audio, end);
  feeder.SetGain(gain);
  auto frame = std::make_unique<HostFrame>();
  feeder.Fill(end, frame.get());
  // For audio of unknown length this can be told only after reading. The last sample shown is end
  // - 1, so an end of 1000 needs sample 999 to exist; an end of 0 needs none.
  if (open && end > 0 && !feeder.Reaches(end - 1)) throw AudioEndsBefore();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  module.render(pixels.data(), width, height, width, frame.get());
  std::string error;
  if (!WritePng(file.temporary(), pixels.data(), width, height, width, &error)) throw Error(error);
  file.Commit();
}

}  // namespace kelvane::host
