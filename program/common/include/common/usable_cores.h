// How many processors this process may run on: the affinity mask it was
// started with (taskset, a container's cpuset), not the machine's count.
#pragma once

namespace kelvane::program {

// At least 1.
int UsableCores();

}  // namespace kelvane::program
