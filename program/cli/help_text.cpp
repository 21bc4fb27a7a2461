// The --help text of the program and of each command, from the table of
// options: each command's own words around its options' lines.
#include <string>

#include "cli/command_line.h"
#include "cli/option_table.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kDescriptionColumn = 23, kWidth = 79;

// "-o, --output OUT", "--start TIME", "-q, --quiet".
std::string Forms(const OptionSpec& option) {
  std::string forms = option.letter != 0 ? std::string("-") + option.letter + ", " : "";
  forms += std::string("--") + option.name;
  if (option.TakesValue()) forms += std::string(" ") + option.value;
  return forms;
}

// The shortest form: "-j N", "--fps RATE".
std::string ShortForm(const OptionSpec& option) {
  std::string form = option.letter != 0 ? std::string("-") + option.letter : std::string("--") + option.name;
  if (option.TakesValue()) form += std::string(" ") + option.value;
  return form;
}

// The option lines of names described by help: the names from the third
// column, the description from kDescriptionColumn, its own line breaks
// kept.
std::string OptionLines(const std::vector<std::string>& names, const std::string& help) {
  std::string text, line = "  ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i] + (i + 1 < names.size() ? "," : "");
    const bool first = line.size() == 2;
    if (!first && line.size() + 1 + name.size() > kWidth) {
      text += line + "\n";
      line = "  ";
    }
    line += (line.size() == 2 ? "" : " ") + name;
  }
  if (line.size() + 2 > kDescriptionColumn) {
    text += line + "\n";
    line.clear();
  }
  line.resize(kDescriptionColumn, ' ');
  std::size_t from = 0;
  while (true) {
    const auto end = help.find('\n', from);
    text += line + help.substr(from, end == std::string::npos ? std::string::npos : end - from) + "\n";
    if (end == std::string::npos) break;
    from = end + 1;
    line.assign(kDescriptionColumn, ' ');
  }
  return text;
}

std::string CommandHelp(const CommandEntry& command) {
  std::string text = command.intro;
  std::vector<std::string> together;
  for (const OptionUse& use : command.options) {
    const OptionSpec& option = *FindOption(use.name);
    if (use.heading != nullptr) text += std::string("\n") + use.heading + "\n";
    if (use.withNext || !together.empty()) together.push_back(ShortForm(option));
    if (use.withNext) continue;
    const std::string help = use.help != nullptr ? use.help : option.help;
    text += OptionLines(together.empty() ? std::vector<std::string>{Forms(option)} : together, help);
    together.clear();
  }
  return text + command.outro;
}

}  // namespace

std::string HelpText(const std::string& command) {
  const CommandEntry* entry = FindCommand(command);
  if (entry == nullptr) return Program().intro + Program().outro;
  return CommandHelp(*entry);
}

}  // namespace kelvane::program
