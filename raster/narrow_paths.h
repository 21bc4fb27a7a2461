// The toolkit's run-time choice of lanes, and a switch that holds it to the
// narrow ones (SSE2, or plain code), so that tests on a processor with wider
// lanes also draw with the forms that processors without them take.
// Internal to the toolkit; not installed.
#pragma once

namespace kelvane::line_walk {

// From the next line drawn on, until switched back: true answers "no AVX2"
// to the run-time check, false lets it ask the processor again.
void ForceNarrowPaths(bool narrow);

// Whether the walks take the AVX2 lanes: the processor has them and the
// narrow ones are not forced.
bool WideLanes();

}  // namespace kelvane::line_walk
