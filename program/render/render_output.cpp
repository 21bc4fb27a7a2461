#include "render/render_output.h"

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/diagnostics.h"
#include "common/error.h"
#include "frames/frame_feeder.h"
#include "image/png_writer.h"
#include "output/frame_pattern.h"
#include "output/output_file.h"
#include "output/progress_bar.h"
#include "output/video_writer.h"
#include "render/render_pipeline.h"

namespace kelvane::program {
namespace {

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

std::int64_t RenderVideo(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings,
                         const VideoOutput& video) {
  const std::string ffmpeg = RequireFfmpeg();
  OutputFile file(video.path);
  std::int64_t frames = 0;
  {
    VideoWriter writer(ffmpeg, file.temporary(), settings, audio);
    VideoSink sink(writer);
    ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
    if (frames == 0) throw AudioEndsBefore();
    writer.Finish();
  }
  file.Commit();
  return frames;
}

std::int64_t RenderSequence(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings,
                            const FramePattern& pattern) {
  CheckOutputPath(pattern.Path(0));
  const OutputFolder folder(pattern.folder);
  PngSequenceSink sink(pattern, folder, settings.width, settings.height);
  std::int64_t frames = 0;
  {
    ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
  }
  if (frames == 0) throw AudioEndsBefore();
  for (std::int64_t n = 0; n < frames; ++n) folder.Move(pattern.Name(n), pattern.Path(n));
  return frames;
}

}  // namespace

void CheckOutputTools(const OutputTarget& output) {
  if (std::holds_alternative<VideoOutput>(output)) RequireFfmpeg();
}

std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings) {
  if (const auto* video = std::get_if<VideoOutput>(&settings.output))
    return RenderVideo(module, audio, settings, *video);
  return RenderSequence(module, audio, settings, std::get<FramePattern>(settings.output));
}

void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, float gain) {
  OutputFile file(output);
  const bool open = audio.length() == kUnknownLength;
  FrameFeeder feeder(audio, end);
  feeder.SetGain(gain);
  auto hostFrame = std::make_unique<HostFrame>();
  feeder.Fill(end, hostFrame.get());
  if (open && end > 0 && !feeder.Reaches(end - 1)) throw AudioEndsBefore();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  module.render(pixels.data(), width, height, width, hostFrame.get());
  std::string error;
  if (!WritePng(file.temporary(), pixels.data(), width, height, width, &error)) throw Error(error);
  file.Commit();
}

}  // namespace kelvane::program
