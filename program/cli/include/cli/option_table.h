// Every option and command of the command line, in one table: the parser
// takes the options each command lists, `--help` prints them, and the man
// page's option list and the bash and zsh completions are written from them
// when the program is built (program/install/). An option is known by its
// long name everywhere, as a settings file would name it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane::program {

// What completion offers for an option's value.
enum class ValueCompletion {
  kNothing,      // a value of the user's own: a time, a number
  kWords,        // one of OptionSpec::words
  kFiles,        // any file
  kPictures,     // PNG files
  kModuleFiles,  // .svp files and the folders that may hold them
  kDevices,      // the devices, as `kelvane COMMAND --list-devices` gives them for the command in hand
};

struct OptionSpec {
  const char* name;         // the long name, without "--"
  char letter = 0;          // the short form, or 0 for none
  const char* value = "";   // the value's name in help ("OUT", "TIME"); "" for a switch
  bool literalValue = false;  // the value's name lists the values themselves ("444|420")
  const char* help = "";    // --help's lines for it (continuation lines apart by '\n')
  const char* man = "";     // its paragraph in the man page, in roff
  const char* brief = "";   // its one line in zsh's menu
  const char* topic = "";   // what zsh says the value is ("time"); the name when ""
  ValueCompletion completion = ValueCompletion::kNothing;
  std::string words{};      // for kWords, apart by spaces
  const char* excludes = "";  // the long name of an option it cannot go with

  bool TakesValue() const { return *value != '\0'; }
};

// An option as a command takes it; what is not given is the option's own.
struct OptionUse {
  const char* name;                 // the long name
  const char* help = nullptr;       // --help's lines for it in this command
  const char* heading = nullptr;    // a heading before it in --help ("Videos:")
  const char* brief = nullptr;      // zsh's line
  const char* topic = nullptr;      // zsh's word for the value
  std::optional<ValueCompletion> completion{};
  // Described in --help together with the options after it, up to the
  // first that is not: in one line of their short forms, with its help.
  bool withNext = false;
};

struct CommandEntry {
  const char* name;               // "" for the program before a command
  const char* about;              // its one line in zsh's menu of commands
  const char* operand;            // zsh's "description:action" of its operand; "" for none
  std::string intro;              // --help before the options
  std::vector<OptionUse> options;  // in the order --help lists them
  std::string outro;              // --help after them
};

// In the man page's order.
const std::vector<OptionSpec>& Options();
const OptionSpec* FindOption(const std::string& name);
const OptionSpec* FindLetter(char letter);

// The commands, in the order the program's help lists them; `Program()` is
// what comes before a command (--module, --help, --version).
const std::vector<CommandEntry>& Commands();
const CommandEntry* FindCommand(const std::string& name);
const CommandEntry& Program();
// The word that asks for a command's help (`kelvane help render`), and its
// line in zsh's menu.
inline constexpr const char kHelpCommand[] = "help";
inline constexpr const char kHelpCommandAbout[] = "help of a command";

// Whether command takes the option of that long name.
bool TakesOption(const CommandEntry& command, const std::string& name);

}  // namespace kelvane::program
