// A render into a video made by the ffmpeg program.
#include <unistd.h>

#include <optional>

#include "common/diagnostics.h"
#include "output/output_file.h"
#include "output/video_plan.h"
#include "output/video_writer.h"
#include "output_kinds.h"
#include "render/progress_bar.h"
#include "render/render_pipeline.h"

namespace kelvane::program {
namespace {

// The frames are prepared for ffmpeg on the workers, side by side.
class VideoSink : public FrameSink {
 public:
  VideoSink(const PipedFrame& frame, VideoWriter& writer) : frame_(frame), writer_(writer) {}
  std::size_t PreparedBytes() const override { return frame_.PreparedBytes(); }
  // ffmpeg takes frames slower than two workers draw them, even small ones
  // at x264's fastest; more in flight would only be memory touched afresh.
  // Two 3840x2160 frames fit, eight of 1920x1080.
  std::size_t InFlightBytes() const override { return std::size_t{96} << 20; }
  void Drawn(std::int64_t, const std::uint32_t* pixels, std::uint8_t* prepared) override {
    PrepareFrame(frame_, pixels, prepared);
  }
  void InOrder(std::int64_t, const std::uint32_t* pixels, const std::uint8_t* prepared) override {
    writer_.WriteFrame(PipedBytes(frame_, pixels, prepared));
  }

 private:
  const PipedFrame& frame_;
  VideoWriter& writer_;
};

class Video : public RenderOutput {
 public:
  Video(const VideoOutput& video, const RenderSettings& settings)
      : plan_(PlanVideo(video, {settings.width, settings.height, settings.fps, settings.transparent})) {
    if (plan_.ToStandardOutput() && isatty(STDOUT_FILENO))
      throw Error("standard output is a terminal: send the video of -o - to a file or another program");
    if (!plan_.ToStandardOutput()) CheckOutputPath(plan_.path);
    ffmpeg_ = RequireFfmpeg();
    RequireEncoders(ffmpeg_, plan_);
  }

  std::int64_t Render(const ModuleInfo& module, const SampleSource& audio,
                      const RenderSettings& settings) const override {
    // Standard output is written as it goes; a file only once whole.
    std::optional<OutputFile> file;
    if (!plan_.ToStandardOutput()) file.emplace(plan_.path);
    std::int64_t frames = 0;
    {
      VideoWriter writer(ffmpeg_, plan_, file ? file->temporary() : "", audio, settings.firstSample,
                         settings.samples);
      VideoSink sink(plan_.frame, writer);
      ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
      frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
      if (frames == 0) throw AudioEndsBefore();
      writer.Finish();
    }
    if (file) file->Commit();
    return frames;
  }

  std::string WrittenName(std::int64_t) const override { return plan_.Shown(); }
  std::FILE* Messages() const override { return plan_.ToStandardOutput() ? UserMessages() : stdout; }

 private:
  VideoPlan plan_;
  std::string ffmpeg_;
};

}  // namespace

std::unique_ptr<RenderOutput> VideoRender(const VideoOutput& video, const RenderSettings& settings) {
  return std::make_unique<Video>(video, settings);
}

}  // namespace kelvane::program
