// The Windows functions of hxwin.h for platforms that lack them.
#include "hxwin.h"

#if !defined(_WIN32)
#include <chrono>
#include <cstring>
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

namespace {
// ASCII only, whatever locale the host has set, so that names compare the
// same on every machine.
int AsciiLower(char c) noexcept {
  const int byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}
}  // namespace

int _strnicmp(const char* a, const char* b, size_t n) noexcept {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (size_t i = 0; i < n; ++i) {
    const int difference = AsciiLower(a[i]) - AsciiLower(b[i]);
    if (difference != 0 || a[i] == '\0') return difference;
  }
  return 0;
}
#endif
