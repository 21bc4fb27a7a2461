// What the user asked for: the command line read into one request, with
// every value checked, or a UsageError saying what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/gain.h"
#include "cli/option_values.h"
#include "cli/usage_error.h"
#include "output/render_settings.h"
#include "play/live_settings.h"

namespace kelvane::program {

struct HelpRequest {
  std::string command;  // "" for the program as a whole
};

// kelvane --version: the program's version and its module's name.
struct VersionRequest {
  std::string module;
};

struct RenderRequest {
  std::string module, input;
  std::optional<std::int64_t> duration;  // samples; the rest of the file if absent
  Level level;  // settings.gain follows from it once the file is open
  // The stretch starts at --start; its length is known once the file is open.
  RenderSettings settings;
};

struct SnapshotRequest {
  std::string module, input, output;
  std::int64_t at = 0;  // samples
  int width = 1280, height = 720;
  bool transparent = false;  // an RGBA picture, black fully transparent
  Level level;
};

struct PlayRequest {
  std::string module;
  std::vector<std::string> inputs;  // files, folders and lists, as given
  PlaySettings settings;
  bool listDevices = false;  // print the sound devices and stop
};

struct DemoRequest {
  std::string module, folder = "kelvane-demo";
  Level level;
  RenderSettings settings;  // the demo's whole length, as a video in the folder
};

struct ListenRequest {
  std::string module;
  bool listDevices = false;  // print the capture devices and stop
  ListenSettings settings;   // the device, the window, the level
  // With -o: the capture rendered as render does, for --duration without
  // a window (its length in samples), else until Q or Ctrl-C with one.
  std::optional<RenderSettings> render;
  std::optional<std::int64_t> duration;
};

using Request =
    std::variant<HelpRequest, VersionRequest, RenderRequest, SnapshotRequest, PlayRequest, DemoRequest, ListenRequest>;

// args excludes the program name. defaultModule and defaultJobs fill what
// the user leaves out; a module "" is looked for where the program is.
// Throws UsageError for every value or combination it cannot use, among
// them an output that names neither a video nor a frame pattern, or asks
// for a video that cannot be made.
Request ParseCommandLine(const std::vector<std::string>& args, const std::string& defaultModule,
                         int defaultJobs);

// The --help text of a command ("" for the program).
std::string HelpText(const std::string& command);

}  // namespace kelvane::program
