#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/demo_signal.h"
#include "audio/gain.h"
#include "audio/media_decoder.h"
#include "audio/open_audio.h"
#include "cli/usage_error.h"
#include "common/counted.h"
#include "common/error.h"
#include "common/escaped.h"
#include "common/limits.h"
#include "common/time_format.h"
#include "load_module.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "render/render_output.h"

namespace kelvane::program {
namespace {

// A moment of the demo with every part sounding.
constexpr std::int64_t kDemoPictureAt = 9 * kSampleRate;
constexpr std::int64_t kMaxSamples = static_cast<std::int64_t>(kMaxSeconds) * kSampleRate;

void PrintWritten(const RenderOutput& output, std::int64_t frames, const RenderSettings& settings) {
  std::fprintf(output.Messages(), "wrote %s: %s of %dx%d at %s fps, %s\n",
               Escaped(output.WrittenName(frames)).c_str(), Counted(frames, "frame").c_str(), settings.width,
               settings.height, RateText(settings.fps).c_str(), FormatTime(settings.samples).c_str());
}

// The factor for the picture's level: the gain given, or the one that the
// loudness of the stretch calls for, measured in a first pass over it; the
// measure reported on `report` when it is not null.
float PictureGain(const Level& level, const SampleSource& audio, const std::string& input, std::int64_t first,
                  std::int64_t samples, std::FILE* report) {
  if (!level.automatic) return GainFactor(level.gainDb);
  // Measuring would use up audio that can be read once, leaving nothing to draw, so an unknown
  // length is refused. A fixed gain has already returned above and works with such input.
  if (audio.length() == kUnknownLength)
    throw Error("--auto-gain measures " + SourceName(input) +
                " before drawing it, which audio read once does not allow: give a file, or --gain DB");
  const double loudness = MeasureLoudness(audio, first, samples);
  const double gain = AutoGainDb(loudness);
  if (report != nullptr) {
    if (std::isfinite(loudness))
      std::fprintf(report, "auto gain: %+.1f dB, for a loudness of %.1f LUFS\n", gain, loudness);
    else
      std::fprintf(report, "auto gain: 0 dB, for silence\n");
    std::fflush(report);
  }
  return GainFactor(gain);
}

// An output over its own input would destroy what it is made from, -y or
// not: a mistake of the command line.
void RefuseInputAsOutput(const std::string& command, const std::string& input, const std::string& output) {
  if (output.empty()) return;
  const std::string name = SourceName(input);
  throw UsageError(command, "the output " + output + " is the input " +
                                (name == output ? "itself" : name + ", the same file") + ": give another output");
}

}  // namespace

void RunVersion(const VersionRequest& request) {
  std::printf("kelvane %s\n", KELVANE_VERSION);
  std::fflush(stdout);
  const std::string path = request.module.empty() ? FindProgramModule() : request.module;
  const auto library = LoadModule(path);
  const char* name = library->info().name;
  std::printf("module: %s (%s)\n", Escaped(name != nullptr ? name : "unnamed").c_str(), Escaped(path).c_str());
}

void RunRender(const RenderRequest& request) {
  // The cheap checks first, so a mistake shows before any decoding.
  RefuseInputAsOutput("render", request.input, OutputThatIsInput(request.input, request.settings.output));
  const auto output = PrepareOutput(request.settings);
  const auto library = LoadModule(request.module);
  const auto source = OpenAudio(request.input);
  const SampleSource& audio = *source;
  const std::int64_t start = request.settings.firstSample;
  const auto pastTheEnd = [&] {
    return Error(PastTheEnd("--start", start, SourceName(request.input), audio.length()));
  };
  // Audio read once shows its length only at its end.
  const bool readOnce = audio.length() == kUnknownLength;
  if (!readOnce && start >= audio.length()) throw pastTheEnd();
  RenderSettings settings = request.settings;
  const std::int64_t most = readOnce ? kMaxSamples - start : audio.length() - start;
  settings.samples = std::min(most, request.duration.value_or(most));
  settings.gain = PictureGain(request.level, audio, request.input, start, settings.samples,
                              settings.quiet ? nullptr : output->Messages());
  std::int64_t frames = 0;
  try {
    frames = output->Render(library->info(), audio, settings);
  } catch (const AudioEndsBefore&) {
    throw pastTheEnd();
  }
  if (readOnce && audio.length() != kUnknownLength)
    settings.samples = std::min(settings.samples, audio.length() - start);
  if (!settings.quiet) PrintWritten(*output, frames, settings);
}

void RunSnapshot(const SnapshotRequest& request) {
  RefuseInputAsOutput("snapshot", request.input, OutputThatIsInput(request.input, request.output));
  CheckOutputPath(request.output);
  const auto library = LoadModule(request.module);
  const auto source = OpenAudio(request.input);
  const SampleSource& audio = *source;
  const auto pastTheEnd = [&] {
    return Error(PastTheEnd("--at", request.at, SourceName(request.input), audio.length()));
  };
  if (audio.length() != kUnknownLength && request.at > audio.length()) throw pastTheEnd();
  try {
    const float gain = PictureGain(request.level, audio, request.input, 0, audio.length(), nullptr);
    SnapshotToPath(library->info(), audio, request.at, request.width, request.height, request.output,
                   request.transparent, gain);
  } catch (const AudioEndsBefore&) {
    throw pastTheEnd();
  }
}

void RunDemo(const DemoRequest& request) {
  // The folder is made first, so that the video's path is checked as any
  // output's is before the work; made for a demo that is not, it goes again.
  std::vector<std::filesystem::path> made;
  for (std::filesystem::path folder = request.folder; !folder.empty() && !std::filesystem::exists(folder);
       folder = folder.parent_path())
    made.push_back(folder);
  std::error_code error;
  std::filesystem::create_directories(request.folder, error);
  if (error) throw Error("cannot make the folder " + request.folder + ": " + error.message());
  try {
    const auto output = PrepareOutput(request.settings);
    const auto library = LoadModule(request.module);
    const DemoSource demo;
    const std::string picture = (std::filesystem::path(request.folder) / "kelvane-demo.png").string();
    RenderSettings settings = request.settings;
    settings.gain = PictureGain(request.level, demo, "the demo", 0, demo.length(), nullptr);
    SnapshotToPath(library->info(), demo, kDemoPictureAt, settings.width, settings.height, picture, false,
                   settings.gain);
    const std::int64_t frames = output->Render(library->info(), demo, settings);
    if (!settings.quiet) {
      std::printf("wrote %s: one frame at %s\n", Escaped(picture).c_str(), FormatTime(kDemoPictureAt).c_str());
      PrintWritten(*output, frames, request.settings);
    }
  } catch (...) {
    // Innermost first; a folder that holds anything stays.
    for (const std::filesystem::path& folder : made) std::filesystem::remove(folder, error);
    throw;
  }
}

}  // namespace kelvane::program
