// A host's command packet for the rbnSetMode suites: exactly dwSize bytes,
// followed by a guard region that the library must never touch (checked by
// GuardIntact()).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <reelbin/reelbin.h>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#endif

#include "support/guarded.h"

namespace rbtest {

class Packet {
public:
  static constexpr unsigned char kHostByte = 0x5A;

  // A packet of size bytes with the tag and the size set, the host's own
  // bytes filled with kHostByte and everything else zero.
  explicit Packet(uint32_t size, uint32_t cls = 0, uint32_t code = 0) : m_size(size), m_buffer(size, 0) {
    if (size >= 32) {
      std::memset(m_buffer.Bytes(), kHostByte, 24);
      Set(offsetof(MODECMD, dwTag), MODECMD_TAG);
      Set(offsetof(MODECMD, dwSize), size);
    }
    if (size >= 60) {
      std::memset(m_buffer.Bytes() + 32, kHostByte, 4);
      std::memset(m_buffer.Bytes() + 56, kHostByte, 4);
    }
    if (size >= 40) Set(offsetof(MODECMD, dwClass), cls);
    if (size >= 64) Set(offsetof(MODECMD, dwCode), code);
  }
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  MODECMD* Cmd() { return reinterpret_cast<MODECMD*>(m_buffer.Bytes()); }
  uint32_t Size() const { return m_size; }

  uint32_t Get(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, m_buffer.Bytes() + offset, sizeof value);
    return value;
  }
  void Set(size_t offset, uint32_t value) { std::memcpy(m_buffer.Bytes() + offset, &value, sizeof value); }

  uint32_t Flags() const { return Get(offsetof(MODECMD, dwFlags)); }
  uint32_t Code() const { return Get(offsetof(MODECMD, dwCode)); }
  int32_t Result() const { return static_cast<int32_t>(Get(offsetof(MODECMD, lResult))); }
  uint32_t In() const { return Get(offsetof(MODECMD, dwIn)); }
  uint32_t Out() const { return Get(offsetof(MODECMD, dwOut)); }
  uint32_t SrcIn() const { return Get(offsetof(MODECMD, dwSrcIn)); }

  Packet& Class(uint32_t value) { return SetField(offsetof(MODECMD, dwClass), value); }
  Packet& Flags(uint32_t value) { return SetField(offsetof(MODECMD, dwFlags), value); }
  Packet& Code(uint32_t value) { return SetField(offsetof(MODECMD, dwCode), value); }
  Packet& Result(int32_t value) { return SetField(offsetof(MODECMD, lResult), static_cast<uint32_t>(value)); }
  Packet& In(uint32_t value) { return SetField(offsetof(MODECMD, dwIn), value); }
  Packet& Out(uint32_t value) { return SetField(offsetof(MODECMD, dwOut), value); }
  Packet& User(uint32_t first, uint32_t second) {
    Set(offsetof(MODECMD, dwUser1), first);
    return SetField(offsetof(MODECMD, dwUser2), second);
  }

  // szClip: the given bytes (at most nine), the rest zero.
  Packet& Clip(const char* name) {
    unsigned char* clip = m_buffer.Bytes() + offsetof(MODECMD, szClip);
    std::memset(clip, 0, 9);
    std::memcpy(clip, name, std::min<size_t>(std::strlen(name), 9));
    return *this;
  }
  // szFile: the text, cut to the room the packet has, the rest zero.
  Packet& File(const std::string& text) {
    unsigned char* file = m_buffer.Bytes() + offsetof(MODECMD, szFile);
    std::memset(file, 0, FileRoom());
    std::memcpy(file, text.data(), std::min(text.size(), FileRoom()));
    return *this;
  }

  // szClip up to its zero, at most nine bytes.
  std::string ClipText() const {
    const char* clip = reinterpret_cast<const char*>(m_buffer.Bytes() + offsetof(MODECMD, szClip));
    return std::string(clip, strnlen(clip, 9));
  }
  // szFile up to its zero or the packet's end.
  std::string FileText() const {
    const char* file = reinterpret_cast<const char*>(m_buffer.Bytes() + offsetof(MODECMD, szFile));
    return std::string(file, strnlen(file, FileRoom()));
  }
  // Whether szFile holds a zero byte inside the packet.
  bool FileTerminated() const { return FileText().size() < FileRoom(); }
  size_t FileRoom() const { return m_size > 85 ? m_size - 85 : 0; }

  // The packet's own bytes, for comparing before and after a call.
  std::vector<unsigned char> Bytes() const { return {m_buffer.Bytes(), m_buffer.Bytes() + m_size}; }

  // The fields whose bytes differ from before, in packet order.
  std::vector<std::string> ChangedSince(const std::vector<unsigned char>& before) const {
    struct Field {
      size_t offset;
      size_t width;
      const char* name;
    };
    static const Field kFields[] = {
        {0, 24, "host0"},    {24, 4, "dwTag"},   {28, 4, "dwSize"},   {32, 4, "host32"}, {36, 4, "dwClass"},
        {40, 4, "dwFlags"},  {44, 4, "dwSrcIn"}, {48, 4, "dwUser1"},  {52, 4, "dwUser2"}, {56, 4, "host56"},
        {60, 4, "dwCode"},   {64, 4, "lResult"}, {68, 4, "dwIn"},     {72, 4, "dwOut"},   {76, 9, "szClip"},
    };
    std::vector<std::string> changed;
    for (const Field& f : kFields) {
      if (f.offset + f.width > m_size) break;
      if (std::memcmp(before.data() + f.offset, m_buffer.Bytes() + f.offset, f.width) != 0) changed.push_back(f.name);
    }
    if (m_size > 85 && std::memcmp(before.data() + 85, m_buffer.Bytes() + 85, m_size - 85) != 0) changed.push_back("szFile");
    return changed;
  }

  bool GuardIntact() { return m_buffer.Intact(); }

private:
  Packet& SetField(size_t offset, uint32_t value) {
    Set(offset, value);
    return *this;
  }
  uint32_t m_size;
  Guarded m_buffer;
};

#if defined(_WIN32)
struct LockProbe {
  void* handle;
  HANDLE done;
};
inline DWORD WINAPI RunLockProbe(void* arg) {
  auto* probe = static_cast<LockProbe*>(arg);
  rbnTranslate(probe->handle, 0, 0);
  SetEvent(probe->done);
  return 0;
}
#endif

// Whether another thread can take the clip space's lock now: a command that
// kept the lock would make it wait for ever.
inline bool LockIsFree(void* handle) {
#if defined(_WIN32)
  // MinGW's std::thread (winpthreads) can crash or lose a detached thread
  // that starts while the program is busy; a Windows thread whose handle is
  // closed at once is detached safely. A probe that stays blocked keeps its
  // record: it is left to it.
  auto* probe = new LockProbe{handle, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = probe->done != nullptr ? CreateThread(nullptr, 0, &RunLockProbe, probe, 0, nullptr) : nullptr;
  if (thread == nullptr) {
    if (probe->done != nullptr) CloseHandle(probe->done);
    delete probe;
    return false;
  }
  CloseHandle(thread);
  if (WaitForSingleObject(probe->done, 10000) != WAIT_OBJECT_0) return false;
  CloseHandle(probe->done);
  delete probe;
  return true;
#else
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([handle, done] {
    rbnTranslate(handle, 0, 0);
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
#endif
}

}  // namespace rbtest
