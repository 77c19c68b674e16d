// The clip kit of a Microsoft-compiled host with its own clip classes, as a
// house header for that compiler declares them: real virtual inheritance, so
// the compiler lays the objects out and reaches the parts through its own
// virtual-base tables. The library must read and write these objects, and the
// host must read the library's, field for field. The host takes the C
// interface of the clip-control layer over its own classes
// (RBN_OWN_CLIP_CLASSES) and reads names through it.
#include "hostlib.h"
#include "round.h"

#pragma pack(push, 4)
struct HXCLIP {
  uint32_t dwSrcIn;
  uint32_t dwSrcOut;
  uint32_t dwRangeIn;
  uint32_t dwRangeOut;
  int32_t lOneFrame;
  uint32_t dwReserved20;
  uint32_t dwUser1;
  uint32_t dwUser2;
  uint32_t dwReserved32;
  char* pszClip;
  char* pszFile;
  uint8_t bReserved52[16];
  int64_t llCreated;
  uint32_t dwLineFlags;
  uint32_t dwReserved80;
  uint32_t dwRecIn;
  uint32_t dwRecOut;
  uint8_t bReserved92[96];
};
#pragma pack(pop)

class CTCRange {
public:
  CTCRange() : dwIn(0), dwDur(0) { memset(bReserved, 0, sizeof bReserved); }
  virtual ~CTCRange() {}
  uint32_t dwIn;
  uint32_t dwDur;
  uint8_t bReserved[160];
};

class CClip : public virtual CTCRange, public virtual HXCLIP {
public:
  CClip() : qwValue(0), dwReserved16(0), dwMark(0) {
    memset(bReserved24, 0, sizeof bReserved24);
    HXCLIP* record = this;
    memset(record, 0, sizeof *record);
    llCreated = -1;
  }
  ~CClip() override {}
  uint64_t qwValue;
  uint32_t dwReserved16;
  uint32_t dwMark;
  uint8_t bReserved24[24];
};

class CMasterClip : public CClip {
public:
  CMasterClip() { memset(bReserved48, 0, sizeof bReserved48); }
  ~CMasterClip() override {}
  uint8_t bReserved48[1552];
};

static_assert(sizeof(CMasterClip) == 1968, "the compiler lays CMasterClip out in 1968 bytes");

#define RBN_OWN_CLIP_CLASSES
#include <reelbin/hxclipctl.h>

static_assert(sizeof(CMasterClip) == HXMASTERCLIP_SIZE, "the layer's size is the compiler's");

namespace {

// The host's own copies of the names it set, freed by the host alone.
struct Owned {
  CMasterClip* clip;
  char* name;
  char* file;
};
Owned owned[16];

char* Copy(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(size));
  memcpy(copy, text, size);
  return copy;
}

const CMasterClip* Clip(const void* clip) { return static_cast<const CMasterClip*>(clip); }

}  // namespace

extern "C" void* kitNewClip(const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip* clip = new CMasterClip();
  for (Owned& slot : owned) {
    if (slot.clip != nullptr) continue;
    slot = Owned{clip, Copy(name), Copy(file)};
    clip->pszClip = slot.name;
    clip->pszFile = slot.file;
    break;
  }
  clip->dwSrcIn = in;
  clip->dwSrcOut = out;
  return clip;
}

extern "C" void kitFreeClip(void* clip) {
  for (Owned& slot : owned) {
    if (slot.clip != clip) continue;
    free(slot.name);
    free(slot.file);
    slot = Owned{nullptr, nullptr, nullptr};
  }
  delete static_cast<CMasterClip*>(clip);
}

// Through the layer, which reads the object's own virtual-base table.
extern "C" const char* kitName(const void* clip) { return hxClipGetClipName(clip); }
extern "C" const char* kitFile(const void* clip) { return hxClipGetFileName(clip); }
extern "C" uint32_t kitSrcIn(const void* clip) { return Clip(clip)->dwSrcIn; }
extern "C" uint32_t kitSrcOut(const void* clip) { return Clip(clip)->dwSrcOut; }
extern "C" uint32_t kitIn(const void* clip) { return Clip(clip)->dwIn; }
extern "C" uint32_t kitDur(const void* clip) { return Clip(clip)->dwDur; }
extern "C" uint32_t kitMark(const void* clip) { return Clip(clip)->dwMark; }
extern "C" const char* kitWhat(void) { return "Microsoft-ABI host with its own classes"; }
