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
// The walks go by name: the key starts empty (the first clip) and then holds
// the name of the last clip visited or kept, so that FindNextClip answers the
// clip after it whatever the removals and re-adds did to the store.
#include <reelbin/hxclipctl.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "frame/log_text.h"
#include "frame/registry.h"

namespace {

constexpr uint32_t kMarked = 1;
constexpr uint32_t kUnmarked = 0;
constexpr size_t kKeyChars = 8;

// The walks' name key: eight characters and a zero that stays.
struct NameKey {
  char text[kKeyChars + 1] = {};
  void Take(const CMasterClip& clip) noexcept { clip.GetString(text, clip.Record().pszClip, kKeyChars); }
};

bool IsSpecial(const char* name) noexcept { return name != nullptr && IsSpecialClip(name) != 0; }

// Visits every clip in name order with the lock held. visit answers whether
// the walk goes on after the clip it was given, or (after a delete) after
// the clip visited before it.
template <typename Visit>
uint32_t WalkClips(void* handle, const char* format, const char* failure, Visit visit) {
  CReelbin* instance = rbnInstanceOrLog(handle, format);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  NameKey key;
  CMasterClip clip;
  CReelbin::Guard guard(*instance);
  try {
    while (instance->FindNextClip(key.text, &clip, 0) != RBN_NOT_FOUND) {
      if (visit(*instance, clip)) key.Take(clip);
    }
  } catch (...) {
    LogApiError(failure);
  }
  return RBN_OK;
}

}  // namespace

extern "C" RBN_API uint32_t rbnMarkAllClips(void* handle) {
  return WalkClips(handle, "rbnMarkAllClips(0x%lX)", "exception-rbnMarkAllClips() ",
                   [](CReelbin& instance, CMasterClip& clip) {
                     instance.DelClip(&clip, StoreFlag::kQuiet);
                     clip.dwMark = kMarked;
                     instance.ReAddClip(&clip, StoreFlag::kQuiet);
                     return true;
                   });
}

extern "C" RBN_API uint32_t rbnUnMarkClip(void* handle, const char* name) {
  CReelbin* instance = rbnInstanceOrLog(handle, "rbnUnMarkClip(0x%lX)");
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  // No name finds no clip.
  if (name == nullptr) return RBN_OK;
  CMasterClip clip;
  CReelbin::Guard guard(*instance);
  try {
    if (instance->FindClips(name, &clip, 0) != RBN_NOT_FOUND && clip.dwMark == kMarked) {
      instance->DelClip(&clip, StoreFlag::kQuiet);
      clip.dwMark = kUnmarked;
      instance->ReAddClip(&clip, StoreFlag::kQuiet);
    }
  } catch (...) {
    LogApiError("exception-rbnUnMarkClip() ");
  }
  return RBN_OK;
}

// Shares its null-handle line with rbnMarkAllClips.
extern "C" RBN_API uint32_t rbnDeleteMarkedClips(void* handle) {
  return WalkClips(handle, "rbnMarkAllClips(0x%lX)", "exception-rbnDeleteMarkedClips() ",
                   [](CReelbin& instance, CMasterClip& clip) {
                     if (IsSpecial(clip.Record().pszClip) || clip.dwMark == kUnmarked) return true;
                     const uint32_t before = instance.GetNumClips();
                     instance.DelClip(&clip, StoreFlag::kQuiet);
                     // Deleted: the key stays, and the next request answers the
                     // clip that now follows the last one kept. A clip the
                     // delete could not remove is stepped over rather than
                     // asked for again and again.
                     return instance.GetNumClips() >= before;
                   });
}
