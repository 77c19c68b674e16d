// TrimClips: brings a clip space down to a number of clips by deleting the
// oldest first, one per pass.
//
// Each pass scans the store on cursor 0 for the clip with the smallest
// creation time (signed; -1 is unset and gives way to any clip); special clips
// are never candidates, and ties keep the clip found first. A pass starts
// from the clip the previous scan ended on, the clip that then sorted last.
// The delete goes through rbnDelClip, so the host's delete callback hears of
// every clip the trim removes.
#include <cstdio>

#include <reelbin/reelbin.h>

#include "command/command.h"
#include "frame/instance.h"
#include "store/log_text.h"
#include "forced_unwind.h"

namespace command {

namespace {

constexpr int64_t kUnset = -1;

bool IsOlderCandidate(const CMasterClip& clip, const CMasterClip& candidate) noexcept {
  if (IsSpecialClip(clip.Record().pszClip) != 0) return false;
  return clip.Record().llCreated < candidate.Record().llCreated || candidate.Record().llCreated == kUnset;
}

}  // namespace

uint32_t TrimClips(void* handle, CReelbin& instance, uint32_t count) {
  if (count == 0) return 0;
  CMasterClip walker;
  CMasterClip candidate;
  const uint32_t start = instance.GetNumClips();
  uint32_t clips = start;
  try {
    if (!Must(instance.GetClip(&walker, 1, 0))) return 0;
    if (count >= clips) return 0;
    // A pass deletes a clip, or finds the clip the previous pass deleted and
    // deletes nothing; then the next pass starts from a stored clip. Two
    // passes per clip to delete are therefore always enough.
    for (uint32_t passes = 2 * (clips - count) + 1; passes != 0; --passes) {
      candidate = walker;
      do {
        if (IsOlderCandidate(walker, candidate)) candidate = walker;
      } while (Must(instance.GetClip(&walker, 0, 0)));
      if (IsSpecialClip(candidate.Record().pszClip) != 0) return 0;
      Must(rbnDelClip(handle, &candidate) != RBN_FAILED);
      clips = instance.GetNumClips();
      if (count >= clips) return 0;
    }
  } HX_PASS_FORCED_UNWIND catch (...) {
    // The clips deleted so far stay deleted.
    char text[128];
    std::snprintf(text, sizeof text, "rbnSetMode() trim stopped after %u of %u clips deleted ", start - clips,
                  start - count);
    LogApiError(text);
    throw;
  }
  return 0;
}

}  // namespace command
