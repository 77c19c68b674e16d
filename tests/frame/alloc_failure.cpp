/*
 * Replaces the program's operator new so that one request of a chosen size throws std::bad_alloc.
 * The size waits in an atomic that the matching request resets to 0; other requests go to malloc,
 * and the deletes to free.
 */
#include "alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_failSize{0};
}  // namespace

namespace rbtest {
void FailNextAllocationOf(std::size_t size) { g_failSize = size; }
}  // namespace rbtest

void* operator new(std::size_t size) {
  std::size_t expected = size;
  // Zero-byte requests skip the exchange, since they would match the unarmed value 0.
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
