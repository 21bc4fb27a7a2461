// The module as a player uses it: QueryModule, then init, then render with
// any size and pitch and any audio, onto a buffer between inaccessible pages,
// then the two stubs. The words that are no pixels must keep their values;
// a render that says it drew must return 1.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "harness/call_limit.h"
#include "harness/checks.h"
#include "harness/fuzz_input.h"
#include "module/module.h"
#include "support/paged_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::fuzz;
  FuzzInput in(data, size);

  const ModuleInfo* info = QueryModule();
  Check(info != nullptr && info == QueryModule(), "QueryModule");
  Check(info->reserved == 0 && info->flags == 3 && std::strcmp(info->name, "Kelvane 2.0Re tamo.v") == 0,
        "descriptor fields");
  // A player calls init once after loading; its thousand powers would
  // otherwise cost more than most renders, so later inputs repeat it rarely.
  static bool initialised = false;
  if (!initialised || in.Choice(64) == 0) {
    CallLimit limit("init", 0);
    info->init();
    initialised = true;
  }

  // Each column of a render runs both resonators over the frame, so most
  // buffers are small and the large ones rare.
  const bool large = in.Choice(16) == 0;
  std::int32_t width = large ? in.Side() : in.Byte() % 66 - 1;
  std::int32_t height = large ? in.Side() : in.Byte() % 66 - 1;
  // Without pixels, the other side may be anything.
  if ((width <= 0 || height <= 0) && in.Flag()) (width <= 0 ? height : width) = in.Int();
  std::int32_t pitch;
  if (width <= 0 || height <= 0) {
    pitch = in.Int();
  } else {
    // Mostly rows apart by the width or more; sometimes closer (overlapping
    // rows, which a player may hand over as well).
    pitch = width + static_cast<std::int32_t>(in.Choice(9));
    if (in.Choice(8) == 0) pitch = static_cast<std::int32_t>(in.Choice(static_cast<std::uint32_t>(width) + 1));
    if (in.Flag()) pitch = -pitch;
  }
  testing::PagedSurface surface(width, height, pitch, in.Flag());
  // The module clears what it draws on; small buffers start dirty.
  const std::uint32_t background = in.Word();
  if (width > 0 && height > 0 && std::int64_t{width} * height <= 65536) surface.Fill(background);

  // Audio: a repeated pattern, runs of extremes, or the input's bytes.
  HostFrame frame{};
  frame.hostWord = in.Word();
  const std::uint32_t kind = in.Choice(4);
  const std::int8_t level = static_cast<std::int8_t>(in.Byte());
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i) {
      std::int8_t s;
      if (kind == 0) s = level;
      else if (kind == 1) s = (i / (1 + level % 16 + 16)) % 2 ? -128 : 127;
      else s = static_cast<std::int8_t>(in.Byte());
      frame.samples[c][i] = s;
    }

  const Surface* s = surface.get();
  // A second render of the same buffer now and then, as a player makes.
  const int renders = in.Choice(8) == 0 ? 2 : 1;
  for (int r = 0; r < renders; ++r) {
    std::int32_t result;
    {
      CallLimit limit("render", PixelsOf(width, height));
      result = info->render(s->pixels, s->width, s->height, s->pitch, &frame);
    }
    Check(result == 1, "render did not return 1");
    Check(surface.PaddingIntact(), "a word off the surface was written");
  }
  Check(info->stubA(in.Int(), in.Real(), nullptr) == 1, "stubA");
  Check(info->stubB() == 1, "stubB");
  return 0;
}
