/*
 * Turns the program's arguments into one checked Request. Options before the command are read
 * first, then the command's own are split by its table entry and handed to its parser. Unless
 * --no-config is given, the lines of the settings file are then added one at a time beneath the
 * command line's options, with a full parse after each. Mistakes in usage leave as a UsageError
 * that carries the command's name once it is known.
 */
#include "cli/command_line.h"

#include <map>

#include "cli/option_table.h"
#include "command_parsers.h"
#include "settings_file.h"

namespace kelvane::program {
namespace {

using Parser = Request (*)(const GivenOptions&, const RequestDefaults&);

// The parsers return request types of their own; the return here converts each to Request, which
// gives them one pointer type that a map can hold.
template <auto parse>
Request AsRequest(const GivenOptions& given, const RequestDefaults& defaults) {
  return parse(given, defaults);
}

// The parse function of each command of the table.
const std::map<std::string, Parser> kParsers = {
    {"play", AsRequest<ParsePlay>}, {"render", AsRequest<ParseRender>}, {"snapshot", AsRequest<ParseSnapshot>},
    {"demo", AsRequest<ParseDemo>}, {"listen", AsRequest<ParseListen>},
};

}  // namespace

Request ParseCommandLine(const std::vector<std::string>& args, const std::string& defaultModule,
                         int defaultJobs) {
  std::string module = defaultModule;
  std::size_t i = 0;
  bool help = false, version = false;
  // Before the command: --help, --version, and --module for every command;
  // each of them read, so that a mistake among them is told whatever else
  // was asked.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      help = true;
    } else if (args[i] == "--version") {
      version = true;
    } else if (args[i] == "--module") {
      if (i + 1 >= args.size()) throw UsageError("", "option '--module' needs a value");
      module = args[++i];
      if (module.empty()) throw UsageError("", "--module is empty");
    } else if (args[i].rfind("--module=", 0) == 0) {
      // The prefix is nine characters long, so --module=a.svp leaves a.svp.
      module = args[i].substr(9);
      if (module.empty()) throw UsageError("", "--module is empty");
    } else {
      throw UsageError("", "unknown option '" + args[i] + "'");
    }
  }
  if (help) return HelpRequest{};
  if (version) {
    if (i < args.size()) throw UsageError("", "--version takes no command ('" + args[i] + "'): give it alone");
    return VersionRequest{module};
  }
  if (i >= args.size()) throw UsageError("", "no command given");
  const std::string name = args[i++];
  if (name == kHelpCommand) {
    const std::string asked = i < args.size() ? args[i] : "";
    if (!asked.empty() && FindCommand(asked) == nullptr) throw UsageError("", "unknown command '" + asked + "'");
    return HelpRequest{asked};
  }
  const CommandEntry* command = FindCommand(name);
  if (command == nullptr) throw UsageError("", "unknown command '" + name + "'");
  try {
    const GivenOptions given = SplitOptions(*command, args, i);
    if (given.has("help")) return HelpRequest{name};
    // Taken before an option after the command can overwrite module; it later keeps a module
    // setting in the file from replacing the one given before the command.
    const bool moduleBefore = module != defaultModule;
    if (given.has("module")) {
      module = given.value("module");
      if (module.empty()) throw UsageError(name, "--module is empty");
    }
    // at throws for a missing name, so a command added to the table needs its entry in kParsers
    // too.
    const Parser parse = kParsers.at(name);
    // The command line's own mistakes are its own, whatever the settings.
    Request request = parse(given, {module, defaultJobs});
    if (given.has("no-config")) return request;
    const SettingsFile file = ReadSettings(SettingsPath(), *command);
    if (file.settings.empty()) return request;
    // Each setting under the command line's options, and each checked as
    // it joins, so that a bad one is named by its line.
    GivenOptions merged = given;
    for (const Setting& setting : file.settings) {
      // A setting gives way to the same option on the command line and also to one it excludes, as
      // the parser would refuse the two together.
      const std::string other = FindOption(setting.key)->excludes;
      if (given.has(setting.key) || (!other.empty() && given.has(other)) || (setting.key == "module" && moduleBefore))
        continue;
      GivenOptions trial = merged;
      trial.values[setting.key] = setting.value;
      const std::string trialModule = trial.has("module") && !moduleBefore ? trial.value("module") : module;
      try {
        request = parse(trial, {trialModule, defaultJobs});
      } catch (const std::exception& error) {
        // The name is given here, so the handler below passes this on unchanged, with its file and
        // line.
        throw UsageError(name, file.path + " line " + std::to_string(setting.line) + ": " + error.what());
      }
      merged = std::move(trial);
    }
    return request;
  } catch (const UsageError& error) {
    // The parsers throw with an empty command, as they are not told its name; it is filled in here
    // for all of them.
    if (!error.command().empty()) throw;
    throw UsageError(name, error.what());
  }
}

}  // namespace kelvane::program
