// Makes one allocation of a given size fail, to reach the paths where the
// library runs out of memory. The test executable replaces operator new.
#pragma once

#include <cstddef>

namespace rbtest {
// The next allocation of exactly `size` bytes throws std::bad_alloc.
void FailNextAllocationOf(std::size_t size);
}  // namespace rbtest
