#include "render/render_output.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/diagnostics.h"
#include "common/error.h"
#include "common/interrupt.h"
#include "frames/frame_feeder.h"
#include "image/png_writer.h"
#include "output/frame_pattern.h"
#include "output/output_file.h"
#include "output/progress_bar.h"
#include "output/transparency.h"
#include "output/video_writer.h"
#include "render/render_pipeline.h"

namespace kelvane::program {
namespace {

// A PNG at path, known to the user as shown; RGBA when transparent.
void WritePicture(const std::string& path, const std::string& shown, const std::uint32_t* pixels, int width,
                  int height, bool transparent) {
  std::string error;
  bool written = false;
  if (transparent) {
    std::vector<std::uint32_t> clear(static_cast<std::size_t>(width) * height);
    AlphaFromBlack(pixels, clear.data(), clear.size());
    written = WritePngWithAlpha(path, clear.data(), width, height, width, &error);
  } else {
    written = WritePng(path, pixels, width, height, width, &error);
  }
  if (!written) throw Error("cannot write " + shown + ": " + error);
}

// The frames are converted for the encoder on the workers, side by side.
class VideoSink : public FrameSink {
 public:
  explicit VideoSink(VideoWriter& writer) : writer_(writer) {}
  std::size_t MadeBytes() const override { return writer_.PreparedBytes(); }
  void Drawn(std::int64_t, const std::uint32_t* pixels, std::uint8_t* made) override {
    writer_.Prepare(pixels, made);
  }
  void InOrder(std::int64_t, const std::uint32_t* pixels, const std::uint8_t* made) override {
    writer_.WriteFrame(pixels, made);
  }

 private:
  VideoWriter& writer_;
};

// PNG encoding is the slow part of a sequence, so it happens on the workers.
class PngSequenceSink : public FrameSink {
 public:
  PngSequenceSink(const FramePattern& pattern, const OutputFolder& folder, int width, int height, bool transparent)
      : pattern_(pattern), folder_(folder), width_(width), height_(height), transparent_(transparent) {}

  void Drawn(std::int64_t n, const std::uint32_t* pixels, std::uint8_t*) override {
    const std::string path = (std::filesystem::path(folder_.path()) / pattern_.Name(n)).string();
    WritePicture(path, pattern_.Path(n), pixels, width_, height_, transparent_);
  }

 private:
  const FramePattern& pattern_;
  const OutputFolder& folder_;
  int width_, height_;
  bool transparent_;
};

// Audio of unknown length has no total to show.
std::int64_t ProgressTotal(const SampleSource& audio, std::int64_t frames) {
  return audio.length() == kUnknownLength ? 0 : frames;
}

std::int64_t RenderVideo(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings,
                         const VideoOutput& video) {
  const std::string ffmpeg = RequireFfmpeg();
  // Standard output is written as it goes; a file only once whole.
  std::optional<OutputFile> file;
  if (!video.ToStandardOutput()) file.emplace(video.path);
  std::int64_t frames = 0;
  {
    VideoWriter writer(ffmpeg, file ? file->temporary() : "", settings, audio);
    VideoSink sink(writer);
    ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
    if (frames == 0) throw AudioEndsBefore();
    writer.Finish();
  }
  if (file) file->Commit();
  return frames;
}

std::int64_t RenderSequence(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings,
                            const FramePattern& pattern) {
  CheckOutputPath(pattern.Path(0));
  const OutputFolder folder(pattern.folder, pattern.Path(0));
  PngSequenceSink sink(pattern, folder, settings.width, settings.height, settings.transparent);
  std::int64_t frames = 0;
  {
    ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
    frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
  }
  if (frames == 0) throw AudioEndsBefore();
  // Old and new frames are never left mixed: with --overwrite every old frame
  // of the pattern goes (its presence was refused before otherwise), and
  // comes back if the new ones cannot all take its place.
  std::vector<OutputFolder::Placing> placings;
  placings.reserve(static_cast<std::size_t>(frames));
  for (std::int64_t n = 0; n < frames; ++n) placings.push_back({pattern.Name(n), pattern.Path(n)});
  folder.PlaceAll(placings, settings.overwrite ? FramesOfPattern(pattern) : std::vector<std::string>{});
  return frames;
}

}  // namespace

void CheckOutputBeforeWork(const RenderSettings& settings) {
  if (const auto* video = std::get_if<VideoOutput>(&settings.output)) {
    if (video->ToStandardOutput() && isatty(STDOUT_FILENO))
      throw Error("standard output is a terminal: send the video of -o - to a file or another program");
    RequireEncoders(RequireFfmpeg(), *video);
  }
  if (const auto* pattern = std::get_if<FramePattern>(&settings.output); pattern != nullptr && !settings.overwrite) {
    CheckOutputPath(pattern->Path(0));
    const std::vector<std::string> earlier = FramesOfPattern(*pattern);
    if (!earlier.empty())
      throw Error(pattern->folder + " already holds " + std::to_string(earlier.size()) + " frame" +
                  (earlier.size() > 1 ? "s" : "") + " named like " + pattern->given + " (" + earlier.front() +
                  "); give -y to replace them all");
  }
}

std::int64_t RenderToOutput(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings) {
  if (const auto* video = std::get_if<VideoOutput>(&settings.output))
    return RenderVideo(module, audio, settings, *video);
  return RenderSequence(module, audio, settings, std::get<FramePattern>(settings.output));
}

void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, bool transparent, float gain) {
  CheckOutputPath(output);
  const bool readOnce = audio.length() == kUnknownLength;
  FrameFeeder feeder(audio, end);
  feeder.SetGain(gain);
  auto hostFrame = std::make_unique<HostFrame>();
  feeder.Fill(end, hostFrame.get());
  if (readOnce && end > 0 && !feeder.Reaches(end - 1)) throw AudioEndsBefore();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  module.render(pixels.data(), width, height, width, hostFrame.get());
  // The temporary file exists only while the finished picture is written,
  // so a fault or a signal while decoding leaves nothing beside the output.
  ThrowIfInterrupted();
  OutputFile file(output);
  WritePicture(file.temporary(), output, pixels.data(), width, height, transparent);
  ThrowIfInterrupted();
  file.Commit();
}

}  // namespace kelvane::program
