// The library's log formats. Exported functions log as "reelbin", instance
// operations and callback calls as "reelbinXMap"; every text ends with a blank.
// Kept with the store, the lowest part that logs, so that every part above
// takes them from here.
#pragma once

#include <reelbin/hxutil.h>

inline constexpr const char* kApiError = "ERROR(reelbin): %s\n";
inline constexpr const char* kApiWarning = "WARNING(reelbin): %s\n";
inline constexpr const char* kMapError = "ERROR(reelbinXMap): %s\n";
inline constexpr const char* kMapWarning = "WARNING(reelbinXMap): %s\n";

// Not noexcept: a log sink is host code, which may end its thread.
inline void LogApiError(const char* text) { ErrFmtOut(HX_LEVEL_ERROR, 0, 0, kApiError, text); }
inline void LogApiWarning(const char* text) { ErrFmtOut(HX_LEVEL_WARNING, 0, 0, kApiWarning, text); }
inline void LogMapError(const char* text) { ErrFmtOut(HX_LEVEL_ERROR, 0, 0, kMapError, text); }
inline void LogMapWarning(const char* text) { ErrFmtOut(HX_LEVEL_WARNING, 0, 0, kMapWarning, text); }
