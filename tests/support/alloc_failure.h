// Makes one allocation of a given size fail, to reach the paths where the
// library runs out of memory. Linking this replaces the program's operator
// new; on Linux that also serves the shared libraries, on Windows only the
// program itself (and a static core linked into it).
#pragma once

#include <cstddef>

namespace rbtest {
// The next allocation of exactly `size` bytes throws std::bad_alloc.
void FailNextAllocationOf(std::size_t size);
// Whether the failure asked for has happened; disarms it either way.
bool AllocationFailed();
}  // namespace rbtest
