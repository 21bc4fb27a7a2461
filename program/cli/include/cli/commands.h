// The program's commands, each run from its checked request. They throw
// Error (one line for the user) or Interrupted.
#pragma once

#include "cli/command_line.h"

namespace kelvane::program {

void RunVersion(const VersionRequest& request);
void RunRender(const RenderRequest& request);
void RunSnapshot(const SnapshotRequest& request);
void RunDemo(const DemoRequest& request);
void RunPlay(const PlayRequest& request);
void RunListen(const ListenRequest& request);

}  // namespace kelvane::program
