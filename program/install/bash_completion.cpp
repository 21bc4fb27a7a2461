/*
 * Builds a bash completion script as one string from the table of options. The helpers write
 * fragments, which BashCompletion sets into a fixed frame of shell code. The shell function finds
 * the command among the words typed, then completes by the previous word if that is an option with
 * a value, and otherwise by the command. Table text is pasted in as it stands, so it has to be
 * valid inside bash patterns and double quotes.
 */
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "install_texts.h"

namespace kelvane::program {
namespace {

// "-o --output", "--start".
std::vector<std::string> Forms(const OptionSpec& option) {
  std::vector<std::string> forms;
  if (option.letter != 0) forms.push_back(std::string("-") + option.letter);
  forms.push_back(std::string("--") + option.name);
  return forms;
}

// The separator goes in only once there is text before it, so "-o" and "--output" joined by "|"
// give "-o|--output", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// Every form of every option a command takes.
std::string OptionWords(const CommandEntry& command) {
  std::vector<std::string> words;
  for (const OptionUse& use : command.options)
    for (const std::string& form : Forms(*FindOption(use.name))) words.push_back(form);
  return Joined(words, " ");
}

std::string CommandNames(const std::string& between) {
  std::vector<std::string> names;
  for (const CommandEntry& command : Commands()) names.push_back(command.name);
  return Joined(names, between);
}

// What completes the word after an option that takes a value.
std::string ValueCase(const OptionSpec& option) {
  const std::string pattern = "    " + Joined(Forms(option), "|") + ")";
  const std::string files = " COMPREPLY=($(compgen -f -- \"$cur\")); compopt -o filenames 2>/dev/null; return ;;\n";
  switch (option.completion) {
    case ValueCompletion::kWords:
      return pattern + " COMPREPLY=($(compgen -W \"" + option.words + "\" -- \"$cur\")); return ;;\n";
    case ValueCompletion::kFiles:
    case ValueCompletion::kPictures: return pattern + files;
    case ValueCompletion::kModuleFiles:
      // With "!" the -X filter drops the names that do not match, leaving those ending in .svp;
      // plusdirs adds folders, so the user can still descend into them.
      return pattern +
             " COMPREPLY=($(compgen -f -X '!*.svp' -- \"$cur\")); compopt -o plusdirs 2>/dev/null; return ;;\n";
    case ValueCompletion::kDevices:
      // One device a line, as the command in hand lists them; names hold
      // spaces, which the filenames option quotes.
      return pattern +
             "\n"
             "      local IFS=$'\\n'\n"
             "      COMPREPLY=($(compgen -W \"$(kelvane \"$command\" --list-devices 2>/dev/null)\" -- \"$cur\"))\n"
             "      compopt -o filenames 2>/dev/null\n"
             "      return ;;\n";
    case ValueCompletion::kNothing: break;
  }
  return "";
}

}  // namespace

std::string BashCompletion() {
  std::string skipped;  // options before the command whose value is a word of its own
  for (const OptionUse& use : Program().options) {
    const OptionSpec& option = *FindOption(use.name);
    // The extra step of i passes over the option's value, which could otherwise be taken for the
    // command when it happens to spell one.
    if (option.TakesValue()) skipped += "      " + Joined(Forms(option), "|") + ") ((i++)) ;;\n";
  }
  std::string values;
  std::vector<std::string> free;  // values of the user's own: nothing to offer
  // The cases go by the option alone, so its value completes the same way under every command.
  for (const OptionSpec& option : Options()) {
    if (!option.TakesValue()) continue;
    if (option.completion == ValueCompletion::kNothing) {
      for (const std::string& form : Forms(option)) free.push_back(form);
    } else {
      values += ValueCase(option);
    }
  }
  // Returning with no candidates keeps the script from going on to offer file names for such a
  // value. An empty list must add no case, since a pattern of nothing is a syntax error in bash.
  if (!free.empty()) values += "    " + Joined(free, "|") + ") return ;;\n";
  std::string commands;
  for (const CommandEntry& command : Commands())
    commands += std::string("    ") + command.name + ") options=\"" + OptionWords(command) + "\" ;;\n";
  // The order of the parts matters: the case on $prev returns before the one on $command, so a
  // value is never completed as a command or option. An empty $command means none was typed yet,
  // and commands and the program's own options are offered.
  return "# bash completion for kelvane, written from the program's table of options\n"
         "_kelvane() {\n"
         "  local cur prev command i\n"
         "  cur=${COMP_WORDS[COMP_CWORD]}\n"
         "  prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  command=\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in\n" +
         skipped + "      " + CommandNames("|") + "|" + kHelpCommand + ")" +
         " command=${COMP_WORDS[i]}; break ;;\n"
         "    esac\n"
         "  done\n"
         "  case $prev in\n" +
         values +
         "  esac\n"
         "  local options\n"
         "  case $command in\n"
         "    \"\") COMPREPLY=($(compgen -W \"" + CommandNames(" ") + " " + kHelpCommand + " " +
         OptionWords(Program()) + "\" -- \"$cur\")); return ;;\n"
         "    " + kHelpCommand + ") COMPREPLY=($(compgen -W \"" + CommandNames(" ") + "\" -- \"$cur\")); return ;;\n" +
         commands +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "    compopt -o filenames 2>/dev/null\n"
         "  fi\n"
         "}\n"
         "complete -F _kelvane kelvane\n";
}

}  // namespace kelvane::program
