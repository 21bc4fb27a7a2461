// The program's commands, each run from its checked request. They throw
// Error (one line for the user) or Interrupted.
#pragma once

#include <memory>
#include <string>

#include "cli/command_line.h"
#include "loader/module_library.h"

namespace kelvane::program {

// Loads the module at path and runs its init, once; throws Error.
std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path);

// Times for messages: "1:02.5".
std::string FormatTime(std::int64_t samples);

void RunRender(const RenderRequest& request);
void RunSnapshot(const SnapshotRequest& request);
void RunDemo(const DemoRequest& request);
void RunPlay(const PlayRequest& request);

}  // namespace kelvane::program
