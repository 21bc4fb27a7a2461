/*
 * Builds the request of each command from options that are already split into names and values.
 * Small readers shared by the commands each check one group of options and write it into the
 * settings, leaving the defaults where an option is absent. The order of the calls decides which
 * mistake is told first when a line has several, and so the output, which depends on several
 * options at once, is read last. Errors are thrown with an empty command name, which
 * ParseCommandLine fills in.
 */
#include "command_parsers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "audio/demo_signal.h"
#include "common/limits.h"
#include "output/video_choices.h"

namespace kelvane::program {
namespace {

// The one FILE of play, render and snapshot.
std::string OneInput(const GivenOptions& given) {
  // The first operand too many is the one named, so for a.wav b.wav the message speaks of b.wav.
  if (given.operands.empty()) throw UsageError("", "no audio FILE given");
  if (given.operands.size() > 1) throw UsageError("", "unexpected argument '" + given.operands[1] + "'");
  return given.operands[0];
}

// An option left out and one given with an empty value get different messages; what is only the
// wording for the first. Callers for whom the option is not required test has first and use this
// just to refuse an empty value.
std::string Required(const GivenOptions& given, const std::string& name, const std::string& what) {
  if (!given.has(name)) throw UsageError("", "missing " + what);
  if (given.value(name).empty()) throw UsageError("", "--" + name + " is empty");
  return given.value(name);
}

// Refuses name with the option the table says it cannot go with.
void RefuseTogether(const GivenOptions& given, const std::string& name) {
  const std::string other = FindOption(name)->excludes;
  if (given.has(name) && given.has(other))
    throw UsageError("", "--" + name + " and --" + other + " cannot go together: give one");
}

// A template because the width and height sit in unrelated types: render, window and listen
// settings, and the snapshot request itself.
template <typename Fields>
void ReadPicture(const GivenOptions& given, Fields* fields) {
  if (given.has("size")) ParseSize("--size", given.value("size"), &fields->width, &fields->height);
}

// live: the level follows the loudness unless a gain is given, as a
// player's does; a render or a snapshot keeps 0 dB unless asked.
Level ReadLevel(const GivenOptions& given, bool live = false) {
  RefuseTogether(given, "gain");
  Level level;
  if (given.has("gain")) level.gainDb = ParseGain("--gain", given.value("gain"));
  // With neither option, a live window gets the automatic level and a render keeps the gain Level
  // starts with. A live --gain 6 turns the automatic level off.
  level.automatic = given.has("auto-gain") || (live && !given.has("gain"));
  return level;
}

// The window's pace: --fps as a number of pictures a second.
void ReadWindowRate(const GivenOptions& given, LiveSettings* settings) {
  if (!given.has("fps")) return;
  const FrameRate rate = ParseFrameRate("--fps", given.value("fps"));
  // Both parts are made double before dividing, so that a rate of 30000 over 1001 comes out as
  // about 29.97.
  settings->fps = static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

void ReadRate(const GivenOptions& given, RenderSettings* settings) {
  if (given.has("fps")) settings->fps = ParseFrameRate("--fps", given.value("fps"));
  // Without --jobs the field is not touched, so a caller puts the default number of workers there
  // before calling.
  if (given.has("jobs")) settings->jobs = ParseWholeNumber("--jobs", given.value("jobs"), 1, kMaxJobs);
  settings->quiet = given.has("quiet");
}

// A --duration more than 0.
std::int64_t ReadDuration(const GivenOptions& given) {
  // The caller has made sure that --duration was given. The result is a count of samples, as
  // ParseListen stores it in render.samples directly.
  const std::int64_t duration = ParseTime("--duration", given.value("duration"));
  if (duration <= 0) throw UsageError("", "--duration must be more than 0");
  return duration;
}

// The output and the choices that shape it: -y, --transparent, and for a
// video --codec, --quality, --chroma, --preset and --format.
void ReadOutput(const GivenOptions& given, const std::string& output, RenderSettings* settings) {
  const auto value = [&](const std::string& name) { return given.value(name); };
  settings->overwrite = given.has("overwrite");
  settings->transparent = given.has("transparent");
  // Fields stay unset where the option is absent, which lets ParseOutputTarget tell a choice the
  // user made from one left open.
  VideoAsked asked;
  if (given.has("codec")) {
    asked.codec = CodecByName(value("codec"));
    if (!asked.codec)
      throw UsageError("", std::string("--codec must be one of ") + kCodecNames + ", not '" + value("codec") + "'");
  }
  if (given.has("quality")) asked.quality = ParseWholeNumber("--quality", value("quality"), kMinQuality, kMaxQuality);
  if (given.has("chroma")) {
    if (value("chroma") != "444" && value("chroma") != "420")
      throw UsageError("", "--chroma must be 444 or 420, not '" + value("chroma") + "'");
    // Only 444 and 420 get past the check above, so whatever is not 444 here is 420.
    asked.chroma = value("chroma") == "444" ? Chroma::k444 : Chroma::k420;
  }
  if (given.has("preset")) {
    if (!IsPreset(value("preset")))
      throw UsageError("", std::string("--preset must be one of ") + kPresetNames + ", not '" + value("preset") + "'");
    asked.preset = value("preset");
  }
  // Last, after the mistakes of single words: an output that cannot be made
  // as the line asks, which is as much the line's mistake.
  const std::string format = given.has("format") ? value("format") : "";
  try {
    settings->output = ParseOutputTarget(output, format, asked, settings->transparent);
  } catch (const UsageError&) {
    // This handler comes before the one for Error, so that a UsageError goes on as it is and only
    // other errors are turned into one.
    throw;
  } catch (const Error& error) {
    throw UsageError("", error.what());
  }
}

bool EndsWithPng(const std::string& path) {
  // The extension includes its dot and is only the last one: a.PNG passes, a.png.tmp does not. A
  // file called just .png has no extension by the rules of std::filesystem and is refused.
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

}  // namespace

RenderRequest ParseRender(const GivenOptions& given, const RequestDefaults& defaults) {
  RenderRequest request;
  request.module = defaults.module;
  // Set ahead of ReadRate, which replaces it only when --jobs is given.
  request.settings.jobs = defaults.jobs;
  request.input = OneInput(given);
  const std::string output =
      Required(given, "output", "-o OUT (a video such as out.mp4, or frames such as frames/%05d.png)");
  ReadPicture(given, &request.settings);
  request.level = ReadLevel(given);
  if (given.has("start")) request.settings.firstSample = ParseTime("--start", given.value("start"));
  if (given.has("duration")) request.duration = ReadDuration(given);
  ReadRate(given, &request.settings);
  ReadOutput(given, output, &request.settings);
  return request;
}

SnapshotRequest ParseSnapshot(const GivenOptions& given, const RequestDefaults& defaults) {
  SnapshotRequest request;
  request.module = defaults.module;
  request.input = OneInput(given);
  // Required comes first, so a missing --at is told as missing and never reaches ParseTime as an
  // empty text.
  request.at = ParseTime("--at", Required(given, "at", "--at TIME"));
  request.output = Required(given, "output", "-o OUT.png");
  request.transparent = given.has("transparent");
  ReadPicture(given, &request);
  request.level = ReadLevel(given);
  if (!EndsWithPng(request.output)) throw UsageError("", "the snapshot " + request.output + " must be a .png file");
  return request;
}

PlayRequest ParsePlay(const GivenOptions& given, const RequestDefaults& defaults) {
  PlayRequest request;
  request.module = defaults.module;
  request.listDevices = given.has("list-devices");
  // Returns before the operands are looked at, so that play --list-devices works without a FILE;
  // the other options are not checked then.
  if (request.listDevices) return request;
  if (given.operands.empty()) throw UsageError("", "no audio FILE given");
  request.inputs = given.operands;
  for (const std::string& input : request.inputs)
    if (input.empty()) throw UsageError("", "a FILE is empty");
  // Standard input can be read through only once, so a second - in the list would find nothing
  // left.
  if (std::count(request.inputs.begin(), request.inputs.end(), "-") > 1)
    throw UsageError("", "- (standard input) can be played only once");
  ReadPicture(given, &request.settings);
  request.settings.level = ReadLevel(given, true);
  ReadWindowRate(given, &request.settings);
  if (given.has("start")) request.settings.start = ParseTime("--start", given.value("start"));
  request.settings.fullscreen = given.has("fullscreen");
  request.settings.shuffle = given.has("shuffle");
  request.settings.loop = given.has("loop");
  if (given.has("device")) request.settings.device = Required(given, "device", "--device NAME");
  return request;
}

ListenRequest ParseListen(const GivenOptions& given, const RequestDefaults& defaults) {
  ListenRequest request;
  request.module = defaults.module;
  // Tested before --list-devices is looked at: listen takes no operand in either case.
  if (!given.operands.empty()) throw UsageError("", "unexpected argument '" + given.operands[0] + "'");
  ListenSettings& settings = request.settings;
  ReadPicture(given, &settings);
  if (given.has("device")) settings.device = Required(given, "device", "--device NAME");
  settings.monitor = given.has("monitor");
  RefuseTogether(given, "device");
  request.listDevices = given.has("list-devices");
  settings.fullscreen = given.has("fullscreen");
  std::string output;
  // Required refuses an empty value, so from here on an empty output means that -o was not given.
  if (given.has("output")) output = Required(given, "output", "-o OUT");
  if (given.has("duration")) request.duration = ReadDuration(given);
  // In a window the level follows the loudness unless a gain is given;
  // what is written keeps the gain given, as a render does.
  settings.level = ReadLevel(given, !request.duration);
  if (output.empty() && request.duration) throw UsageError("", "--duration goes with -o OUT");
  if (output.empty())
    for (const char* name : {"overwrite", "transparent", "codec", "quality", "chroma", "preset", "format"})
      if (given.has(name)) throw UsageError("", std::string("--") + name + " goes with -o OUT");
  // Filled even without -o, so that a bad --fps or --jobs is refused either way; it reaches the
  // request only when there is an output.
  RenderSettings render;
  render.jobs = defaults.jobs;
  ReadPicture(given, &render);
  ReadRate(given, &render);
  if (output.empty()) ReadWindowRate(given, &settings);
  if (!output.empty()) {
    // With a duration ReadLevel is not live, so the level is automatic here only if --auto-gain
    // was given. Without a duration the window is open and the level can follow the sound, so that
    // case passes.
    if (request.duration && settings.level.automatic)
      throw UsageError("", "--auto-gain measures sound before drawing it, which a capture does not allow: "
                           "give --gain DB");
    if (request.duration) render.samples = *request.duration;
    // Last, as the complaints that are not about usage.
    ReadOutput(given, output, &render);
    request.render = render;
  }
  return request;
}

DemoRequest ParseDemo(const GivenOptions& given, const RequestDefaults& defaults) {
  DemoRequest request;
  request.module = defaults.module;
  request.settings.jobs = defaults.jobs;
  if (given.operands.size() > 1) throw UsageError("", "unexpected argument '" + given.operands[1] + "'");
  if (!given.operands.empty()) request.folder = given.operands[0];
  // With no operand the folder keeps the default of DemoRequest; this catches an operand given as
  // an empty word.
  if (request.folder.empty()) throw UsageError("", "the FOLDER is empty");
  ReadPicture(given, &request.settings);
  request.level = ReadLevel(given);
  ReadRate(given, &request.settings);
  // The output is fixed, so ReadOutput is not called; the demo's table entry lists none of the
  // options it reads.
  request.settings.output =
      VideoOutput{VideoKind::kMp4, (std::filesystem::path(request.folder) / "kelvane-demo.mp4").string()};
  request.settings.samples = kDemoLength;
  return request;
}

}  // namespace kelvane::program
