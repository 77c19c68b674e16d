// The clip kit of a Microsoft-compiled host that uses the project's own clip
// header: the C++ classes there are inline wrappers over the clip-control
// layer's C functions, so the host links no mangled name.
#include <reelbin/hxclipctl.h>

#include "hostlib.h"
#include "round.h"

namespace {
const CMasterClip* Clip(const void* clip) { return static_cast<const CMasterClip*>(clip); }
}  // namespace

extern "C" void* kitNewClip(const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip* clip = new CMasterClip(name);
  clip->SetName(file);
  clip->Record().dwSrcIn = in;
  clip->Record().dwSrcOut = out;
  // A copy is whole and owns its names.
  CMasterClip* copy = new CMasterClip(*clip);
  delete clip;
  return copy;
}

extern "C" void kitFreeClip(void* clip) { delete static_cast<CMasterClip*>(clip); }

extern "C" const char* kitName(const void* clip) { return Clip(clip)->Record().pszClip; }
extern "C" const char* kitFile(const void* clip) { return Clip(clip)->Record().pszFile; }
extern "C" uint32_t kitSrcIn(const void* clip) { return Clip(clip)->Record().dwSrcIn; }
extern "C" uint32_t kitSrcOut(const void* clip) { return Clip(clip)->Record().dwSrcOut; }
extern "C" uint32_t kitIn(const void* clip) { return Clip(clip)->Range().dwIn; }
extern "C" uint32_t kitDur(const void* clip) { return Clip(clip)->Range().dwDur; }
extern "C" uint32_t kitMark(const void* clip) { return Clip(clip)->dwMark; }
extern "C" const char* kitWhat(void) { return "Microsoft-ABI host with the project's header"; }
