// What the user asked for: the command line read into one request, with
// every value checked, or a UsageError saying what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/error.h"

namespace kelvane::host {

inline constexpr int kMaxSide = 16384;
inline constexpr int kMinFps = 1, kMaxFps = 240;
inline constexpr int kMaxJobs = 1024;

// The picture's level: a gain in decibels, or one set from the loudness.
struct Level {
  double gainDb = 0.0;
  bool automatic = false;
};
inline constexpr double kMaxGainDb = 60.0;

struct HelpRequest {
  std::string command;  // "" for the program as a whole
};

struct RenderRequest {
  std::string module, input, output;
  std::int64_t start = 0;                  // samples at kSampleRate
  std::optional<std::int64_t> duration;    // samples; the rest of the file if absent
  int width = 1280, height = 720, fps = 60, jobs = 1;
  bool quiet = false;
  Level level;
};

struct SnapshotRequest {
  std::string module, input, output;
  std::int64_t at = 0;  // samples
  int width = 1280, height = 720;
  Level level;
};

struct PlayRequest {
  std::string module, input;
  std::int64_t start = 0;  // samples
  int width = 1280, height = 720;
  bool fullscreen = false;
  Level level;
};

struct DemoRequest {
  std::string module, folder = "kelvane-demo";
  int width = 1280, height = 720, fps = 60, jobs = 1;
  bool quiet = false;
  Level level;
};

struct ListenRequest {
  std::string module;
  std::string device;        // a capture device's name; "" for the default input
  bool monitor = false;      // the monitor of the default output: what is playing
  bool listDevices = false;  // print the capture devices and stop
  std::string output;        // a video or frames, as render makes them; "" for a window
  std::optional<std::int64_t> duration;  // samples; required with output
  int width = 1280, height = 720, fps = 60, jobs = 1;
  bool quiet = false;
  bool fullscreen = false;
  Level level;
};

using Request = std::variant<HelpRequest, RenderRequest, SnapshotRequest, PlayRequest, DemoRequest, ListenRequest>;

class UsageError : public Error {
 public:
  UsageError(const std::string& command, const std::string& message)
      : Error(message), command_(command) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

// args excludes the program name. defaultModule and defaultJobs fill what
// the user leaves out.
Request ParseCommandLine(const std::vector<std::string>& args, const std::string& defaultModule,
                         int defaultJobs);

// The --help text of a command ("" for the program).
std::string HelpText(const std::string& command);

// Value parsers, exposed for their tests; each throws UsageError.
void ParseSize(const std::string& option, const std::string& text, int* width, int* height);
int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high);
// "90", "1:30", "1:02:03.5" as samples at kSampleRate, within kMaxSeconds.
std::int64_t ParseTime(const std::string& option, const std::string& text);
// "6", "-3.5", "+12" decibels, within kMaxGainDb either way.
double ParseGain(const std::string& option, const std::string& text);

}  // namespace kelvane::host
