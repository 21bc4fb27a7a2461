// The installed files written from the table of options (cli/option_table.h)
// when the program is built: the man page's list of options and the bash
// and zsh completions, so that none of them can leave out or misname an
// option the program takes.
#pragma once

#include <string>

namespace kelvane::program {

// The man page's OPTIONS list, in roff: one .TP paragraph per option.
std::string ManOptions();
// The man page from its template: @KELVANE_OPTIONS@ and @KELVANE_VERSION@
// filled in.
std::string ManPage(const std::string& page, const std::string& version);

// The bash completion script, for bash-completion's folder.
std::string BashCompletion();
// The zsh completion function, for a folder of $fpath.
std::string ZshCompletion();

}  // namespace kelvane::program
