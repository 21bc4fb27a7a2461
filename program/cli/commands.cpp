#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

#include "audio/audio_file.h"
#include "audio/demo_signal.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/time_format.h"
#include "load_module.h"
#include "render/render_output.h"

namespace kelvane::program {
namespace {

// A moment of the demo with every part sounding.
constexpr std::int64_t kDemoPictureAt = 9 * kSampleRate;

bool EndsWithPng(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

void PrintWritten(std::int64_t frames, const RenderSettings& settings) {
  std::string what;
  const auto* video = std::get_if<VideoOutput>(&settings.output);
  if (video != nullptr) {
    what = video->ToStandardOutput() ? "standard output" : video->path;
  } else {
    const auto& pattern = std::get<FramePattern>(settings.output);
    what = pattern.Path(0) + (frames > 1 ? " to " + pattern.Path(frames - 1) : "");
  }
  // Standard output may be the video itself.
  std::FILE* to = video != nullptr && video->ToStandardOutput() ? UserMessages() : stdout;
  std::fprintf(to, "wrote %s: %lld frames of %dx%d at %s fps, %s\n", what.c_str(), static_cast<long long>(frames),
               settings.width, settings.height, RateText(settings.fps).c_str(), FormatTime(settings.samples).c_str());
}

}  // namespace

void RunVersion(const VersionRequest& request) {
  std::printf("kelvane %s\n", KELVANE_VERSION);
  std::fflush(stdout);
  const std::string path = request.module.empty() ? FindProgramModule() : request.module;
  const auto library = LoadModule(path);
  const char* name = library->info().name;
  std::printf("module: %s (%s)\n", name != nullptr ? name : "unnamed", path.c_str());
}

void RunRender(const RenderRequest& request) {
  // The cheap checks first, so a mistake shows before any decoding.
  CheckOutputBeforeWork(request.settings);
  const auto library = LoadModule(request.module);
  const AudioFile audio(request.input);
  const std::int64_t start = request.settings.firstSample;
  if (start >= audio.length())
    throw Error("--start " + FormatTime(start) + " is past the end of " + request.input + ", which lasts " +
                FormatTime(audio.length()));
  RenderSettings settings = request.settings;
  settings.samples = std::min(audio.length() - start, request.duration.value_or(audio.length()));
  const std::int64_t frames = RenderToOutput(library->info(), audio, settings);
  if (!settings.quiet) PrintWritten(frames, settings);
}

void RunSnapshot(const SnapshotRequest& request) {
  if (!EndsWithPng(request.output)) throw Error("the snapshot " + request.output + " must be a .png file");
  const auto library = LoadModule(request.module);
  const AudioFile audio(request.input);
  if (request.at > audio.length())
    throw Error("--at " + FormatTime(request.at) + " is past the end of " + request.input + ", which lasts " +
                FormatTime(audio.length()));
  SnapshotToPath(library->info(), audio, request.at, request.width, request.height, request.output,
                 request.transparent);
}

void RunDemo(const DemoRequest& request) {
  CheckOutputBeforeWork(request.settings);
  const auto library = LoadModule(request.module);
  std::error_code error;
  std::filesystem::create_directories(request.folder, error);
  if (error) throw Error("cannot make the folder " + request.folder + ": " + error.message());
  const DemoSource demo;
  const std::string picture = (std::filesystem::path(request.folder) / "kelvane-demo.png").string();
  SnapshotToPath(library->info(), demo, kDemoPictureAt, request.settings.width, request.settings.height, picture);
  const std::int64_t frames = RenderToOutput(library->info(), demo, request.settings);
  if (!request.settings.quiet) {
    std::printf("wrote %s: one frame at %s\n", picture.c_str(), FormatTime(kDemoPictureAt).c_str());
    PrintWritten(frames, request.settings);
  }
}

}  // namespace kelvane::program
