// A host buffer of exactly size bytes, followed by a guard region that the
// library must never touch. The guard holds canary bytes, checked by
// Intact(); in a sanitizer build it is also poisoned, so that a read past the
// buffer stops the test.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#  define RBTEST_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define RBTEST_ASAN 1
#  endif
#endif
#if defined(RBTEST_ASAN)
#  include <sanitizer/asan_interface.h>
#endif

namespace rbtest {

class Guarded {
public:
  static constexpr size_t kGuard = 64;
  static constexpr unsigned char kCanary = 0xA5;

  Guarded(size_t size, unsigned char fill) : m_size(size), m_bytes(size + kGuard, kCanary) {
    std::memset(m_bytes.data(), fill, size);
    Poison();
  }
  Guarded(const void* bytes, size_t size) : Guarded(size, 0) { std::memcpy(m_bytes.data(), bytes, size); }
  ~Guarded() { Unpoison(); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  unsigned char* Bytes() { return m_bytes.data(); }
  const unsigned char* Bytes() const { return m_bytes.data(); }
  char* Text() { return reinterpret_cast<char*>(m_bytes.data()); }
  void* Data() { return m_bytes.data(); }
  size_t Size() const { return m_size; }

  bool Intact() {
    Unpoison();
    bool intact = true;
    for (size_t i = 0; i < kGuard; ++i) intact = intact && m_bytes[m_size + i] == kCanary;
    Poison();
    return intact;
  }

private:
  void Poison() {
#if defined(RBTEST_ASAN)
    ASAN_POISON_MEMORY_REGION(m_bytes.data() + m_size, kGuard);
#endif
  }
  void Unpoison() {
#if defined(RBTEST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(m_bytes.data() + m_size, kGuard);
#endif
  }

  size_t m_size;
  std::vector<unsigned char> m_bytes;
};

}  // namespace rbtest
