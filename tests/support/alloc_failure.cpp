#include "support/alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The size of the next allocation to refuse; 0 for none.
std::atomic<std::size_t> g_failSize{0};
}  // namespace

namespace rbtest {
void FailNextAllocationOf(std::size_t size) { g_failSize = size; }
bool AllocationFailed() { return g_failSize.exchange(0) == 0; }
}  // namespace rbtest

// ThreadSanitizer's run time defines operator new itself, and in a program
// the two cannot both stand: its build goes without the failures (the tests
// that need them are left out of its runs).
#if !defined(RBTEST_NO_ALLOCATION_FAILURE)

// GCC takes the free of a block that this operator new got from malloc for a
// mismatch once both are inlined into one caller.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  std::size_t expected = size;
  if (size != 0 && g_failSize.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // !RBTEST_NO_ALLOCATION_FAILURE
