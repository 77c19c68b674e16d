// House sync layer: the millisecond clock that change stamps are taken on.
// The value is a 32-bit count that wraps; callers compare two readings by
// their difference, never by the origin, which is unspecified.
#include <reelbin/hxsync.h>

#include <atomic>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <chrono>
#endif

namespace {

uint32_t RealClock() {
#if defined(_WIN32)
  // The performance counter, not the tick count: that one moves in steps of
  // up to 16 ms, and under Wine it can stall while the machine is busy.
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  return static_cast<uint32_t>(ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond);
#else
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
#endif
}

// Null means the real clock. Swapped atomically, so a test or host may drive
// time while other threads read it.
std::atomic<VSYNCCLOCK> g_clock{nullptr};

}  // namespace

extern "C" {

HXSYNC_API uint32_t vsyncGetCurMs(void) {
  const VSYNCCLOCK clock = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : RealClock();
}

HXSYNC_API void vsyncSetClock(VSYNCCLOCK clock) { g_clock.store(clock, std::memory_order_release); }

}  // extern "C"
