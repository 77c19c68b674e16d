// Marking: mark every clip, take the mark off one clip, delete the marked
// clips.
//
// The mark is the clip object's mark flag: 1 is written and unmarked, any
// nonzero value counts as marked. A stored clip is never changed in place:
// marking removes it and adds it again with the new flag, so it passes
// through the add's placement and clamp like any added clip, under its own
// name. Every store call
// here is quiet (StoreFlag::kQuiet): the host's callbacks are not called.
// Special clips are marked like any other but never deleted as marked.
//
// The walks go by name: each step asks for the first clip whose whole name
// sorts after the clip visited last, so that every clip is visited once
// whatever the removals and re-adds did to the store, and whatever the names
// are (an empty name would otherwise ask for the first clip again). Whether a
// clip was found is the step's own answer, never read from a clip's values.
#include <cstdio>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "api/host_key.h"
#include "frame/instance.h"
#include "store/log_text.h"
#include "frame/registry.h"
#include "forced_unwind.h"

namespace {

constexpr uint32_t kMarked = 1;
constexpr uint32_t kUnmarked = 0;

bool IsSpecial(const char* name) noexcept { return name != nullptr && IsSpecialClip(name) != 0; }

// Visits every clip in name order with the lock held; visit may remove the
// clip it is given or mark it, and answers false when that failed. A walk
// that cannot go on (a step or a visit failed for want of memory) stops
// there: the clips visited before are done, the others as they were, and
// the log says how far it got.
template <typename Visit>
uint32_t WalkClips(void* handle, const char* format, const char* failure, const char* function, Visit visit) {
  CReelbin* instance = rbnInstanceOrLog(handle, format);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  CMasterClip clip;
  CMasterClip visited;  // only its name is used
  bool started = false;
  uint32_t done = 0;
  CReelbin::Guard guard(*instance);
  const uint32_t clips = instance->GetNumClips();
  bool complete = false;
  try {
    // Neither walk adds a clip, so no walk visits more clips than it began
    // with; the bound holds even if a mark came back under a new name.
    for (uint32_t left = clips;; --left) {
      const CReelbin::Step step =
          left != 0 ? instance->StepAfter(started ? &visited : nullptr, &clip) : CReelbin::Step::kEnd;
      if (step == CReelbin::Step::kEnd) {
        complete = true;
        break;
      }
      if (step == CReelbin::Step::kFailed) break;
      // Stored names have eight characters at most: no allocation.
      if (visited.SetClipName(clip.Record().pszClip) != 0) break;
      started = true;
      if (!visit(*instance, clip)) break;
      ++done;
    }
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogApiError(failure);
  }
  if (complete) return RBN_OK;
  char text[160];
  std::snprintf(text, sizeof text, "%s stopped after %u of %u clips ", function, done, clips);
  LogApiError(text);
  return RBN_FAILED;
}

}  // namespace

extern "C" RBN_API uint32_t rbnMarkAllClips(void* handle) {
  return WalkClips(handle, "rbnMarkAllClips(0x%lX)", "exception-rbnMarkAllClips() ", "rbnMarkAllClips()",
                   [](CReelbin& instance, const CMasterClip& clip) { return instance.Remark(clip, kMarked); });
}

extern "C" RBN_API uint32_t rbnUnMarkClip(void* handle, const char* name) {
  CReelbin* instance = rbnInstanceOrLog(handle, "rbnUnMarkClip(0x%lX)");
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  // No name finds no clip.
  if (name == nullptr) return RBN_OK;
  const HostKey key(name);
  return instance->UnmarkNamed(key.text, kMarked, kUnmarked) ? RBN_OK : RBN_FAILED;
}

// Shares its null-handle line with rbnMarkAllClips.
extern "C" RBN_API uint32_t rbnDeleteMarkedClips(void* handle) {
  return WalkClips(handle, "rbnMarkAllClips(0x%lX)", "exception-rbnDeleteMarkedClips() ", "rbnDeleteMarkedClips()",
                   [](CReelbin& instance, CMasterClip& clip) {
                     if (IsSpecial(clip.Record().pszClip) || clip.dwMark == kUnmarked) return true;
                     return instance.DelClip(&clip, StoreFlag::kQuiet);
                   });
}
