#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <numeric>

#include "audio/demo_signal.h"
#include "common/limits.h"
#include "frames/frame_clock.h"
#include "host/sample_clock.h"
#include "output/video_choices.h"

namespace kelvane::program {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A decimal number without sign or exponent: "12", "12.5", ".5".
bool ParseDecimal(const std::string& text, double* value) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

struct OptionKind {
  bool takesValue;
};

// Long names of each command's options; "module" and "help" belong to all.
const std::map<std::string, std::map<std::string, OptionKind>>& Options() {
  static const std::map<std::string, std::map<std::string, OptionKind>> options = {
      {"render", {{"output", {true}}, {"start", {true}}, {"duration", {true}}, {"size", {true}},
                  {"fps", {true}}, {"jobs", {true}}, {"quiet", {false}}, {"overwrite", {false}},
                  {"codec", {true}}, {"quality", {true}}, {"chroma", {true}}, {"preset", {true}},
                  {"transparent", {false}}, {"format", {true}}, {"gain", {true}}, {"auto-gain", {false}}}},
      {"snapshot", {{"output", {true}}, {"at", {true}}, {"size", {true}}, {"transparent", {false}},
                    {"gain", {true}}, {"auto-gain", {false}}}},
      {"play", {{"start", {true}}, {"size", {true}}, {"fullscreen", {false}}, {"gain", {true}}, {"auto-gain", {false}}}},
      {"listen", {{"device", {true}}, {"monitor", {false}}, {"list-devices", {false}}, {"size", {true}},
                  {"output", {true}}, {"duration", {true}}, {"fps", {true}}, {"jobs", {true}}, {"quiet", {false}},
                  {"overwrite", {false}}, {"codec", {true}}, {"quality", {true}}, {"chroma", {true}},
                  {"preset", {true}}, {"transparent", {false}}, {"format", {true}}, {"fullscreen", {false}}, {"gain", {true}},
                  {"auto-gain", {false}}}},
      {"demo", {{"size", {true}}, {"fps", {true}}, {"jobs", {true}}, {"quiet", {false}}, {"gain", {true}},
                {"auto-gain", {false}}}},
  };
  return options;
}

const std::map<std::string, std::string> kShortNames = {
    {"-o", "output"}, {"-j", "jobs"}, {"-q", "quiet"}, {"-y", "overwrite"}, {"-h", "help"}};

struct Parsed {
  std::map<std::string, std::string> values;  // by long name; the last given wins
  std::vector<std::string> positional;
  bool has(const std::string& name) const { return values.count(name) != 0; }
};

// Short options bundle as GNU's do: "-qj2" is -q -j 2, "-ox.mp4" is -o x.mp4.
// Returns the index of the last argument used.
std::size_t ShortOptions(const std::string& command, const std::vector<std::string>& args, std::size_t i,
                         Parsed* parsed) {
  const auto& known = Options().at(command);
  const std::string& token = args[i];
  for (std::size_t k = 1; k < token.size(); ++k) {
    const std::string flag = std::string("-") + token[k];
    const auto found = kShortNames.find(flag);
    const std::string shown = token.size() == 2 ? "'" + token + "'" : "'" + flag + "' in '" + token + "'";
    if (found == kShortNames.end() || (found->second != "help" && known.count(found->second) == 0))
      throw UsageError(command, "unknown option " + shown);
    const std::string& name = found->second;
    if (name == "help" || !known.at(name).takesValue) {
      parsed->values[name] = "";
      continue;
    }
    if (k + 1 < token.size()) {
      parsed->values[name] = token.substr(k + 1);
    } else {
      if (i + 1 >= args.size()) throw UsageError(command, "option " + shown + " needs a value");
      parsed->values[name] = args[++i];
    }
    break;
  }
  return i;
}

Parsed Split(const std::string& command, const std::vector<std::string>& args, std::size_t from) {
  const auto& known = Options().at(command);
  Parsed parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& token = args[i];
    if (token == "--") {
      parsed.positional.insert(parsed.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (token.size() < 2 || token[0] != '-') {
      parsed.positional.push_back(token);
      continue;
    }
    if (token.rfind("--", 0) != 0) {
      i = ShortOptions(command, args, i, &parsed);
      continue;
    }
    const auto equals = token.find('=');
    const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = token.substr(equals + 1);
    const bool common = name == "module" || name == "help";
    if (!common && known.count(name) == 0) throw UsageError(command, "unknown option '" + token + "'");
    const bool takesValue = name == "module" || (!common && known.at(name).takesValue);
    if (takesValue && !value) {
      if (i + 1 >= args.size()) throw UsageError(command, "option '" + token + "' needs a value");
      value = args[++i];
    } else if (!takesValue && value) {
      throw UsageError(command, "option '--" + name + "' takes no value");
    }
    parsed.values[name] = value.value_or("");
  }
  return parsed;
}

std::string OneInput(const std::string& command, const Parsed& parsed) {
  if (parsed.positional.empty()) throw UsageError(command, "no audio FILE given");
  if (parsed.positional.size() > 1) throw UsageError(command, "unexpected argument '" + parsed.positional[1] + "'");
  return parsed.positional[0];
}

std::string Required(const std::string& command, const Parsed& parsed, const std::string& name,
                     const std::string& what) {
  if (!parsed.has(name)) throw UsageError(command, "missing " + what);
  if (parsed.values.at(name).empty()) throw UsageError(command, "--" + name + " is empty");
  return parsed.values.at(name);
}

template <typename Fields>
void ReadPicture(const Parsed& parsed, Fields* fields) {
  if (parsed.has("size")) ParseSize("--size", parsed.values.at("size"), &fields->width, &fields->height);
}

Level ReadLevel(const Parsed& parsed) {
  if (parsed.has("gain") && parsed.has("auto-gain"))
    throw UsageError("", "--gain and --auto-gain cannot go together: give one");
  Level level;
  if (parsed.has("gain")) level.gainDb = ParseGain("--gain", parsed.values.at("gain"));
  level.automatic = parsed.has("auto-gain");
  return level;
}

void ReadRate(const Parsed& parsed, RenderSettings* settings) {
  if (parsed.has("fps")) settings->fps = ParseFrameRate("--fps", parsed.values.at("fps"));
  if (parsed.has("jobs")) settings->jobs = ParseWholeNumber("--jobs", parsed.values.at("jobs"), 1, kMaxJobs);
  settings->quiet = parsed.has("quiet");
}

// The output and the choices that shape it: -y, --transparent, and for a
// video --codec, --quality, --chroma, --preset and --format.
void ReadOutput(const std::string& command, const Parsed& parsed, const std::string& output,
                RenderSettings* settings) {
  const auto value = [&](const std::string& name) { return parsed.values.at(name); };
  settings->overwrite = parsed.has("overwrite");
  settings->transparent = parsed.has("transparent");
  VideoAsked asked;
  if (parsed.has("codec")) {
    asked.codec = CodecByName(value("codec"));
    if (!asked.codec)
      throw UsageError(command, std::string("--codec must be one of ") + kCodecNames + ", not '" + value("codec") + "'");
  }
  if (parsed.has("quality"))
    asked.quality = ParseWholeNumber("--quality", value("quality"), kMinQuality, kMaxQuality);
  if (parsed.has("chroma")) {
    if (value("chroma") != "444" && value("chroma") != "420")
      throw UsageError(command, "--chroma must be 444 or 420, not '" + value("chroma") + "'");
    asked.chroma = value("chroma") == "444" ? Chroma::k444 : Chroma::k420;
  }
  if (parsed.has("preset")) {
    if (!IsPreset(value("preset")))
      throw UsageError(command, std::string("--preset must be one of ") + kPresetNames + ", not '" + value("preset") + "'");
    asked.preset = value("preset");
  }
  // Last, as the complaints that are not about usage: what cannot be made.
  settings->output = ParseOutputTarget(output, parsed.has("format") ? value("format") : "");
  if (auto* video = std::get_if<VideoOutput>(&settings->output)) {
    ChooseVideo(asked, settings->transparent, video);
  } else if (asked.codec || asked.quality || asked.chroma || asked.preset) {
    throw Error("--codec, --quality, --chroma and --preset are for videos; " + output + " is a PNG sequence");
  }
}

Request ParseCommand(const std::string& command, const Parsed& parsed, const std::string& module, int jobs) {
  const auto value = [&](const std::string& name) { return parsed.values.at(name); };
  if (command == "render") {
    RenderRequest request;
    request.module = module;
    request.settings.jobs = jobs;
    request.input = OneInput(command, parsed);
    const std::string output =
        Required(command, parsed, "output", "-o OUT (a video such as out.mp4, or frames such as frames/%05d.png)");
    ReadPicture(parsed, &request.settings);
    request.level = ReadLevel(parsed);
    if (parsed.has("start")) request.settings.firstSample = ParseTime("--start", value("start"));
    if (parsed.has("duration")) {
      request.duration = ParseTime("--duration", value("duration"));
      if (*request.duration <= 0) throw UsageError(command, "--duration must be more than 0");
    }
    ReadRate(parsed, &request.settings);
    ReadOutput(command, parsed, output, &request.settings);
    return request;
  }
  if (command == "snapshot") {
    SnapshotRequest request;
    request.module = module;
    request.input = OneInput(command, parsed);
    request.at = ParseTime("--at", Required(command, parsed, "at", "--at SECONDS"));
    request.output = Required(command, parsed, "output", "-o OUT.png");
    request.transparent = parsed.has("transparent");
    ReadPicture(parsed, &request);
    request.level = ReadLevel(parsed);
    return request;
  }
  if (command == "play") {
    PlayRequest request;
    request.module = module;
    request.input = OneInput(command, parsed);
    ReadPicture(parsed, &request.settings);
    request.settings.level = ReadLevel(parsed);
    if (parsed.has("start")) request.settings.start = ParseTime("--start", value("start"));
    request.settings.fullscreen = parsed.has("fullscreen");
    return request;
  }
  if (command == "listen") {
    ListenRequest request;
    request.module = module;
    if (!parsed.positional.empty()) throw UsageError(command, "unexpected argument '" + parsed.positional[0] + "'");
    ListenSettings& settings = request.settings;
    ReadPicture(parsed, &settings);
    settings.level = ReadLevel(parsed);
    if (parsed.has("device")) settings.device = Required(command, parsed, "device", "--device NAME");
    settings.monitor = parsed.has("monitor");
    if (settings.monitor && !settings.device.empty())
      throw UsageError(command, "--device and --monitor cannot go together: give one");
    request.listDevices = parsed.has("list-devices");
    settings.fullscreen = parsed.has("fullscreen");
    std::string output;
    if (parsed.has("output")) output = Required(command, parsed, "output", "-o OUT");
    std::optional<std::int64_t> duration;
    if (parsed.has("duration")) {
      duration = ParseTime("--duration", value("duration"));
      if (*duration <= 0) throw UsageError(command, "--duration must be more than 0");
    }
    if (!output.empty() && !duration) throw UsageError(command, "-o needs --duration TIME: how long to capture");
    if (output.empty() && duration) throw UsageError(command, "--duration goes with -o OUT");
    if (output.empty())
      for (const char* name : {"overwrite", "transparent", "codec", "quality", "chroma", "preset", "format"})
        if (parsed.has(name)) throw UsageError(command, std::string("--") + name + " goes with -o OUT");
    RenderSettings render;
    render.jobs = jobs;
    ReadPicture(parsed, &render);
    ReadRate(parsed, &render);
    if (!output.empty()) {
      render.samples = *duration;
      // Last, as the complaints that are not about usage.
      ReadOutput(command, parsed, output, &render);
      request.render = render;
    }
    return request;
  }
  DemoRequest request;
  request.module = module;
  request.settings.jobs = jobs;
  if (parsed.positional.size() > 1) throw UsageError(command, "unexpected argument '" + parsed.positional[1] + "'");
  if (!parsed.positional.empty()) request.folder = parsed.positional[0];
  if (request.folder.empty()) throw UsageError(command, "the FOLDER is empty");
  ReadPicture(parsed, &request.settings);
  request.level = ReadLevel(parsed);
  ReadRate(parsed, &request.settings);
  request.settings.output =
      VideoOutput{VideoKind::kMp4, (std::filesystem::path(request.folder) / "kelvane-demo.mp4").string()};
  request.settings.samples = kDemoLength;
  return request;
}

}  // namespace

void ParseSize(const std::string& option, const std::string& text, int* width, int* height) {
  const auto cross = text.find_first_of("xX");
  const std::string w = text.substr(0, cross), h = cross == std::string::npos ? "" : text.substr(cross + 1);
  const auto side = [](const std::string& digits) {
    return AllDigits(digits) && digits.size() <= 9 ? std::stoi(digits) : -1;
  };
  const int parsedWidth = side(w), parsedHeight = side(h);
  if (parsedWidth < 1 || parsedWidth > kMaxSide || parsedHeight < 1 || parsedHeight > kMaxSide)
    throw UsageError("", option + " must be WIDTHxHEIGHT, each side a whole number from 1 to " +
                             std::to_string(kMaxSide) + ", not '" + text + "'");
  *width = parsedWidth;
  *height = parsedHeight;
}

FrameRate ParseFrameRate(const std::string& option, const std::string& text) {
  const auto fail = [&] {
    return UsageError("", option + " must be a rate from " + std::to_string(kMinFps) + " to " +
                              std::to_string(kMaxFps) + " frames per second, such as 30, 29.97 or 30000/1001, not '" +
                              text + "'");
  };
  std::int64_t num = 0, den = 1;
  const auto slash = text.find('/');
  if (slash != std::string::npos) {
    const std::string top = text.substr(0, slash), bottom = text.substr(slash + 1);
    if (!AllDigits(top) || !AllDigits(bottom) || top.size() > 9 || bottom.size() > 9) throw fail();
    num = std::stoll(top);
    den = std::stoll(bottom);
  } else {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (!fraction.empty() && !AllDigits(fraction)) || whole.size() > 9 || fraction.size() > 4)
      throw fail();
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    const std::int64_t scaled = std::stoll("0" + whole + fraction);
    num = scaled;
    den = scale;
    // 29.97, 59.94, 23.976 and their kin (never a whole number) are
    // k * 1000/1001 rounded to the decimals given, as video means by them.
    const std::int64_t k = (scaled * 1001 + 500 * scale) / (1000 * scale);
    if (scaled % scale != 0 && k > 0 && (k * 1000 * scale * 2 + 1001) / (2 * 1001) == scaled && (k * 1000) % 1001 != 0) {
      num = k * 1000;
      den = 1001;
    }
  }
  if (den < 1) throw fail();
  const std::int64_t common = std::gcd(num, den);
  if (common > 1) {
    num /= common;
    den /= common;
  }
  if (den > kMaxRateDenominator || num < kMinFps * den || num > kMaxFps * den) throw fail();
  return {num, den};
}

int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high) {
  const int value = AllDigits(text) && text.size() <= 9 ? std::stoi(text) : -1;
  if (value < low || value > high)
    throw UsageError("", option + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not '" + text + "'");
  return value;
}

double ParseGain(const std::string& option, const std::string& text) {
  const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
  double value = 0.0;
  if (!ParseDecimal(sign ? text.substr(1) : text, &value) || value > kMaxGainDb)
    throw UsageError("", option + " must be decibels such as 6, -3.5 or +12, within " +
                             std::to_string(static_cast<int>(kMaxGainDb)) + " either way, not '" + text + "'");
  return sign && text[0] == '-' ? -value : value;
}

std::int64_t ParseTime(const std::string& option, const std::string& text) {
  const auto fail = [&] {
    return UsageError("", option + " must be a time such as 90, 12.5, 1:30 or 1:02:03.5, up to 1000 hours, not '" +
                              text + "'");
  };
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const auto colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) throw fail();
  double seconds = 0.0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    double part = 0.0;
    if (last ? !ParseDecimal(parts[i], &part) : !AllDigits(parts[i])) throw fail();
    if (!last) ParseDecimal(parts[i], &part);
    // Minutes and seconds after the first field stay below 60.
    if (i > 0 && !(part < 60.0)) throw fail();
    seconds = seconds * 60.0 + part;
  }
  if (!(seconds <= kMaxSeconds)) throw fail();
  return host::SecondsToSamples(seconds);
}

Request ParseCommandLine(const std::vector<std::string>& args, const std::string& defaultModule,
                         int defaultJobs) {
  std::string module = defaultModule;
  std::size_t i = 0;
  // Before the command: --help, and --module for every command.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    if (args[i] == "--help" || args[i] == "-h") return HelpRequest{};
    if (args[i] == "--version") return VersionRequest{module};
    if (args[i] == "--module") {
      if (i + 1 >= args.size()) throw UsageError("", "option '--module' needs a value");
      module = args[++i];
      if (module.empty()) throw UsageError("", "--module is empty");
    } else if (args[i].rfind("--module=", 0) == 0) {
      module = args[i].substr(9);
      if (module.empty()) throw UsageError("", "--module is empty");
    } else {
      throw UsageError("", "unknown option '" + args[i] + "'");
    }
  }
  if (i >= args.size()) throw UsageError("", "no command given");
  const std::string command = args[i++];
  if (command == "help") return HelpRequest{i < args.size() ? args[i] : ""};
  if (Options().count(command) == 0) throw UsageError("", "unknown command '" + command + "'");
  try {
    const Parsed parsed = Split(command, args, i);
    if (parsed.has("help")) return HelpRequest{command};
    if (parsed.has("module")) {
      module = parsed.values.at("module");
      if (module.empty()) throw UsageError(command, "--module is empty");
    }
    return ParseCommand(command, parsed, module, defaultJobs);
  } catch (const UsageError& error) {
    if (!error.command().empty()) throw;
    throw UsageError(command, error.what());
  }
}

}  // namespace kelvane::program
