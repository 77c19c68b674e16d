// The few Windows functions the library calls. On Windows they are the real
// ones; elsewhere this layer gives them the same meaning. Internal to the
// library: nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <string.h>
#else
using BOOL = int;
using DWORD = uint32_t;
using HANDLE = void*;
using HINSTANCE = void*;
#  define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Thread notifications are never sent elsewhere; always succeeds.
BOOL DisableThreadLibraryCalls(HINSTANCE module) noexcept;
// Closes a handle this layer knows; FALSE for the invalid handle.
BOOL CloseHandle(HANDLE handle) noexcept;
void Sleep(DWORD milliseconds) noexcept;
// Length of a zero-terminated string, 0 for null.
int lstrlenA(const char* text) noexcept;
// Compares at most n characters, ASCII letter case ignored.
int _strnicmp(const char* a, const char* b, size_t n) noexcept;
#endif
