// The table of options holds the command line together: each option a
// command lists is the one its parser takes, its --help shows, both shell
// completions offer for it and the man page describes, and no other.
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "install_texts.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A command line that parses, to which one option is added.
const std::map<std::string, std::string> kWhole = {{"render", "render a.wav -o x.mp4"},
                                                   {"snapshot", "snapshot a.wav --at 1 -o a.png"},
                                                   {"play", "play a.wav"},
                                                   {"demo", "demo"},
                                                   {"listen", "listen"}};

// The UsageError's message, or "" where the line parses (or fails for a
// reason that is not of usage: an output that cannot be made).
std::string Refusal(const std::string& line) {
  try {
    ParseCommandLine(Words(line), "", 1);
  } catch (const UsageError& error) {
    return error.what();
  } catch (const Error&) {
  }
  return "";
}

std::vector<std::string> Forms(const OptionSpec& option) {
  std::vector<std::string> forms{std::string("--") + option.name};
  if (option.letter != 0) forms.push_back(std::string("-") + option.letter);
  return forms;
}

// The text from a line that starts with `from` up to the next `to`.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  const auto begin = text.find("\n" + from);
  if (begin == std::string::npos) return "";
  const auto end = text.find(to, begin + 1 + from.size());
  return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

TEST(OptionTable, EveryRowIsWhole) {
  std::set<std::string> names, letters, used;
  for (const OptionSpec& option : Options()) {
    EXPECT_TRUE(names.insert(option.name).second) << "two options named " << option.name;
    if (option.letter != 0) {
      EXPECT_TRUE(letters.insert(std::string(1, option.letter)).second) << option.letter;
    }
    EXPECT_NE(*option.help, '\0') << option.name;
    EXPECT_NE(*option.man, '\0') << option.name;
    EXPECT_NE(*option.brief, '\0') << option.name;
    EXPECT_EQ(option.completion == ValueCompletion::kWords, !option.words.empty()) << option.name;
    if (*option.excludes != '\0') {
      ASSERT_NE(FindOption(option.excludes), nullptr) << option.name << " excludes " << option.excludes;
      EXPECT_EQ(std::string(FindOption(option.excludes)->excludes), option.name) << "both ways";
    }
  }
  std::vector<const CommandEntry*> commands{&Program()};
  for (const CommandEntry& command : Commands()) commands.push_back(&command);
  for (const CommandEntry* command : commands) {
    std::set<std::string> own;
    for (const OptionUse& use : command->options) {
      ASSERT_NE(FindOption(use.name), nullptr) << command->name << " lists " << use.name;
      EXPECT_TRUE(own.insert(use.name).second) << command->name << " lists " << use.name << " twice";
      used.insert(use.name);
    }
    EXPECT_FALSE(command->options.empty() || command->options.back().withNext) << command->name;
  }
  EXPECT_EQ(used, names) << "an option no command takes";
}

// Each command's parser takes exactly its own options, by every form.
TEST(OptionTable, TheParserTakesEachCommandsOptionsAndRefusesTheRest) {
  for (const CommandEntry& command : Commands()) {
    const std::string whole = kWhole.at(command.name);
    ASSERT_EQ(Refusal(whole), "") << whole;
    for (const OptionSpec& option : Options())
      for (const std::string& form : Forms(option)) {
        const std::string line = whole + " " + form + (option.TakesValue() ? " 1" : "");
        const std::string refusal = Refusal(line);
        if (TakesOption(command, option.name)) {
          for (const char* says : {"unknown option", "needs a value", "takes no value"})
            EXPECT_EQ(refusal.find(says), std::string::npos) << line << ": " << refusal;
        } else {
          EXPECT_EQ(refusal, "unknown option '" + form + "'") << line;
        }
      }
  }
}

// A form shown as a word of its own ("-q," or "--size WxH"), not inside
// another ("-qj4").
bool Shows(const std::string& text, const std::string& form) {
  for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    const char after = at + form.size() < text.size() ? text[at + form.size()] : '\n';
    const std::string edges = " \n\"";
    if (edges.find(before) != std::string::npos && (edges + ",").find(after) != std::string::npos) return true;
  }
  return false;
}

TEST(OptionTable, HelpAndBothCompletionsShowEachCommandsOptions) {
  const std::string bash = BashCompletion(), zsh = ZshCompletion();
  for (const CommandEntry& command : Commands()) {
    const std::string name = command.name;
    const std::string help = HelpText(name);
    // bash offers every form of the command's options on "-", and no other.
    const std::string offered = Section(bash, std::string("    ") + name + ") options=\"", "\"");
    ASSERT_FALSE(offered.empty()) << name;
    const auto words = Words(offered.substr(offered.find('"') + 1));
    std::set<std::string> expected;
    for (const OptionSpec& option : Options())
      for (const std::string& form : Forms(option))
        if (TakesOption(command, option.name)) expected.insert(form);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), expected) << name;
    // zsh describes each, and none for an option the command does not take.
    const std::string described = Section(zsh, std::string("    ") + name + ")\n", ";;");
    ASSERT_FALSE(described.empty()) << name;
    for (const OptionSpec& option : Options()) {
      const std::string shown = std::string(option.letter != 0 ? "," : "") + "--" + option.name +
                                (option.letter != 0 ? "}'[" : "[");
      EXPECT_EQ(described.find(shown) != std::string::npos, TakesOption(command, option.name)) << name << " " << shown;
      if (TakesOption(command, option.name)) {
        const std::vector<std::string> forms = Forms(option);
        EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [&](const std::string& form) { return Shows(help, form); }))
            << name << " --help does not show --" << option.name;
      }
    }
    EXPECT_EQ(*command.operand != '\0', described.find("'1:") != std::string::npos) << name;
  }
  // Before a command: the commands, the word for help and the program's own options.
  for (const char* word : {"play", "render", "snapshot", "demo", "listen", "help", "--module", "--help", "--version"})
    EXPECT_TRUE(Shows(Section(bash, "    \"\") ", "\n"), word)) << word;
  for (const char* shown : {"--module[", "--version[", "{-h,--help}'[", "help\\:\""})
    EXPECT_NE(Section(zsh, "_arguments -C", "*::arguments").find(shown), std::string::npos) << shown;
}

// Both completions run by their shells against a kelvane that lists
// devices whose names hold spaces and a colon, with a note to standard
// error: each offers the devices of the command in hand, a match a name,
// and nothing of the note. zsh's action is run with compadd standing in
// for the completion system.
TEST(OptionTable, BothCompletionsOfferTheDevicesOfTheCommandInHand) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder / "bin");
  testing::WriteText(folder / "bin/kelvane",
                     "#!/bin/sh\n"
                     "[ \"$2\" = --list-devices ] || exit 2\n"
                     "echo \"kelvane: a note on the devices\" >&2\n"
                     "case $1 in\n"
                     "  listen) printf 'Monitor of Null Output\\nBuilt-in Audio: Analog Stereo\\n' ;;\n"
                     "  play) printf 'Null Output\\n' ;;\n"
                     "esac\n");
  std::filesystem::permissions(folder / "bin/kelvane", std::filesystem::perms::owner_all);
  testing::WriteText(folder / "kelvane.bash", BashCompletion());
  const std::vector<std::string> path = {"PATH=" + folder / "bin" + ":/usr/bin:/bin"};
  const std::string zsh = ZshCompletion(), zshell = testing::Installed("zsh");
  // A match a line, in brackets, so that one holding a line break shows.
  const std::map<std::string, std::string> devices = {
      {"listen", "[Monitor of Null Output]\n[Built-in Audio: Analog Stereo]\n"}, {"play", "[Null Output]\n"}};
  for (const auto& [command, expected] : devices) {
    const testing::RunResult bash = testing::Run(
        "/bin/bash", {"-c", "source " + folder / "kelvane.bash" + "; COMP_WORDS=(kelvane " + command +
                                " --device ''); COMP_CWORD=3; _kelvane; printf '[%s]\\n' \"${COMPREPLY[@]}\""},
        path);
    EXPECT_EQ(bash.out, expected) << command << ": " << bash.err;
    if (zshell.empty()) continue;
    const std::string described = Section(zsh, "    " + command + ")\n", ";;");
    const auto option = described.find("--device["), begin = described.find(":{", option),
               end = described.find("}'", begin);
    ASSERT_TRUE(option != std::string::npos && begin != std::string::npos && end != std::string::npos) << described;
    const std::string action = described.substr(begin + 2, end - begin - 2);
    const testing::RunResult run = testing::Run(
        zshell,
        {"-f", "-c", "words=(" + command + " --device ''); compadd() { printf '[%s]\\n' \"${(@P)2}\"; }; " + action},
        path);
    EXPECT_EQ(run.out, expected) << command << ": " << action << ": " << run.err;
  }
  if (zshell.empty()) GTEST_SKIP() << "zsh is not installed: its completion was not run";
}

TEST(OptionTable, TheManPageListsEveryOptionWhereItsTemplateSays) {
  std::ifstream in(KELVANE_MAN_TEMPLATE);
  std::stringstream page;
  page << in.rdbuf();
  ASSERT_TRUE(in) << KELVANE_MAN_TEMPLATE;
  const std::string man = ManPage(page.str(), "9.9");
  EXPECT_EQ(man.find('@'), std::string::npos) << "a placeholder left unfilled";
  EXPECT_NE(man.find("\"kelvane 9.9\""), std::string::npos);
  const std::string options = Section(man, ".SH OPTIONS", ".SH ");
  for (const OptionSpec& option : Options()) {
    std::string roff;
    for (const char c : std::string(option.name)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(options.find("\\-\\-" + roff + (option.TakesValue() ? " \"" : "\n")), std::string::npos) << option.name;
    EXPECT_NE(options.find(option.man), std::string::npos) << option.name;
  }
}

}  // namespace
}  // namespace kelvane::program
