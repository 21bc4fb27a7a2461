// A render into a numbered PNG sequence, whose frames take their names all
// together once every one is written.
#include <filesystem>
#include <vector>

#include "common/counted.h"
#include "common/diagnostics.h"
#include "output/output_file.h"
#include "output/temporary_name.h"
#include "output_kinds.h"
#include "picture_file.h"
#include "render/progress_bar.h"
#include "render/render_pipeline.h"

namespace kelvane::program {
namespace {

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

class Sequence : public RenderOutput {
 public:
  Sequence(const FramePattern& pattern, const RenderSettings& settings) : pattern_(pattern) {
    CheckOutputPath(pattern.Path(0));
    // Frames a killed run had set aside are back before they are counted.
    RemoveStaleTemporaries(pattern.folder);
    const std::vector<std::string> earlier = FramesOfPattern(pattern);
    // Each is set aside with -y, a rename that a sticky folder may refuse.
    if (settings.overwrite) {
      for (const std::string& frame : earlier) CheckReplaceable(frame);
      return;
    }
    if (!earlier.empty())
      throw Error(pattern.folder + " already holds " + Counted(static_cast<std::int64_t>(earlier.size()), "frame") +
                  " named like " + pattern.given + " (" + earlier.front() + "); give -y to replace them all");
  }

  std::int64_t Render(const ModuleInfo& module, const SampleSource& audio,
                      const RenderSettings& settings) const override {
    CheckOutputPath(pattern_.Path(0));
    const OutputFolder folder(pattern_.folder, pattern_.Path(0));
    PngSequenceSink sink(pattern_, folder, settings.width, settings.height, settings.transparent);
    std::int64_t frames = 0;
    {
      ProgressBar bar(ProgressTotal(audio, FramesOf(settings)), !settings.quiet, UserMessages());
      frames = RenderFrames(module, audio, settings, sink, [&bar](std::int64_t done) { bar.Update(done); });
    }
    if (frames == 0) throw AudioEndsBefore();
    // Old and new frames are never left mixed: with --overwrite every old
    // frame of the pattern goes (its presence was refused before otherwise),
    // and comes back if the new ones cannot all take its place.
    std::vector<OutputFolder::Placing> placings;
    placings.reserve(static_cast<std::size_t>(frames));
    for (std::int64_t n = 0; n < frames; ++n) placings.push_back({pattern_.Name(n), pattern_.Path(n)});
    folder.PlaceAll(placings, settings.overwrite ? FramesOfPattern(pattern_) : std::vector<std::string>{});
    return frames;
  }

  std::string WrittenName(std::int64_t frames) const override {
    return pattern_.Path(0) + (frames > 1 ? " to " + pattern_.Path(frames - 1) : "");
  }
  std::FILE* Messages() const override { return stdout; }

 private:
  FramePattern pattern_;
};

}  // namespace

std::unique_ptr<RenderOutput> SequenceRender(const FramePattern& pattern, const RenderSettings& settings) {
  return std::make_unique<Sequence>(pattern, settings);
}

}  // namespace kelvane::program
