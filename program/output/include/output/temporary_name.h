// The names of the program's own temporary files and folders: a fixed
// prefix, the pid of the run that made them and a random part, so that a
// later run can tell its own leftovers from anything else and remove them
// once the run that made them has gone.
#pragma once

#include <string>

namespace kelvane::program {

// ".kelvane-<pid>-" for this process.
std::string TemporaryPrefix();

// Whether name (without folder) is one this program gives its temporary
// files ("<prefix>XXXXXX.part") or folders ("<prefix>XXXXXX"); *pid gets
// the pid in it.
bool IsTemporaryName(const std::string& name, long* pid);

// Removes from folder the temporary files and folders of ours (this user's,
// named as IsTemporaryName knows) whose run is no longer alive: what a crash or a
// kill left behind. Anything else, and any run still going, is left alone.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace kelvane::program
