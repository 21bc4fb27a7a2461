// kelvane: plays music with the Kelvane visualisation, renders it to video
// or pictures, and shows a built-in demo. It loads the module as a player
// does and reaches it only through the module's descriptor.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/escaped.h"
#include "common/fault_guard.h"
#include "common/interrupt.h"
#include "common/usable_cores.h"

namespace {

using namespace kelvane;
using namespace kelvane::program;

int Run(const Request& request) {
  if (const auto* help = std::get_if<HelpRequest>(&request)) {
    std::fputs(HelpText(help->command).c_str(), stdout);
    return 0;
  }
  if (const auto* version = std::get_if<VersionRequest>(&request)) RunVersion(*version);
  if (const auto* render = std::get_if<RenderRequest>(&request)) RunRender(*render);
  if (const auto* snapshot = std::get_if<SnapshotRequest>(&request)) RunSnapshot(*snapshot);
  if (const auto* demo = std::get_if<DemoRequest>(&request)) RunDemo(*demo);
  if (const auto* play = std::get_if<PlayRequest>(&request)) RunPlay(*play);
  if (const auto* listen = std::get_if<ListenRequest>(&request)) RunListen(*listen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandlers();
  QuietLibraries();
  InstallFaultHandlers(fileno(UserMessages()));
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(ParseCommandLine(args, "", UsableCores()));
  } catch (const UsageError& error) {
    const std::string command = error.command().empty() ? "kelvane" : "kelvane " + error.command();
    std::fprintf(UserMessages(), "%s: %s (see '%s --help')\n", command.c_str(), Escaped(error.what()).c_str(),
                 command.c_str());
    return 2;
  } catch (const Interrupted&) {
    // Whatever was unfinished has been removed on the way here.
    ExitBySignal(PendingInterrupt() != 0 ? PendingInterrupt() : SIGINT);
  } catch (const ReaderGone&) {
    ExitBySignal(SIGPIPE);
  } catch (const Error& error) {
    std::fprintf(UserMessages(), "kelvane: %s\n", Escaped(error.what()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(UserMessages(), "kelvane: out of memory\n");
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(UserMessages(), "kelvane: %s\n", Escaped(error.what()).c_str());
    return 1;
  }
}
