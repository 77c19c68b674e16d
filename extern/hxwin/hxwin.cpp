// The Windows functions of hxwin.h for platforms that lack them.
#include "hxwin.h"

#if !defined(_WIN32)
#include <chrono>
#include <cstring>
#include <strings.h>
#include <thread>

BOOL DisableThreadLibraryCalls(HINSTANCE) noexcept { return 1; }

BOOL CloseHandle(HANDLE handle) noexcept {
  // The library never opens a system handle, so there is nothing to close.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr ? 1 : 0;
}

void Sleep(DWORD milliseconds) noexcept {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int lstrlenA(const char* text) noexcept {
  return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

int _strnicmp(const char* a, const char* b, size_t n) noexcept { return strncasecmp(a, b, n); }
#endif
