// One parse function for each command: its request from the options given
// and its operands, every value checked.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "given_options.h"

namespace kelvane::program {

// What a request has where the user gives nothing: the module found by the
// time the command's options are read ("" for the one where the program
// is), and the workers.
struct RequestDefaults {
  std::string module;
  int jobs = 1;
};

// Each throws UsageError.
RenderRequest ParseRender(const GivenOptions& given, const RequestDefaults& defaults);
SnapshotRequest ParseSnapshot(const GivenOptions& given, const RequestDefaults& defaults);
PlayRequest ParsePlay(const GivenOptions& given, const RequestDefaults& defaults);
ListenRequest ParseListen(const GivenOptions& given, const RequestDefaults& defaults);
DemoRequest ParseDemo(const GivenOptions& given, const RequestDefaults& defaults);

}  // namespace kelvane::program
