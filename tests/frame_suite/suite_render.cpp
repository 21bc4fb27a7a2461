#include "suite_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "suite_cases.h"
#include "suite_dump.h"

namespace kelvane::frame_suite {
namespace {

// One render call into a buffer that holds kUntouched everywhere before it;
// the whole buffer goes into the dump, rows and the words beyond the width.
std::int32_t RenderInto(DumpWriter* dump, const std::string& name, const ModuleInfo& module,
                        const SuiteShape& shape, const HostFrame& hostFrame) {
  std::vector<std::uint32_t> buffer(shape.BufferWords(), kUntouched);
  const std::int32_t result =
      module.render(buffer.data() + shape.FirstPixel(), shape.width, shape.height, shape.pitch, &hostFrame);
  dump->Words(name, buffer.data(), static_cast<std::uint32_t>(std::abs(shape.pitch)),
              static_cast<std::uint32_t>(shape.height));
  return result;
}

}  // namespace

int RenderSuite(const ModuleInfo& module, const std::string& dumpPath) {
  DumpWriter dump(dumpPath);

  // The descriptor's words and name, and what the stubs answer however they
  // are called.
  std::vector<std::uint32_t> results = {module.reserved, module.flags};
  for (std::size_t i = 0; i <= std::strlen(module.name); ++i)
    results.push_back(static_cast<unsigned char>(module.name[i]));
  const std::vector<SuiteSignal> signals = SuiteSignals();
  const HostFrame& silence = signals.front().hostFrame;
  std::vector<std::uint32_t> scratch(64, kUntouched);
  for (ModuleStubFn stub : {module.stubA, module.stubB}) {
    results.push_back(static_cast<std::uint32_t>(stub()));
    results.push_back(static_cast<std::uint32_t>(stub(scratch.data(), 8, 8, 8, &silence)));
    results.push_back(static_cast<std::uint32_t>(stub(1.5, "text", -7)));
  }
  dump.Words("descriptor and stubs", results.data(), static_cast<std::uint32_t>(results.size()), 1);
  dump.Words("buffer passed to the stubs", scratch.data(), static_cast<std::uint32_t>(scratch.size()), 1);

  // A player is expected never to render before init; the module must cope.
  std::vector<std::uint32_t> renders;
  renders.push_back(static_cast<std::uint32_t>(
      RenderInto(&dump, "before init: 320x240/320 chirp", module, {320, 240, 320}, signals.back().hostFrame)));

  module.init();
  for (const SuiteShape& shape : SuiteShapes())
    for (const SuiteSignal& signal : signals)
      if (RendersSignal(shape, signal))
        renders.push_back(static_cast<std::uint32_t>(
            RenderInto(&dump, shape.Name() + " " + signal.name, module, shape, signal.hostFrame)));
  dump.Words("render results", renders.data(), static_cast<std::uint32_t>(renders.size()), 1);

  if (!dump.Close()) {
    std::fprintf(stderr, "frame_suite: cannot write %s\n", dumpPath.c_str());
    return 1;
  }
  std::printf("frame_suite: %zu frames from \"%s\" into %s\n", renders.size(), module.name,
              dumpPath.c_str());
  return 0;
}

}  // namespace kelvane::frame_suite
