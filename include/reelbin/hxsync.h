// House sync layer: the millisecond clock that change stamps are taken on.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#  if defined(HXSYNC_BUILD)
#    define HXSYNC_API __declspec(dllexport)
#  else
#    define HXSYNC_API __declspec(dllimport)
#  endif
#else
#  define HXSYNC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Monotonic milliseconds, 32 bits, wrapping; the origin is unspecified.
HXSYNC_API uint32_t vsyncGetCurMs(void);

// Replaces the clock, so that tests and hosts can drive time; a null clock
// restores the real one.
typedef uint32_t (*VSYNCCLOCK)(void);
HXSYNC_API void vsyncSetClock(VSYNCCLOCK clock);

#ifdef __cplusplus
}
#endif
