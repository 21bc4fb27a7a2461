// frame_suite for WebAssembly: a WebAssembly page links the module into its
// own instance, so this host takes the descriptor from the QueryModule it is
// linked with and, like the loader's hosts, calls nothing else of it.
//
//   node frame_suite.js DUMP
#include <cstdio>

#include "module/module.h"
#include "suite_render.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: frame_suite DUMP\n", stderr);
    return 2;
  }
  return kelvane::frame_suite::RenderSuite(*QueryModule(), argv[1]);
}
