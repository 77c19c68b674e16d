// Fuzz target: command packets. Each input is a few packets of any bytes,
// each in a buffer of exactly its dwSize bytes, carried out one after the
// other on a clip space that already holds clips and has callbacks set.
// After every packet the invariants of both clip spaces must hold.
//
// Input: one byte per callback of the clip space (its behaviour), then per
// packet a size choice (2 bytes), a control byte and the packet's bytes;
// the control byte may steer the class and code to the listed ones and put
// a known name into szClip, so that the commands are reached often.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <reelbin/reelbin.h>

#include "fuzz_callbacks.h"
#include "fuzz_input.h"

namespace {

constexpr int kPackets = 12;

void Put(uint8_t* packet, size_t offset, uint32_t value) { std::memcpy(packet + offset, &value, sizeof value); }
uint32_t Get(const uint8_t* packet, size_t offset) {
  uint32_t value;
  std::memcpy(&value, packet + offset, sizeof value);
  return value;
}

void AddStartClips(void* handle) {
  struct Start {
    const char* name;
    const char* file;
    uint32_t in, out;
  };
  static const Start kStart[] = {
      {"ALPHA   ", "alpha.mov", 0, 100},       {"BRAVO", "bravo.mov", 20, 270},
      {"::Black1", "", 0, 1},                   {"holder", "h.mov", 0, RBN_NOT_FOUND},
      {"\xE9t\xE9", "e.mov", 5, 10692005},     {"::Film", "f.mov", 100, 50},
  };
  for (const Start& s : kStart) {
    CMasterClip clip;
    clip.SetClipName(s.name);
    clip.SetName(s.file);
    clip.Record().dwSrcIn = s.in;
    clip.Record().dwSrcOut = s.out;
    clip.Record().llCreated = static_cast<int64_t>(s.in);
    rbnAddClip(handle, &clip);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rbfuzz::Host host;
  rbfuzz::Input in(data, size);
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  void* other = rbnOpen(nullptr, nullptr, nullptr);
  rbfuzz::CallbackSetting add;
  rbfuzz::CallbackSetting del;
  rbfuzz::CallbackSetting otherAdd;
  rbfuzz::CallbackSetting otherDel;
  add.behaviour = static_cast<rbfuzz::Behaviour>(in.Pick(static_cast<size_t>(rbfuzz::Behaviour::count)));
  del.behaviour = static_cast<rbfuzz::Behaviour>(in.Pick(static_cast<size_t>(rbfuzz::Behaviour::count)));
  add.answer = in.Bit() ? 0x100000000u : 5u;  // only the low 32 bits refuse
  add.other = del.other = other;
  otherAdd.behaviour = rbfuzz::Behaviour::readOwn;
  AddStartClips(space);
  rbfuzz::Install(space, add, del);
  rbfuzz::Install(other, otherAdd, otherDel);

  static const uint32_t kClasses[] = {MC_ADD, MC_DELETE, MC_DELETE2, MC_GET, MC_SET, MC_ACK, 10, 0};
  static const uint32_t kCodes[] = {MC_CODE_AFTER, MC_CODE_FIRST, MC_CODE_NEXT,     MC_CODE_POINTS, MC_CODE_NAME,
                                    MC_CODE_TRIM,  MC_CODE_STAMP, MC_CODE_STAMP_IN, MC_CODE_CLEAR,  93};
  for (int n = 0; n < kPackets && !in.Empty(); ++n) {
    const uint16_t choice = in.U16();
    const uint8_t control = in.Byte();
    uint32_t length = MODECMD_MIN_SIZE + choice % 420u;
    if ((control & 0xC0) == 0xC0) length = MODECMD_SNAPSHOT - 100 + choice % 200u;  // around the snapshot's size
    uint32_t declared = length;
    if ((control & 0xC0) == 0x40 && (choice & 0x8000) != 0) {
      declared = choice % MODECMD_MIN_SIZE;  // refused: too small
      length = declared < 32 ? 32 : declared;
    }
    // Exactly the packet: a sanitizer stops any access past it.
    std::unique_ptr<uint8_t[]> packet(new uint8_t[length]);
    for (uint32_t i = 0; i < length; ++i) packet[i] = in.Byte();
    if ((control & 0x04) == 0) Put(packet.get(), offsetof(MODECMD, dwTag), MODECMD_TAG);
    Put(packet.get(), offsetof(MODECMD, dwSize), declared);
    if (length >= MODECMD_MIN_SIZE) {
      if ((control & 0x01) != 0) {
        Put(packet.get(), offsetof(MODECMD, dwClass), kClasses[Get(packet.get(), offsetof(MODECMD, dwClass)) % 8]);
      }
      if ((control & 0x02) != 0) {
        Put(packet.get(), offsetof(MODECMD, dwCode), kCodes[Get(packet.get(), offsetof(MODECMD, dwCode)) % 10]);
      }
      if ((control & 0x10) != 0) {
        const rbfuzz::Input::Name name = in.ClipName();
        char* clip = reinterpret_cast<char*>(packet.get()) + offsetof(MODECMD, szClip);
        std::memset(clip, 0, 9);
        std::memcpy(clip, name.text.data(), std::min<size_t>(name.text.size(), 9));
      }
      if ((control & 0x20) != 0 && length > MODECMD_MIN_SIZE) {
        // A file name that ends inside the packet.
        packet[length - 1] = 0;
      }
    }
    rbnSetMode(space, reinterpret_cast<MODECMD*>(packet.get()));
    rbfuzz::Host::Advance(static_cast<uint32_t>(in.Byte()) * 100u);
    rbfuzz::RequireStoreSound(space);
    rbfuzz::RequireStoreSound(other);
  }
  rbfuzz::Require(rbnClose(space) == RBN_OK, "close of the clip space");
  rbfuzz::Require(rbnClose(other) == RBN_OK, "close of the other clip space");
  return 0;
}
