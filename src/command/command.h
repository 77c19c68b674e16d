// The command interface's inner pieces: the host's packet as rbnSetMode sees
// it, the state one command runs with, and the commands themselves.
//
// A packet is the host's memory of dwSize bytes, at least 85:
//
//   0      24    28     36      40      44 ... 60     64      68   72    76       85          dwSize
//   | host | tag | size | class | flags | ...  | code | result | in | out | szClip | szFile ... |
//
// dwSize is read once, when the packet is accepted, and bounds every access
// after that. Fields are reached through the packet's base pointer, never
// through the MODECMD members past szClip, and are copied byte by byte, so the
// host's packet needs no alignment. szClip is nine bytes: a name without a
// zero byte there is its first eight characters. szFile is the rest of the
// packet: a file name that runs to its end without a zero byte ends there.
//
// Command class, the flags of the add and the delete, and the add's position
// are read from the snapshot taken at acceptance; every other field is read
// from the host's packet when it is needed, so a command sees its own writes.
//
// Callers: rbnSetMode only. These call the instance operations of CReelbin
// and, for the trim, the exported rbnDelClip; they never touch the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <reelbin/hxclipctl.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "store/timeline.h"

namespace command {

// A clip name as the store keys it, in the width padClip takes.
inline constexpr size_t kNameChars = timeline::kNameChars;
inline constexpr size_t kClipField = 9;          // szClip: eight characters and a zero
inline constexpr size_t kFileOffset = offsetof(MODECMD, szFile);
// szFile must hold an eight-character name and its zero before the edits
// pad or cut it in place.
inline constexpr uint32_t kNameInFileSize = static_cast<uint32_t>(kFileOffset + kClipField);
// The first, next and next-after answers carry a file name only in packets
// longer than this.
inline constexpr uint32_t kAnswerFileSize = 260;
inline constexpr const char* kBlankName = "        ";
inline constexpr const char* kFormat = "rbnSetMode(0x%lX)";

class Packet {
public:
  // size: the dwSize the packet was accepted with.
  Packet(MODECMD* cmd, uint32_t size) noexcept : m_base(reinterpret_cast<unsigned char*>(cmd)), m_size(size) {}

  uint32_t Size() const noexcept { return m_size; }

  uint32_t Get(size_t offset) const noexcept {
    uint32_t value;
    std::memcpy(&value, m_base + offset, sizeof value);
    return value;
  }
  void Set(size_t offset, uint32_t value) noexcept { std::memcpy(m_base + offset, &value, sizeof value); }

  uint32_t Flags() const noexcept { return Get(offsetof(MODECMD, dwFlags)); }
  uint32_t Code() const noexcept { return Get(offsetof(MODECMD, dwCode)); }
  uint32_t Result() const noexcept { return Get(offsetof(MODECMD, lResult)); }
  uint32_t In() const noexcept { return Get(offsetof(MODECMD, dwIn)); }
  uint32_t Out() const noexcept { return Get(offsetof(MODECMD, dwOut)); }
  void SetFlags(uint32_t value) noexcept { Set(offsetof(MODECMD, dwFlags), value); }
  void SetResult(uint32_t value) noexcept { Set(offsetof(MODECMD, lResult), value); }
  void SetIn(uint32_t value) noexcept { Set(offsetof(MODECMD, dwIn), value); }
  void SetOut(uint32_t value) noexcept { Set(offsetof(MODECMD, dwOut), value); }
  void SetSrcIn(uint32_t value) noexcept { Set(offsetof(MODECMD, dwSrcIn), value); }

  // The nine bytes of szClip, for the clip-name helpers that work in place.
  char* ClipField() noexcept { return reinterpret_cast<char*>(m_base + offsetof(MODECMD, szClip)); }
  // szClip as a name: at most eight characters, always terminated.
  struct Name {
    char text[kClipField];
  };
  Name ClipName() const noexcept { return NameAt(offsetof(MODECMD, szClip), kClipField); }
  // The first eight characters of szFile (fewer in a short packet).
  Name FileAsName() const noexcept { return NameAt(kFileOffset, FileRoom()); }

  // szFile: its room, its bytes in place, and its text up to the first zero
  // or the packet's end.
  size_t FileRoom() const noexcept { return m_size - kFileOffset; }
  char* FileField() noexcept { return reinterpret_cast<char*>(m_base + kFileOffset); }
  std::string FileName() const {
    const char* file = reinterpret_cast<const char*>(m_base + kFileOffset);
    return std::string(file, strnlen(file, FileRoom()));
  }
  // Copies text into szFile: as much as fits before a terminating zero.
  void SetFileName(const char* text) noexcept;
  // Copies at most eight characters of text into szClip (terminated when
  // shorter), as the answers do before padding.
  void SetClipName(const char* text) noexcept;

private:
  Name NameAt(size_t offset, size_t room) const noexcept;

  unsigned char* m_base;
  uint32_t m_size;
};

// What rbnSetMode took at acceptance: the first bytes of the packet.
class Snapshot {
public:
  static constexpr size_t kSize = MODECMD_SNAPSHOT;
  explicit Snapshot(const MODECMD* cmd, uint32_t size) noexcept;
  uint32_t Class() const noexcept { return Get(offsetof(MODECMD, dwClass)); }
  uint32_t Flags() const noexcept { return Get(offsetof(MODECMD, dwFlags)); }
  uint32_t Code() const noexcept { return Get(offsetof(MODECMD, dwCode)); }
  uint32_t Result() const noexcept { return Get(offsetof(MODECMD, lResult)); }

private:
  uint32_t Get(size_t offset) const noexcept {
    uint32_t value;
    std::memcpy(&value, m_bytes + offset, sizeof value);
    return value;
  }
  unsigned char m_bytes[kSize];
};

// One command in progress: the clip space with its lock held, the packet, its
// snapshot and the working clip shared by every step.
struct Call {
  CReelbin& instance;
  void* handle;
  CReelbin::Guard& lock;
  Packet& packet;
  const Snapshot& snapshot;
  CMasterClip& work;
};

// A store step that failed (logged by the instance) ends the command;
// rbnSetMode answers it as a failure.
struct Failed {};
inline void Must(bool ok) {
  if (!ok) throw Failed{};
}
inline FindResult Must(FindResult found) {
  Must(!found.failed);
  return found;
}
inline bool Must(CReelbin::Step step) {
  Must(step != CReelbin::Step::kFailed);
  return step == CReelbin::Step::kClip;
}
// An add that failed is a failed command; a refusal by the add callback is not.
inline void Must(CReelbin::Added added) { Must(added != CReelbin::Added::kFailed); }

uint32_t RunQuery(Call& call);
uint32_t RunAdd(Call& call);
uint32_t RunDelete(Call& call);
uint32_t RunEdit(Call& call);

// Deletes the oldest clips, one per pass, until count clips are left; special
// clips are never deleted and one found oldest ends the trim. Returns 0.
uint32_t TrimClips(void* handle, CReelbin& instance, uint32_t count);

}  // namespace command
