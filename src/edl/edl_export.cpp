// EDL export: rbnWriteEdl writes a clip space as an EDL through the house EDL
// layer; _rbnAddEdlLine and _rbnGetEdlLine deal in single line records.
//
// One line per clip, in name order, stepped with cursor 0: the clip's own
// record with its timeline place as record in and out points. Clips whose
// rbnEdlLeavesOut names are left out. The lock is
// held only around each step, never while the EDL layer writes.
#include <memory>
#include <new>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "store/log_text.h"
#include "frame/registry.h"
#include "forced_unwind.h"

namespace {

constexpr uint32_t kAccess = EDL_ACCESS_READ | EDL_ACCESS_WRITE;
constexpr int32_t kOneFrame = -1;

// The record and timeline in and out of one line. Out points are exclusive;
// a one-frame line is one frame long on both sides.
void SetLine(HXCLIP& line, const CMasterClip& clip) noexcept {
  line.dwRecIn = clip.Range().dwIn;
  if (line.lOneFrame == kOneFrame) {
    line.dwSrcOut = line.dwSrcIn + 1;
    line.dwRecOut = line.dwRecIn + 1;
  } else {
    line.dwRecOut = clip.Range().dwIn + clip.Range().dwDur;
  }
  line.dwLineFlags = EDL_LINE_VIDEO;
}

}  // namespace

extern "C" RBN_API uint32_t rbnWriteEdl(void* handle, const char* path, void*, const void* settings) {
  // Read once: a handle that is not open is answered as a null one.
  CReelbin* instance = rbnInstance(handle);
  EDLLISTSTRUCT local;
  edlInitEdlListStruct(&local);
  if (settings != nullptr) {
    hxOSCopyMemory(&local, settings, sizeof local);
  } else {
    local.dwFormat = EDL_FORMAT_CMX3600;
  }

  std::unique_ptr<CMasterClip> clip(new (std::nothrow) CMasterClip);
  if (clip == nullptr) return RBN_FAILED;
  // The walk restarts cursor 0 itself; this first step only logs a null handle.
  rbnGetClip(handle, clip.get(), 1, 0);

  HXEDL edl = edlOpen(path, kAccess, EDL_CREATE_ALWAYS, &local);
  if (edl == 0) edl = edlOpen(path, kAccess, EDL_TRUNCATE_EXISTING, &local);
  if (edl == 0) return RBN_FAILED;

  bool complete = true;
  uint32_t restart = 1;
  HXCLIP line;
  for (;;) {
    hxOSZeroMemory(&line, sizeof line);
    bool found = false;
    // Held past the step only for a line whose file name is lent.
    bool locked = false;
    while (!found) {
      if (locked) instance->Unlock();
      locked = false;
      if (instance == nullptr) {
        ErrOut("rbnGetClip(0x%lX)", RBN_E_NULL_HANDLE);
        break;
      }
      instance->Lock();
      locked = true;
      CReelbin::Step stepped = instance->GetClip(clip.get(), restart, 0);
      if (stepped == CReelbin::Step::kFailed) {
        // No memory for the clip's copy: its file name is lent instead, and
        // the lock stays held until the line is written, so that the clip
        // cannot go meanwhile.
        stepped = instance->GetClip(clip.get(), restart, 0, true);
      } else {
        instance->Unlock();
        locked = false;
      }
      if (stepped != CReelbin::Step::kClip) break;
      restart = 0;
      clip->GetClip(&line);
      found = !rbnEdlLeavesOut(line.pszClip);
    }
    if (!found) {
      if (locked) instance->Unlock();
      break;
    }
    // After a line that failed the file is lost, but the walk goes on to its
    // end, so that cursor 0 is left where a whole walk leaves it.
    if (complete) {
      SetLine(line, *clip);
      // The line's names point into the clip: written before the next step.
      if (edlWriteLine(edl, &line) == 0) complete = false;
    }
    if (locked) instance->Unlock();
  }
  if (edlClose(edl) == 0) complete = false;
  return complete ? RBN_OK : RBN_FAILED;
}

extern "C" RBN_API uint32_t _rbnAddEdlLine(void* handle, HXCLIP* record, void* user) {
  constexpr const char* kFormat = "rbnAddEdlLine(0x%lX)";
  CReelbin* instance = rbnInstance(handle);
  if (instance == nullptr || record == nullptr) {
    ErrOut(kFormat, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  try {
    CClip line(record, record->dwRecIn, 0, user);
    CMasterClip clip(&line);
    clip.Record().llCreated = record->llCreated;
    // The add callback is asked; a refusal is no failure of the line.
    if (instance->AddClip(&clip, StoreFlag::kNotify) == CReelbin::Added::kFailed) return RBN_FAILED;
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogApiError("exception-rbnAddEdlLine() ");
    return RBN_FAILED;
  }
  return RBN_OK;
}

extern "C" RBN_API uint32_t _rbnGetEdlLine(void* handle, HXCLIP* record) {
  if (rbnInstance(handle) == nullptr || record == nullptr) {
    ErrOut("Reelbin(0x%lX)", RBN_E_EDL_LINE);
    return RBN_E_EDL_LINE;
  }
  hxOSZeroMemory(record, sizeof *record);
  return RBN_OK;
}
