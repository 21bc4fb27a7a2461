/*
 * Renders the table of options as roff paragraphs and fills a man page template with them and the
 * version. Tag escapes names and values, while each option's man text is copied unchanged and so
 * must already be roff.
 */
#include <string>

#include "cli/option_table.h"
#include "install_texts.h"

namespace kelvane::program {
namespace {

// Hyphens in roff are written \- to stay hyphens.
std::string Roff(const std::string& text) {
  std::string escaped;
  for (const char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
  return escaped;
}

// The paragraph's tag: the forms in bold, a value's name in italics (in
// roman where it lists the values themselves).
std::string Tag(const OptionSpec& option) {
  const std::string name = "\\-\\-" + Roff(option.name), value = Roff(option.value);
  const std::string letter = option.letter != 0 ? std::string("\\-") + option.letter : "";
  if (!option.TakesValue()) return letter.empty() ? ".B " + name : ".BR " + letter + " \", \" " + name;
  const std::string macro = option.literalValue ? ".BR " : ".BI ";
  if (letter.empty()) return macro + name + " \" " + value + "\"";
  if (option.literalValue) return macro + letter + " \" " + value + ", \" " + name + " \" " + value + "\"";
  // The macro alternates bold and italics by argument, and the comma shares the long form's bold
  // one, so \fR sets it in roman and \fP returns to bold.
  return macro + letter + " \" " + value + "\" \"\\fR, \\fP" + name + " \" " + value;
}

void Replace(std::string* text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement containing the mark cannot loop
  // forever.
  for (auto at = text->find(what); at != std::string::npos; at = text->find(what, at + with.size()))
    text->replace(at, what.size(), with);
}

}  // namespace

std::string ManOptions() {
  std::string text;
  for (const OptionSpec& option : Options()) text += ".TP\n" + Tag(option) + "\n" + option.man + "\n";
  return text;
}

std::string ManPage(const std::string& page, const std::string& version) {
  std::string text = page;
  // The mark is taken with its newline because the list ends in one.
  Replace(&text, "@KELVANE_OPTIONS@\n", ManOptions());
  Replace(&text, "@KELVANE_VERSION@", version);
  return text;
}

}  // namespace kelvane::program
