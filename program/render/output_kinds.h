// The kinds of output a render makes, each set up by PrepareOutput.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sample_source.h"
#include "output/frame_pattern.h"
#include "output/output_target.h"
#include "output/render_settings.h"
#include "render/render_output.h"

namespace kelvane::program {

std::unique_ptr<RenderOutput> VideoRender(const VideoOutput& video, const RenderSettings& settings);
std::unique_ptr<RenderOutput> SequenceRender(const FramePattern& pattern, const RenderSettings& settings);

// The progress bar's total: audio of unknown length has none to show.
inline std::int64_t ProgressTotal(const SampleSource& audio, std::int64_t frames) {
  return audio.length() == kUnknownLength ? 0 : frames;
}

}  // namespace kelvane::program
