// The program's own temporary files and folders: their names (a fixed
// prefix, the pid of the run that made them and a random part) and the lock
// by which a live run owns each of them. A pid tells nothing across PID
// namespaces or machines sharing a folder, so a temporary is another run's
// for as long as that run holds its lock, and stale once the lock can be
// taken; a later run then removes it, putting back first any frames a run
// killed while replacing them had set aside.
#pragma once

#include <string>

namespace kelvane::program {

// ".kelvane-<pid>-" for this process.
std::string TemporaryPrefix();

// Whether name (without folder) is one this program gives its temporary
// files ("<prefix>XXXXXX.part") or folders ("<prefix>XXXXXX"); *pid gets
// the pid in it.
bool IsTemporaryName(const std::string& name, long* pid);

// How a temporary folder holds its lock: in this file inside it.
inline constexpr const char kFolderLockName[] = ".lock";
// Inside a temporary folder of frames: the frames set aside while new ones
// take their names, and the same once all new ones have (what -y removes).
inline constexpr const char kSetAsideName[] = "earlier";
inline constexpr const char kReplacedName[] = "replaced";

enum class Lock { kTaken, kHeldElsewhere, kUnsupported };
// Takes the lock of a temporary on fd (open for writing): an open file
// description lock, which other PID namespaces and NFS honour and which
// lasts while fd stays open, whatever else opens or closes the file.
Lock LockTemporary(int fd);

// Removes from folder the temporary files and folders of ours (this user's,
// named as IsTemporaryName knows) whose lock can be taken: what a crash or a
// kill left behind. Frames that a killed run had set aside go back under
// their own names, once the new frames it had placed are taken away; where
// another file has taken a name since, they are kept in a visible folder
// beside them, and one line says where. Anything else, and every temporary
// of a run still going, is left alone.
void RemoveStaleTemporaries(const std::string& folder);

// Puts the frames set aside in `aside` back into folder under their own
// names. Those whose names are taken are kept: `aside` becomes a visible
// folder in folder ("kelvane-earlier-N"), and one line on the user's
// messages says where. Returns how many were kept.
std::size_t PutBackSetAside(const std::string& aside, const std::string& folder);

}  // namespace kelvane::program
