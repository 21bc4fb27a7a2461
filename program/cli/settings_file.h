// The settings file, $XDG_CONFIG_HOME/kelvane/config (else
// ~/.config/kelvane/config): lines of `key = value`, each key the long name
// of an option, a switch's value yes or no; '#' starts a comment, and a
// `[command]` line makes the lines after it that command's alone.
#pragma once

#include <string>
#include <vector>

#include "cli/option_table.h"

namespace kelvane::program {

struct Setting {
  std::string key, value;  // a switch's value is "" once read, and a "no" is left out
  int line = 0;
};

struct SettingsFile {
  std::string path;  // "" when there is none
  std::vector<Setting> settings;  // those of the command, in the file's order
};

// Where the settings file is looked for; "" with neither variable set.
std::string SettingsPath();

// The settings of the file at path for command: nothing when the file is
// missing. Throws UsageError naming the file and the line of a key no
// option has, one that is no setting, or a value of the wrong kind, and
// Error when the file cannot be read.
SettingsFile ReadSettings(const std::string& path, const CommandEntry& command);

}  // namespace kelvane::program
