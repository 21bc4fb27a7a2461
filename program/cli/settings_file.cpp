/*
 * Finds the settings file and reads from it what applies to one command. Each line passes through
 * the same steps: comment cut, heading or key and value, checks against the option table, then
 * whether it concerns this command. A mistake stops the reading with a UsageError that gives the
 * line.
 */
#include "settings_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/usage_error.h"
#include "common/error.h"

namespace kelvane::program {
namespace {

// What is given afresh each time, not kept as a setting.
const char* const kNotSettings[] = {"output", "at", "start", "duration", "list-devices", "no-config", "help",
                                    "version"};

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// A relative XDG_CONFIG_HOME is passed over in favour of HOME, as if it were not set.
std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::string(config) + "/kelvane/config";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/kelvane/config";
  return "";
}

SettingsFile ReadSettings(const std::string& path, const CommandEntry& command) {
  SettingsFile file;
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return file;
  std::ifstream in(path);
  if (!in) throw Error("cannot read the settings file " + path);
  file.path = path;
  std::string section;  // "" for every command
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const auto fail = [&](const std::string& what) {
      return UsageError(command.name, path + " line " + std::to_string(number) + ": " + what);
    };
    // The cut comes before anything else is read, so a value cannot contain '#', even in quotes.
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    text = Trimmed(text);
    if (text.empty()) continue;
    if (text.front() == '[') {
      // Without a ']' the name is left empty; the test of the last character then refuses the
      // line.
      section = Trimmed(text.substr(1, text.find(']') == std::string::npos ? 0 : text.find(']') - 1));
      if (text.back() != ']' || FindCommand(section) == nullptr)
        throw fail("'" + text + "' is not a command's heading, such as [play]");
      continue;
    }
    // Only the first '=' divides the line, so a value may contain more of them.
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw fail("'" + text + "' is not key = value");
    Setting setting{Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1)), number};
    const OptionSpec* option = FindOption(setting.key);
    if (option == nullptr) throw fail("no option is named '" + setting.key + "'");
    if (std::find(std::begin(kNotSettings), std::end(kNotSettings), setting.key) != std::end(kNotSettings))
      throw fail("'" + setting.key + "' is given on the command line, not kept as a setting");
    bool no = false;
    if (option->TakesValue()) {
      if (setting.value.empty()) throw fail("'" + setting.key + "' needs a value");
    } else {
      const std::string word = Lower(setting.value);
      const bool yes = word == "yes" || word == "true" || word == "on" || word == "1";
      no = word == "no" || word == "false" || word == "off" || word == "0";
      if (!yes && !no) throw fail("'" + setting.key + "' is yes or no, not '" + setting.value + "'");
      setting.value.clear();
    }
    // A key is checked against the command its section names, even when another command is
    // running, so a mistake under [render] is also reported by play.
    const CommandEntry* of = section.empty() ? &command : FindCommand(section);
    if (!TakesOption(*of, setting.key)) {
      // A setting for all that this command has no use for is no mistake.
      if (section.empty()) continue;
      throw fail("kelvane " + section + " takes no --" + setting.key);
    }
    if (of != &command && section != command.name) continue;
    // A later line wins, and a switch's "no" undoes an earlier "yes".
    std::erase_if(file.settings, [&](const Setting& earlier) { return earlier.key == setting.key; });
    // No heading leads back to the general lines, so a command's own section always comes after
    // them and overrides them.
    if (!no) file.settings.push_back(setting);
  }
  return file;
}

}  // namespace kelvane::program
