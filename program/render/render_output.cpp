/*
 * Chooses the kind of render from the settings' output, and makes single pictures itself. A
 * snapshot feeds the audio up to the wanted sample into one host frame, has the module draw it,
 * and writes the PNG to a temporary file that Commit puts in place.
 */
#include "render/render_output.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/interrupt.h"
#include "frames/frame_feeder.h"
#include "output/output_file.h"
#include "output_kinds.h"
#include "picture_file.h"

namespace kelvane::program {

std::unique_ptr<RenderOutput> PrepareOutput(const RenderSettings& settings) {
  if (const auto* video = std::get_if<VideoOutput>(&settings.output)) return VideoRender(*video, settings);
  return SequenceRender(std::get<FramePattern>(settings.output), settings);
}

void SnapshotToPath(const ModuleInfo& module, const SampleSource& audio, std::int64_t end, int width,
                    int height, const std::string& output, bool transparent, float gain) {
  // Comes first so that a bad path fails before any audio is read.
  CheckOutputPath(output);
  const bool readOnce = audio.length() == kUnknownLength;
  FrameFeeder feeder(audio, end);
  feeder.SetGain(gain);
  auto hostFrame = std::make_unique<HostFrame>();
  feeder.Fill(end, hostFrame.get());
  // With end at 0 there is no sample before it to ask for, so the check is skipped.
  if (readOnce && end > 0 && !feeder.Reaches(end - 1)) throw AudioEndsBefore();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  module.render(pixels.data(), width, height, width, hostFrame.get());
  // The temporary file exists only while the finished picture is written,
  // so a fault or a signal while decoding leaves nothing beside the output.
  ThrowIfInterrupted();
  OutputFile file(output);
  WritePicture(file.temporary(), output, pixels.data(), width, height, transparent);
  // A signal that came during the PNG writing stops here, before the output's path is touched.
  ThrowIfInterrupted();
  file.Commit();
}

}  // namespace kelvane::program
