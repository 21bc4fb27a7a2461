#include "narrow_paths.h"

#include <atomic>

#include "line_walk.h"

namespace kelvane::line_walk {
namespace {

std::atomic<bool> narrowForced{false};

}  // namespace

void ForceNarrowPaths(bool narrow) { narrowForced.store(narrow, std::memory_order_relaxed); }

bool WideLanes() {
#if KELVANE_LINE_WALK_AVX2
  // The processor is asked once; every line after reads the answer.
  static const bool processorHasThem = HasWideLanes();
  return processorHasThem && !narrowForced.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace kelvane::line_walk
