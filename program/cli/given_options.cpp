/*
 * Walks the words after the command once, left to right, sorting them into option values and
 * operands. Words with a single dash go to a helper that shares the result being filled and hands
 * back the last index it used, so a value taken from the next word is not read again as an
 * operand. Options and operands may be mixed until "--". Values stay text here, and a repeated
 * option overwrites its earlier value.
 */
#include "given_options.h"

#include <optional>

#include "cli/usage_error.h"

namespace kelvane::program {
namespace {

// Short options bundle as GNU's do: "-qj2" is -q -j 2, "-ox.mp4" is -o x.mp4.
// Returns the index of the last argument used.
std::size_t ShortOptions(const CommandEntry& command, const std::vector<std::string>& args, std::size_t i,
                         GivenOptions* parsed) {
  const std::string& token = args[i];
  for (std::size_t k = 1; k < token.size(); ++k) {
    const std::string flag = std::string("-") + token[k];
    const OptionSpec* found = FindLetter(token[k]);
    const std::string shown = token.size() == 2 ? "'" + token + "'" : "'" + flag + "' in '" + token + "'";
    if (found == nullptr || !TakesOption(command, found->name))
      throw UsageError(command.name, "unknown option " + shown);
    const std::string name = found->name;
    if (!found->TakesValue()) {
      parsed->values[name] = "";
      continue;
    }
    // The rest of the word is the value, even if it spells other flags: in "-qj2", j is at k = 2
    // and takes "2".
    if (k + 1 < token.size()) {
      parsed->values[name] = token.substr(k + 1);
    } else {
      if (i + 1 >= args.size()) throw UsageError(command.name, "option " + shown + " needs a value");
      parsed->values[name] = args[++i];
    }
    break;
  }
  return i;
}

}  // namespace

GivenOptions SplitOptions(const CommandEntry& command, const std::vector<std::string>& args, std::size_t from) {
  GivenOptions parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& token = args[i];
    if (token == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" and an empty word count as operands.
    if (token.size() < 2 || token[0] != '-') {
      parsed.operands.push_back(token);
      continue;
    }
    if (token.rfind("--", 0) != 0) {
      i = ShortOptions(command, args, i, &parsed);
      continue;
    }
    const auto equals = token.find('=');
    // For "--fps=30" equals is 5, so three characters from index 2 give "fps".
    const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Kept optional so that "--output=" gives an empty value, while "--output" takes the next
    // word.
    std::optional<std::string> value;
    if (equals != std::string::npos) value = token.substr(equals + 1);
    if (!TakesOption(command, name)) throw UsageError(command.name, "unknown option '" + token + "'");
    const bool takesValue = FindOption(name)->TakesValue();
    if (takesValue && !value) {
      if (i + 1 >= args.size()) throw UsageError(command.name, "option '" + token + "' needs a value");
      // The next word is taken whatever it starts with, so "--gain -3.5" works.
      value = args[++i];
    } else if (!takesValue && value) {
      throw UsageError(command.name, "option '--" + name + "' takes no value");
    }
    parsed.values[name] = value.value_or("");
  }
  return parsed;
}

}  // namespace kelvane::program
