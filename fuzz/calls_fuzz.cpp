// Fuzz target: sequences of exported calls. Each input is a program of up to
// kCalls calls of every rbn and _rbn function, with handles that are open,
// shared, closed, null or never returned by rbnOpen; names empty, padded,
// long, special, with high bytes or as a fixed field without a zero; points
// at the edges; every selector and flag; callbacks that refuse, throw, read
// their own clip space or act on another one.
//
// After every call the invariants of every open clip space must hold, and a
// call with a handle that is not open must have been answered as for a null
// handle without touching any clip space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>


#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#include "fuzz_callbacks.h"
#include "fuzz_input.h"

namespace {

constexpr int kCalls = 48;
constexpr size_t kMostOpen = 4;


// The open clip spaces and how often each is open, as the calls made them.
struct Registry {
  std::map<void*, int> open;
  bool IsOpen(void* handle) const { return open.count(handle) != 0; }
};

struct Program {
  Program(rbfuzz::Input& input, void* a, void* b, void* gone) : in(input), first(a), second(b), closed(gone) {}

  rbfuzz::Input& in;
  void* first;   // its callbacks may act on second
  void* second;  // its callbacks only read
  void* closed;  // was open once
  int garbage[4] = {1, 2, 3, 4};
  Registry registry;
  std::vector<void*> extras;  // opened by the program itself
  rbfuzz::CallbackSetting settings[3][2];  // first, second, extras: add, delete

  void* Handle() {
    switch (in.Pick(8)) {
      case 0: return nullptr;
      case 1: return closed;
      case 2: return &garbage[in.Pick(4)];
      case 3: return extras.empty() ? second : extras[in.Pick(extras.size())];
      case 4: case 5: return second;
      default: return first;
    }
  }
  rbfuzz::CallbackSetting& SettingFor(void* handle, bool del) {
    const size_t which = handle == first ? 0 : handle == second ? 1 : 2;
    return settings[which][del ? 1 : 0];
  }

  // Counts of every open clip space, to see that a call on a handle that is
  // not open changed none.
  std::vector<size_t> Counts() const {
    std::vector<size_t> counts;
    for (const auto& [handle, uses] : registry.open) counts.push_back(rbcheck::Walk(handle).size());
    return counts;
  }

  void Call();
  void Open();
  void Close();
};

void Program::Open() {
  void* share = in.Bit() ? Handle() : nullptr;
  const bool shared = registry.IsOpen(share);
  if (!shared && registry.open.size() >= kMostOpen + 2) return;
  const char* path = in.Bit() ? nullptr : "";
  void* handle = rbnOpen(share, nullptr, path);
  rbfuzz::Require(handle != nullptr, "rbnOpen answered null");
  if (shared) {
    rbfuzz::Require(handle == share, "rbnOpen of an open handle made a new clip space");
    ++registry.open[handle];
    return;
  }
  rbfuzz::Require(!registry.IsOpen(handle), "rbnOpen answered a handle already open");
  registry.open[handle] = 1;
  extras.push_back(handle);
}

void Program::Close() {
  void* handle = Handle();
  const auto it = registry.open.find(handle);
  // The program's own two clip spaces stay open: their callbacks name them.
  if (it != registry.open.end() && (handle == first || handle == second) && it->second == 1) return;
  const uint32_t status = rbnClose(handle);
  if (handle == nullptr) {
    rbfuzz::Require(status == RBN_OK, "rbnClose of null");
  } else if (it == registry.open.end()) {
    rbfuzz::Require(status == RBN_E_NULL_HANDLE, "rbnClose of a handle not open");
  } else {
    rbfuzz::Require(status == RBN_OK, "rbnClose of an open handle");
    if (--it->second == 0) {
      registry.open.erase(it);
      extras.erase(std::find(extras.begin(), extras.end(), handle));
      closed = handle;
    }
  }
}

void Program::Call() {
  const uint8_t call = static_cast<uint8_t>(in.Pick(20));
  if (call == 16) return Open();
  if (call == 17) return Close();
  if (call == 18) return rbfuzz::Host::Advance(in.U32() % 30000);
  void* handle = Handle();
  const bool open = registry.IsOpen(handle);
  const std::vector<size_t> before = open ? std::vector<size_t>() : Counts();
  // What the clip space held before the call, for the calls that must not
  // change it and those whose change is known.
  const std::vector<rbcheck::StoredClip> held = open ? rbcheck::Walk(handle) : std::vector<rbcheck::StoredClip>();
  bool readOnly = false;
  CMasterClip clip = rbfuzz::MakeClip(in);
  CMasterClip* clipArg = in.Pick(12) == 0 ? nullptr : &clip;
  uint32_t status = RBN_OK;
  bool checkNull = true;
  static const uint32_t kFlags[] = {0, 1, 0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x40, 0x50, 0x70, 0x71, 0xFFFFFFFF};
  switch (call) {
    case 0: status = rbnAddClip(handle, clipArg); break;
    case 1: status = rbnDelClip(handle, clipArg); break;
    case 2: {
      const rbfuzz::Input::Name name = in.ClipName();
      const std::unique_ptr<char[]> text = rbfuzz::HostName(name, in.Pick(4) == 0);
      status = rbnFindClip(handle, in.Bit() ? kFlags[in.Pick(13)] : in.U32(), text.get(), clipArg);
      readOnly = true;
      break;
    }
    case 3:
      status = rbnGetClip(handle, clipArg, in.Pick(3), in.Pick(3) == 0 ? in.U32() : in.Pick(2));
      readOnly = true;
      break;
    case 4:
      status = rbnTranslate(handle, kFlags[in.Pick(13)], in.Point());
      readOnly = true;
      break;
    case 5:
      status = rbnSetClipSpacing(handle, in.Spacing());
      if (!open) rbfuzz::Require(status == RBN_FAILED, "rbnSetClipSpacing of a handle not open");
      checkNull = false;
      break;
    case 6: case 7: {
      const bool del = call == 7;
      rbfuzz::CallbackSetting& setting = SettingFor(handle, del);
      auto behaviour = static_cast<rbfuzz::Behaviour>(in.Pick(static_cast<size_t>(rbfuzz::Behaviour::count)));
      // Only the first clip space's callbacks and the extras' act on another,
      // the second: a chain never comes back.
      if (behaviour == rbfuzz::Behaviour::actOnOther && handle == second) behaviour = rbfuzz::Behaviour::readOwn;
      const bool none = in.Pick(6) == 0;
      if (open) {
        setting.behaviour = behaviour;
        setting.answer = in.U64();
        setting.other = second;
      }
      RBNCALLBACK fn = none ? nullptr : &rbfuzz::Callback;
      status = del ? rbnSetDelCallback(handle, reinterpret_cast<intptr_t>(&setting), fn)
                   : rbnSetAddCallback(handle, reinterpret_cast<intptr_t>(&setting), fn);
      break;
    }
    case 8:
      rbfuzz::Require(rbnSetChangeCallback(handle, 0, &rbfuzz::Callback) == RBN_OK, "rbnSetChangeCallback");
      checkNull = false;
      break;
    case 9: status = rbnMarkAllClips(handle); break;
    case 10: {
      const rbfuzz::Input::Name name = in.ClipName();
      const std::unique_ptr<char[]> text = rbfuzz::HostName(name, in.Pick(4) == 0);
      status = rbnUnMarkClip(handle, text.get());
      break;
    }
    case 11: status = rbnDeleteMarkedClips(handle); break;
    case 12: {
      // A well-formed packet of fields from the input; the packet fuzz
      // target takes raw bytes.
      static const uint32_t kClasses[] = {MC_ADD, MC_DELETE, MC_GET, MC_SET, MC_ACK, 12};
      static const uint32_t kCodes[] = {MC_CODE_AFTER, MC_CODE_FIRST, MC_CODE_NEXT, MC_CODE_POINTS,
                                        MC_CODE_NAME,  MC_CODE_TRIM,  MC_CODE_STAMP, MC_CODE_STAMP_IN};
      const uint32_t length = MODECMD_MIN_SIZE + static_cast<uint32_t>(in.Pick(200));
      std::unique_ptr<uint8_t[]> packet(new uint8_t[length]());
      auto put = [&](size_t offset, uint32_t value) { std::memcpy(packet.get() + offset, &value, sizeof value); };
      put(offsetof(MODECMD, dwTag), MODECMD_TAG);
      put(offsetof(MODECMD, dwSize), length);
      put(offsetof(MODECMD, dwClass), kClasses[in.Pick(6)]);
      put(offsetof(MODECMD, dwCode), in.Bit() ? kCodes[in.Pick(8)] : in.Point());
      put(offsetof(MODECMD, dwFlags), in.Bit() ? (MCF_NAME | MCF_POS | MCF_IN | MCF_OUT) : in.U32());
      put(offsetof(MODECMD, lResult), in.Point() % 16);
      put(offsetof(MODECMD, dwIn), in.Point());
      put(offsetof(MODECMD, dwOut), in.Point());
      const rbfuzz::Input::Name name = in.ClipName();
      std::memcpy(packet.get() + offsetof(MODECMD, szClip), name.text.data(), std::min<size_t>(name.text.size(), 9));
      const std::string file = in.Bit() ? in.ClipName().text : in.FileName();
      std::memcpy(packet.get() + offsetof(MODECMD, szFile), file.data(), std::min<size_t>(file.size(), length - 85));
      status = rbnSetMode(handle, reinterpret_cast<MODECMD*>(packet.get()));
      if (!open) rbfuzz::Require(status == RBN_FAILED, "rbnSetMode of a handle not open");
      checkNull = false;
      break;
    }
    case 13: {
      static const std::string path = rbfuzz::TempFile("reelbin-fuzz-calls").string();
      EDLLISTSTRUCT edl;
      edlInitEdlListStruct(&edl);
      if (in.Bit()) edl.dwFrameRate = in.Bit() ? 25 : in.U32() % 64;
      edl.dwDropFrame = in.Pick(3) == 0 ? 1 : 0;
      status = rbnWriteEdl(handle, path.c_str(), nullptr, in.Bit() ? &edl : nullptr);
      readOnly = true;
      checkNull = false;
      break;
    }
    case 14: {
      HXCLIP record{};
      clip.GetClip(&record);  // its names point into clip, which outlives the call
      record.dwRecIn = in.Point();
      status = _rbnAddEdlLine(handle, in.Pick(10) == 0 ? nullptr : &record, nullptr);
      if (!open) rbfuzz::Require(status == RBN_E_MISSING_ARG, "_rbnAddEdlLine of a handle not open");
      checkNull = false;
      break;
    }
    case 15: {
      HXCLIP record;
      std::memset(&record, 0x5A, sizeof record);
      status = _rbnGetEdlLine(handle, in.Pick(6) == 0 ? nullptr : &record);
      if (!open) rbfuzz::Require(status == RBN_E_EDL_LINE, "_rbnGetEdlLine of a handle not open");
      checkNull = false;
      break;
    }
    default:
      status = rbnGetClip(handle, clipArg, 0, 0);
      break;
  }
  if (open) {
    const std::vector<rbcheck::StoredClip> now = rbcheck::Walk(handle);
    if (readOnly) rbfuzz::Require(now == held, "a call that only reads changed the clip space", std::to_string(call));
    if (call == 0 && status == RBN_OK) {
      // One clip more at most, and stored under the name it carries back.
      rbfuzz::Require(now.size() <= held.size() + 1, "an add stored more than one clip");
      const char* name = clip.Record().pszClip;
      bool stored = false;
      for (const rbcheck::StoredClip& c : now) stored = stored || (name != nullptr && c.named && c.name == name);
      rbfuzz::Require(stored, "an added clip is not stored under the name it carries back");
    }
    if (call == 1 && status == RBN_OK && IsSpecialClip(clip.Record().pszClip) == 0) {
      rbfuzz::Require(now.size() + 1 == held.size(), "a delete did not remove exactly one clip");
    }
    if (call == 9) {
      rbfuzz::Require(now.size() == held.size(), "marking changed the number of clips");
      for (const rbcheck::StoredClip& c : now) rbfuzz::Require(c.mark == 1, "a clip left unmarked", c.name);
    }
    if (call == 11) {
      size_t kept = 0;
      for (const rbcheck::StoredClip& c : held) kept += c.mark == 0 || IsSpecialClip(c.named ? c.name.c_str() : nullptr) != 0;
      rbfuzz::Require(now.size() == kept, "the delete of marked clips kept the wrong clips");
    }
  }
  if (!open) {
    if (checkNull) rbfuzz::Require(status == RBN_E_NULL_HANDLE, "a call with a handle not open", std::to_string(call));
    rbfuzz::Require(Counts() == before, "a call with a handle not open changed a clip space");
  }
  for (const auto& [open_handle, uses] : registry.open) rbfuzz::RequireStoreSound(open_handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rbfuzz::Host host;
  rbfuzz::Input in(data, size);
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  void* first = rbnOpen(nullptr, nullptr, nullptr);
  void* second = rbnOpen(nullptr, nullptr, nullptr);
  rbnClose(closed);
  Program program(in, first, second, closed);
  program.registry.open[first] = 1;
  program.registry.open[second] = 1;
  for (void* handle : {first, second}) {
    rbfuzz::Install(handle, program.SettingFor(handle, false), program.SettingFor(handle, true));
  }
  for (int n = 0; n < kCalls && !in.Empty(); ++n) program.Call();
  // Callbacks of the first clip space act on the second: it closes last.
  std::vector<void*> order = program.extras;
  order.push_back(first);
  order.push_back(second);
  for (void* handle : order) {
    for (int uses = program.registry.open[handle]; uses > 0; --uses) {
      rbfuzz::Require(rbnClose(handle) == RBN_OK, "close at the end");
    }
  }
  return 0;
}
