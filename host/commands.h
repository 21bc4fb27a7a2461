// The program's commands, each run from its checked request. They throw
// Error (one line for the user) or Interrupted.
#pragma once

#include <memory>
#include <string>

#include "host/command_line.h"
#include "host/module_library.h"

namespace kelvane::host {

// Loads the module at path and runs its init, once; throws Error.
std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path);

// Times for messages: "1:02.5".
std::string FormatTime(std::int64_t samples);

void RunRender(const RenderRequest& request);
void RunSnapshot(const SnapshotRequest& request);
void RunDemo(const DemoRequest& request);
void RunPlay(const PlayRequest& request);
void RunListen(const ListenRequest& request);

}  // namespace kelvane::host
