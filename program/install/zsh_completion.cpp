/*
 * Builds the zsh completion script as one string from the table of options. Each option a command
 * takes becomes one _arguments specification, and those are gathered into a case branch per
 * command. The program's own options and a menu of command names form the final _arguments call,
 * which hands everything after the command to those branches.
 */
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "install_texts.h"

namespace kelvane::program {
namespace {

std::vector<std::string> Forms(const OptionSpec& option) {
  std::vector<std::string> forms;
  // A letter of 0 means the option has only its long form.
  if (option.letter != 0) forms.push_back(std::string("-") + option.letter);
  forms.push_back(std::string("--") + option.name);
  return forms;
}

std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

std::string Action(ValueCompletion completion, const std::string& words) {
  switch (completion) {
    case ValueCompletion::kWords: return "(" + words + ")";
    case ValueCompletion::kFiles: return "_files";
    case ValueCompletion::kPictures: return "_files -g \"*.png\"";
    case ValueCompletion::kModuleFiles: return "_files -g \"*.svp\"";
    case ValueCompletion::kDevices:
      // One device a line, as the command in hand lists them, each a match
      // of its own whatever spaces it holds.
      return "{local -a devices; devices=(${(f)\"$(kelvane $words[1] --list-devices 2>/dev/null)\"}); "
             "compadd -a devices}";
    case ValueCompletion::kNothing: break;
  }
  return "";
}

// _arguments' description of an option as a command takes it, in words of the
// shell: '(-o --output)'{-o,--output}'[where to write]:output:_files', its
// forms excluding each other and the option it cannot go with.
std::string OptionWords(const OptionUse& use) {
  // The result is dereferenced unchecked, so each use must name an option that is in the table.
  const OptionSpec& option = *FindOption(use.name);
  const std::vector<std::string> forms = Forms(option);
  // An option with a single form has no second spelling to rule out, so its list starts empty.
  std::vector<std::string> excluded = forms.size() > 1 ? forms : std::vector<std::string>{};
  if (*option.excludes != '\0')
    for (const std::string& form : Forms(*FindOption(option.excludes))) excluded.push_back(form);
  std::string rest = std::string("[") + (use.brief != nullptr ? use.brief : option.brief) + "]";
  if (option.TakesValue()) {
    // The command's own topic wins, then the option's, then the option's name, so the topic shown
    // is not left blank by an empty table entry.
    const char* topic = use.topic != nullptr ? use.topic : *option.topic != '\0' ? option.topic : option.name;
    rest += std::string(":") + topic + ":" + Action(use.completion.value_or(option.completion), option.words);
  }
  std::string words = "'";
  if (!excluded.empty()) words.append("(").append(Joined(excluded, " ")).append(")");
  // The quotes close around the braces because zsh expands braces only outside quotes: two forms
  // become two specifications sharing the same exclusions and description.
  if (forms.size() == 1)
    words.append(forms[0]);
  else
    words.append("'{").append(Joined(forms, ",")).append("}'");
  return words.append(rest).append("'");
}

std::string OptionList(const CommandEntry& command, const std::string& indent) {
  std::string text;
  for (const OptionUse& use : command.options) text += " \\\n" + indent + OptionWords(use);
  return text;
}

}  // namespace

std::string ZshCompletion() {
  std::string cases, menu;
  for (const CommandEntry& command : Commands()) {
    cases += std::string("    ") + command.name + ")\n      _arguments" + OptionList(command, "        ");
    if (*command.operand != '\0') cases += std::string(" \\\n        '1:") + command.operand + "'";
    cases += " ;;\n";
    // The colon is escaped because _arguments splits its specification at plain colons; here it
    // parts a command from its description.
    menu += std::string(command.name) + "\\:\"" + command.about + "\" ";
  }
  std::vector<std::string> names;
  // The help command is not in this list, so it does not offer itself as its own argument.
  for (const CommandEntry& command : Commands()) names.push_back(command.name);
  menu += std::string(kHelpCommand) + "\\:\"" + kHelpCommandAbout + "\"";
  // The double colon in '*::arguments' cuts $words down to the remaining arguments, which is why
  // $words[1] is the command's name in the case and in the device listing.
  return "#compdef kelvane\n"
         "# zsh completion for kelvane, written from the program's table of options\n"
         "\n"
         "_kelvane_command() {\n"
         "  case $words[1] in\n" +
         cases + "    " + kHelpCommand + ")\n      _values command " + Joined(names, " ") + " ;;\n" +
         "  esac\n"
         "}\n"
         "\n"
         "_arguments -C" +
         OptionList(Program(), "  ") + " \\\n  '1:command:((" + menu + "))' \\\n  '*::arguments:_kelvane_command'\n";
}

}  // namespace kelvane::program
