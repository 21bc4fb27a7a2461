// frame_suite: renders the fixed suite of frames through a module loaded as
// a player loads it, and writes every buffer to a dump.
//
//   frame_suite MODULE DUMP
//
// The same source is built for Linux (dlopen) and for 32-bit Windows
// (LoadLibrary), so that the two builds of the module can be compared frame
// for frame. Everything it calls it reaches through the descriptor.
#include <cstdio>

#include "loader/module_library.h"
#include "suite_render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: frame_suite MODULE DUMP\n", stderr);
    return 2;
  }
  kelvane::ModuleLibrary library(argv[1]);
  if (!library.ok()) {
    std::fprintf(stderr, "frame_suite: %s\n", library.error().c_str());
    return 1;
  }
  return kelvane::frame_suite::RenderSuite(library.info(), argv[2]);
}
