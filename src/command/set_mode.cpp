// rbnSetMode: the entry checks, the snapshot, the dispatch on the command
// class, and the commands that only read (the queries of MC_GET and MC_ACK).
// The add, delete and edit commands are in edits.cpp, the trim in trim.cpp.
//
// The instance lock is held from the snapshot to the return, released exactly
// once on every path; nothing thrown leaves the call.
#include <algorithm>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/command.h"
#include "frame/instance.h"
#include "store/log_text.h"
#include "frame/registry.h"
#include "forced_unwind.h"

namespace command {

Packet::Name Packet::NameAt(size_t offset, size_t room) const noexcept {
  Name name{};
  const size_t chars = std::min(room, static_cast<size_t>(kNameChars));
  const char* text = reinterpret_cast<const char*>(m_base + offset);
  std::memcpy(name.text, text, strnlen(text, chars));
  return name;
}

void Packet::SetFileName(const char* text) noexcept {
  const size_t room = FileRoom();
  if (room == 0) return;
  // Cut to what fits with its zero, so that the host always reads a
  // terminated name inside its packet.
  const size_t length = text != nullptr ? strnlen(text, room - 1) : 0;
  char* file = FileField();
  if (length != 0) std::memcpy(file, text, length);
  file[length] = '\0';
}

void Packet::SetClipName(const char* text) noexcept {
  const size_t length = text != nullptr ? strnlen(text, kNameChars) : 0;
  char* clip = ClipField();
  if (length != 0) std::memcpy(clip, text, length);
  if (length < static_cast<size_t>(kNameChars)) clip[length] = '\0';
}

Snapshot::Snapshot(const MODECMD* cmd, uint32_t size) noexcept {
  const size_t taken = std::min(static_cast<size_t>(size), kSize);
  hxOSCopyMemory(m_bytes, cmd, taken);
  hxOSZeroMemory(m_bytes + taken, kSize - taken);
}

namespace {

constexpr uint32_t kFound = 1;

// The end of the first, next and next-after queries once szClip holds the
// clip's name.
uint32_t Answer(Call& call) {
  Packet& packet = call.packet;
  padClip(packet.ClipField(), kNameChars);
  if (packet.Size() > kAnswerFileSize) packet.SetFileName(call.work.Record().pszFile);
  packet.SetResult(kFound);
  packet.SetIn(0);
  packet.SetOut(call.work.Record().dwSrcOut - call.work.Record().dwSrcIn);
  packet.SetFlags(MCF_ANSWER);
  return kFound;
}

// A name that cannot be shown as it is (empty, control character, and for
// the cursor queries also a blank) begins with '!' in the answer.
void MarkUnprintable(Packet& packet, unsigned char limit) {
  char* clip = packet.ClipField();
  if (static_cast<unsigned char>(clip[0]) <= limit) clip[0] = '!';
}

uint32_t NoClip(Packet& packet, bool clearFlags) {
  packet.SetResult(0);
  if (clearFlags) packet.SetFlags(0);
  return RBN_FAILED;
}

// First (restart) or next clip by cursor 1.
uint32_t Step(Call& call, uint32_t restart) {
  if (!Must(call.instance.GetClip(&call.work, restart, 1))) return NoClip(call.packet, false);
  call.packet.SetClipName(call.work.Record().pszClip);
  MarkUnprintable(call.packet, 0x20);
  return Answer(call);
}

uint32_t After(Call& call) {
  Packet& packet = call.packet;
  char* clip = packet.ClipField();
  if (std::strncmp(clip, kBlankName, static_cast<size_t>(kNameChars)) == 0) clip[0] = '\0';
  // Unpadded: the empty name asks for the first clip.
  const Packet::Name key = packet.ClipName();
  if (!Must(call.instance.FindNextClip(key.text, &call.work, 0)).found) return NoClip(packet, true);
  packet.SetClipName(call.work.Record().pszClip);
  if (clip[0] == '\0') return NoClip(packet, true);
  MarkUnprintable(packet, 0x1F);
  return Answer(call);
}

uint32_t Find(Call& call) {
  Packet& packet = call.packet;
  char* clip = packet.ClipField();
  if (clip[0] == '\0') {
    packet.SetResult(RBN_FAILED);
    return RBN_FAILED;
  }
  padClip(clip, kNameChars);
  const Packet::Name key = packet.ClipName();
  if (!Must(call.instance.FindClips(key.text, &call.work, 0)).found) {
    packet.SetFlags(0);
    packet.SetIn(RBN_FAILED);
    packet.SetOut(RBN_FAILED);
    return RBN_FAILED;
  }
  packet.SetFlags(packet.Flags() | MCF_ANSWER);
  packet.SetIn(0);
  packet.SetOut(call.work.Record().dwSrcOut - call.work.Record().dwSrcIn);
  packet.SetSrcIn(call.work.Record().dwSrcIn);
  packet.SetResult(kFound);
  if (packet.Size() > MODECMD_MIN_SIZE) packet.SetFileName(call.work.Record().pszFile);
  return kFound;
}

uint32_t Poll(Call& call) {
  uint32_t changed = 0;
  uint32_t count = 0;
  const uint32_t stamp = static_cast<uint32_t>(call.instance.PollChange(&changed, &count));
  call.packet.SetIn(changed);
  call.packet.SetOut(count);
  call.packet.SetResult(stamp);
  return stamp;
}

uint32_t Dispatch(Call& call) {
  switch (call.snapshot.Class()) {
    case MC_ADD:
      return RunAdd(call);
    case MC_DELETE:
    case MC_DELETE2:
      return RunDelete(call);
    case MC_GET:
      return RunQuery(call);
    case MC_SET:
      return RunEdit(call);
    case MC_ACK:
      call.packet.SetResult(1);
      return 1;
    default:
      return RBN_OK;  // classes 10 to 13 and unknown ones are accepted and ignored
  }
}

}  // namespace

uint32_t RunQuery(Call& call) {
  switch (call.packet.Code()) {
    case MC_CODE_AFTER:
      return After(call);
    case MC_CODE_FIRST:
      return Step(call, 1);
    case MC_CODE_NEXT:
      return Step(call, 0);
    case MC_CODE_POINTS:
      return Find(call);
    case MC_CODE_STAMP:
      return Poll(call);
    case MC_CODE_CLEAR:
      call.packet.SetResult(0);
      return 0;
    default:
      return call.packet.Result();  // MC_CODE_NAME and unlisted codes
  }
}

}  // namespace command

extern "C" RBN_API uint32_t rbnSetMode(void* handle, MODECMD* cmd) {
  CMasterClip work;
  if (cmd == nullptr) {
    LogApiWarning("Null pCmd in Reelbin (setMode)");
    return RBN_FAILED;
  }
  CReelbin* instance = rbnInstance(handle);
  uint32_t tag;
  uint32_t size;
  std::memcpy(&tag, reinterpret_cast<const unsigned char*>(cmd) + offsetof(MODECMD, dwTag), sizeof tag);
  std::memcpy(&size, reinterpret_cast<const unsigned char*>(cmd) + offsetof(MODECMD, dwSize), sizeof size);
  const bool accepted = tag == MODECMD_TAG && size >= MODECMD_MIN_SIZE;
  if (instance == nullptr) {
    // lResult only where the packet is known to reach it.
    if (accepted) command::Packet(cmd, size).SetResult(RBN_FAILED);
    return RBN_FAILED;
  }
  if (!accepted) {
    ErrOut(command::kFormat, RBN_E_BAD_PACKET);
    return RBN_E_BAD_PACKET;
  }

  CReelbin::Guard lock(*instance);
  uint32_t result = RBN_OK;
  try {
    const command::Snapshot snapshot(cmd, size);
    command::Packet packet(cmd, size);
    command::Call call{*instance, handle, lock, packet, snapshot, work};
    result = command::Dispatch(call);
  } HX_PASS_FORCED_UNWIND catch (...) {
    // A command that could not be carried out is no success.
    LogApiError("exception-rbnSetMode() ");
    result = RBN_FAILED;
  }
  return result;
}
