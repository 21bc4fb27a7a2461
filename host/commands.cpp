/*
 * Carries out the render, snapshot and demo requests. Each one checks its output first, loads the
 * module, obtains the audio, settles a single gain for all its pictures and hands the drawing to
 * RenderToPath or SnapshotToPath. Problems are thrown as Error. Audio of unknown length shows its
 * end only while it is being read, so AudioEndsBefore is caught there and turned into the message
 * that a known length gives up front.
 */
#include "host/commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/demo_signal.h"
#include "host/error.h"
#include "host/frame_pattern.h"
#include "host/gain.h"
#include "host/media_decoder.h"
#include "host/render_output.h"
#include "host/streamed_audio.h"
#include "host/video_writer.h"

namespace kelvane::host {
namespace {

// A moment of the demo with every part sounding.
constexpr std::int64_t kDemoPictureAt = 9 * kSampleRate;
constexpr std::int64_t kMaxSamples = static_cast<std::int64_t>(kMaxSeconds) * kSampleRate;

bool EndsWithPng(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the unsigned char parameter.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

void PrintWritten(std::int64_t frames, const OutputJob& job) {
  std::string what = job.output;
  // Anything that is not a video is a pattern of numbered pictures: 300 frames are reported as
  // Path(0) to Path(299), a single frame as Path(0) alone.
  if (!VideoKindOf(job.output)) {
    const FramePattern pattern = ParseFramePattern(job.output);
    what = pattern.Path(0) + (frames > 1 ? " to " + pattern.Path(frames - 1) : "");
  }
  std::printf("wrote %s: %lld frames of %dx%d at %d fps, %s\n", what.c_str(), static_cast<long long>(frames),
              job.width, job.height, job.fps, FormatTime(job.samples).c_str());
}

// The factor for the picture's level: the gain given, or the one that the
// loudness of the stretch calls for, measured in a first pass over it.
float PictureGain(const Level& level, const SampleSource& audio, const std::string& input, std::int64_t first,
                  std::int64_t samples, bool report) {
  if (!level.automatic) return GainFactor(level.gainDb);
  if (audio.length() == kUnknownLength)
    throw Error("--auto-gain measures " + SourceName(input) +
                " before drawing it, which audio read once does not allow: give a file, or --gain DB");
  const double loudness = MeasureLoudness(audio, first, samples);
  const double gain = AutoGainDb(loudness);
  if (report) {
    // A loudness that is not finite is reported as silence, so no infinity is printed.
    if (std::isfinite(loudness))
      std::printf("auto gain: %+.1f dB, for a loudness of %.1f LUFS\n", gain, loudness);
    else
      std::printf("auto gain: 0 dB, for silence\n");
    // Redirected output is buffered, and without the flush this line could stay unseen until long
    // after the drawing has begun.
    std::fflush(stdout);
  }
  return GainFactor(gain);
}

}  // namespace

std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path) {
  auto library = std::make_unique<ModuleLibrary>(path);
  if (!library->ok()) throw Error(library->error());
  // Init writes the process-wide table that every render reads, so it must come before any
  // drawing. Nothing is shared between calls here, so do not call this while another thread
  // renders.
  library->info().init();
  return library;
}

std::string FormatTime(std::int64_t samples) {
  // Rounds to the nearest tenth once, before splitting into fields, so that carries work: 59.96
  // seconds becomes 600 tenths and prints as 1:00.0, not 0:60.0.
  const std::int64_t tenths = (samples * 10 + kSampleRate / 2) / kSampleRate;
  char text[48];
  if (tenths >= 36000)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(tenths / 36000),
                  static_cast<long long>(tenths / 600 % 60), static_cast<long long>(tenths / 10 % 60),
                  static_cast<long long>(tenths % 10));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return text;
}

void RunRender(const RenderRequest& request) {
  // The cheap checks first, so a mistake shows before any decoding.
  CheckOutputKind(request.output);
  const auto library = LoadModule(request.module);
  const auto source = OpenAudio(request.input);
  const SampleSource& audio = *source;
  // A lambda, because the message needs audio.length(), which for audio of unknown length may be
  // settled only after reading has reached the end.
  const auto pastTheEnd = [&] {
    return Error("--start " + FormatTime(request.start) + " is past the end of " + SourceName(request.input) +
                 ", which lasts " + FormatTime(audio.length()));
  };
  const bool open = audio.length() == kUnknownLength;
  // A start exactly at the end is refused too, since it would leave no samples to render.
  if (!open && request.start >= audio.length()) throw pastTheEnd();
  OutputJob job;
  job.output = request.output;
  job.width = request.width;
  job.height = request.height;
  job.fps = request.fps;
  job.jobs = request.jobs;
  job.progress = !request.quiet;
  job.firstSample = request.start;
  const std::int64_t most = open ? kMaxSamples - request.start : audio.length() - request.start;
  // A duration beyond the end is cut short: 30 seconds asked from second 4 of a 10 second file
  // gives 6 seconds. Audio of unknown length is bounded by kMaxSamples instead.
  job.samples = std::min(most, request.duration.value_or(most));
  // Automatic gain is measured over the stretch being rendered, not the whole input, so another
  // start or duration can change the level.
  job.gain = PictureGain(request.level, audio, request.input, job.firstSample, job.samples, !request.quiet);
  std::int64_t frames = 0;
  try {
    frames = RenderToPath(library->info(), audio, job);
  } catch (const AudioEndsBefore&) {
    throw pastTheEnd();
  }
  // Reading may have revealed the real length. The count is trimmed to it so that PrintWritten
  // reports what was there, not the upper bound set before.
  if (open && audio.length() != kUnknownLength) job.samples = std::min(job.samples, audio.length() - request.start);
  if (!request.quiet) PrintWritten(frames, job);
}

void RunSnapshot(const SnapshotRequest& request) {
  if (!EndsWithPng(request.output)) throw Error("the snapshot " + request.output + " must be a .png file");
  const auto library = LoadModule(request.module);
  const auto source = OpenAudio(request.input);
  const SampleSource& audio = *source;
  const auto pastTheEnd = [&] {
    return Error("--at " + FormatTime(request.at) + " is past the end of " + SourceName(request.input) +
                 ", which lasts " + FormatTime(audio.length()));
  };
  // Unlike a render's start, a moment exactly at the end is accepted.
  if (audio.length() != kUnknownLength && request.at > audio.length()) throw pastTheEnd();
  try {
    // The whole input is measured, wherever the picture is taken. An unknown length never reaches
    // MeasureLoudness: a given gain returns before it, and automatic gain throws.
    const float gain = PictureGain(request.level, audio, request.input, 0, audio.length(), false);
    SnapshotToPath(library->info(), audio, request.at, request.width, request.height, request.output, gain);
  } catch (const AudioEndsBefore&) {
    throw pastTheEnd();
  }
}

void RunDemo(const DemoRequest& request) {
  // Comes before the folder is made, so a failure here leaves nothing on disk.
  CheckOutputKind("demo.mp4");
  const auto library = LoadModule(request.module);
  std::error_code error;
  // A folder that already exists is not an error, so the demo can be run again into the same
  // place.
  std::filesystem::create_directories(request.folder, error);
  if (error) throw Error("cannot make the folder " + request.folder + ": " + error.message());
  const DemoSource demo;
  const std::string picture = (std::filesystem::path(request.folder) / "kelvane-demo.png").string();
  const std::string video = (std::filesystem::path(request.folder) / "kelvane-demo.mp4").string();
  // Measured once over the whole demo and used for both the picture and the video, so their levels
  // match.
  const float gain = PictureGain(request.level, demo, "the demo", 0, demo.length(), false);
  SnapshotToPath(library->info(), demo, kDemoPictureAt, request.width, request.height, picture, gain);
  OutputJob job;
  job.output = video;
  job.width = request.width;
  job.height = request.height;
  job.fps = request.fps;
  job.jobs = request.jobs;
  job.progress = !request.quiet;
  job.samples = demo.length();
  job.gain = gain;
  const std::int64_t frames = RenderToPath(library->info(), demo, job);
  if (!request.quiet) {
    // Printed only after both files are done, so if the video fails, the picture stays on disk
    // without being reported.
    std::printf("wrote %s: one frame at %s\n", picture.c_str(), FormatTime(kDemoPictureAt).c_str());
    PrintWritten(frames, job);
  }
}

}  // namespace kelvane::host
