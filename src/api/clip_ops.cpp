// The exported clip operations: add, delete, find, step through, translate,
// the clip spacing and the callbacks.
//
// Each is a short frame: check the handle (one that is not open is answered
// as a null one) and the arguments, take the instance lock where the clip
// space must hold still between two instance operations, call the instance,
// map its result to a status.
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "api/host_key.h"
#include "frame/instance.h"
#include "store/log_text.h"
#include "frame/registry.h"

namespace {

struct Checked {
  CReelbin* instance;  // null when the call is answered with status
  uint32_t status;
};

// The handle check, then the argument the call cannot go without; each
// refusal is logged with the function's own format.
Checked Check(void* handle, const void* required, const char* format) {
  CReelbin* instance = rbnInstanceOrLog(handle, format);
  if (instance == nullptr) return {nullptr, RBN_E_NULL_HANDLE};
  if (required == nullptr) {
    ErrOut(format, RBN_E_MISSING_ARG);
    return {nullptr, RBN_E_MISSING_ARG};
  }
  return {instance, RBN_OK};
}
}  // namespace

extern "C" RBN_API uint32_t rbnAddClip(void* handle, CMasterClip* clip) {
  constexpr const char* kFormat = "rbnAddClip(0x%lX)";
  const auto [instance, status] = Check(handle, clip, kFormat);
  if (instance == nullptr) return status;
  if (clip->Record().pszClip == nullptr) return RBN_FAILED;
  // An empty name, or one that begins with a blank.
  if ((static_cast<unsigned char>(clip->Record().pszClip[0]) & 0xDF) == 0) {
    LogApiError("Attempting to add clip with no name");
    ErrOut(kFormat, RBN_E_NOT_ADDED);
    return RBN_E_NOT_ADDED;
  }
  if (instance->AddClip(clip, StoreFlag::kNotify) != CReelbin::Added::kTaken) {
    ErrOut(kFormat, RBN_E_NOT_ADDED);
    return RBN_E_NOT_ADDED;
  }
  return RBN_OK;
}

extern "C" RBN_API uint32_t rbnDelClip(void* handle, CMasterClip* clip) {
  constexpr const char* kFormat = "rbnDelClip(0x%lX)";
  const auto [instance, status] = Check(handle, clip, kFormat);
  if (instance == nullptr) return status;
  const HostKey key(clip->Record().pszClip);
  if (IsSpecialClip(key.text) != 0) return RBN_OK;
  // The host's clip becomes the stored clip the name finds, which is then
  // the one removed. The empty key finds the first clip whatever its name:
  // a clip without a name deletes only a stored clip without one, never the
  // first clip.
  switch (instance->DelNamed(key.text, clip, StoreFlag::kNotify, true)) {
    case CReelbin::Removed::kRemoved: return RBN_OK;
    case CReelbin::Removed::kNotFound: break;
    case CReelbin::Removed::kFailed: return RBN_FAILED;
  }
  ErrOut(kFormat, RBN_E_DELETE_NOT_FOUND);
  return RBN_E_DELETE_NOT_FOUND;
}

extern "C" RBN_API uint32_t rbnFindClip(void* handle, uint32_t flags, char* name, CMasterClip* clip) {
  constexpr const char* kFormat = "rbnFind(0x%lX)";
  const auto [instance, status] = Check(handle, name != nullptr ? clip : nullptr, kFormat);
  if (instance == nullptr) return status;
  strStripEnd(name, timeline::kNameChars);
  const HostKey key(name);
  CReelbin::Guard guard(*instance);
  // The clip found goes straight to the host's object, so that a copy that
  // fails changes nothing: not the host's clip, the current name or cursor 0.
  const FindResult found = instance->FindClips(key.text, clip, flags);
  if (found.failed) return RBN_FAILED;
  if (found.found) return found.value;
  if ((flags & RBN_FIND_FIRST_IF_MISSING) != 0) {
    const CReelbin::Step first = instance->GetClip(clip, 1, 0);
    if (first == CReelbin::Step::kFailed) return RBN_FAILED;
    if (first == CReelbin::Step::kClip) return 1;
  }
  // Nothing found: the host then holds an empty clip, which takes no memory.
  const CMasterClip empty;
  clip->SetClip(empty);
  return (flags & RBN_FIND_FIRST_IF_MISSING) != 0 ? 0 : found.value;
}

extern "C" RBN_API uint32_t rbnGetClip(void* handle, CMasterClip* clip, uint32_t restart, uint32_t selector) {
  constexpr const char* kFormat = "rbnGetClip(0x%lX)";
  const auto [instance, status] = Check(handle, clip, kFormat);
  if (instance == nullptr) return status;
  // One instance operation, which takes the lock itself.
  switch (instance->GetClip(clip, restart, selector)) {
    case CReelbin::Step::kClip: return RBN_OK;
    case CReelbin::Step::kEnd: return RBN_NO_MORE_CLIPS;
    case CReelbin::Step::kFailed: break;
  }
  return RBN_FAILED;
}

extern "C" RBN_API uint32_t rbnTranslate(void* handle, uint32_t flags, uint32_t value) {
  CReelbin* instance = rbnInstanceOrLog(handle, "rbnTranslate(0x%lX)");
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  CReelbin::Guard guard(*instance);
  // Only numbers go back to the host: no clip is copied, so nothing can fail.
  const FindResult found = instance->Translate(value, nullptr);
  if ((flags & RBN_FIND_FIRST_IF_MISSING) != 0 && !found.found && !found.failed) {
    return instance->FindClips("", nullptr, flags).value;
  }
  return found.failed ? RBN_FAILED : found.value;
}

extern "C" RBN_API uint32_t rbnSetClipSpacing(void* handle, int32_t spacing) {
  CReelbin* instance = rbnInstance(handle);
  if (instance == nullptr) return RBN_FAILED;
  return instance->SetClipSpacing(spacing);
}

extern "C" RBN_API uint32_t rbnSetAddCallback(void* handle, intptr_t user, RBNCALLBACK fn) {
  CReelbin* instance = rbnInstanceOrLog(handle, "rbnSetAddCallback(0x%lX)");
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  instance->SetAddCallback(user, fn);
  return RBN_OK;
}

extern "C" RBN_API uint32_t rbnSetDelCallback(void* handle, intptr_t user, RBNCALLBACK fn) {
  CReelbin* instance = rbnInstanceOrLog(handle, "rbnSetDelCallback(0x%lX)");
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  instance->SetDelCallback(user, fn);
  return RBN_OK;
}

extern "C" RBN_API uint32_t rbnSetChangeCallback(void*, intptr_t, RBNCALLBACK) { return RBN_OK; }
