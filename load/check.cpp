// The checks an EDL write makes before the library writes it: what the
// EDL's two-digit hours can carry, and which clips it leaves out.
#include <algorithm>
#include <cstring>
#include <new>

#include <cxxabi.h>

#include <reelbin/reelbin_load.h>

#include "notices.h"
#include "read.h"
#include "space.h"
#include "text.h"

namespace rbload {

namespace {

std::string Timecode(uint64_t frames, const Counting& counting) {
  const EDLTIMECODE tc{counting.fps, counting.drop ? 1u : 0u};
  char text[EDL_TIMECODE_SIZE];
  return edlFormatTimecode(&tc, frames, text, sizeof text) > 0 ? std::string(text) : std::to_string(frames);
}

uint32_t Check(void* handle, const EDLLISTSTRUCT& settings, const Notices& input, const Notices& output,
               RBLLINEPROC lineOf, void* user, RBLWRITECHECK* check) {
  const Counting counting{settings.dwFrameRate, settings.dwDropFrame == 1};
  const int64_t day = DayFrames(counting);
  Space space(handle);
  std::vector<ClipRow> clips;
  if (!space.List(&clips)) return RBL_E_NOT_CLIPS;
  uint64_t end = 0;
  for (const ClipRow& clip : clips) {
    if (rbnEdlLeavesOut(clip.name.c_str()) != 0) {
      ++check->qwLeftOut;
      continue;
    }
    ++check->qwEvents;
    end = std::max<uint64_t>(end, uint64_t{settings.dwRecordStart} + clip.tlIn + clip.tlDur);
    // Source points wrap at 24 hours like record points, but nothing tells
    // a reader which day of a source is meant.
    if (clip.srcOut >= day || clip.srcIn >= day) {
      const uint32_t line = lineOf != nullptr ? lineOf(user, clip.name.c_str()) : 0;
      input.Error("source", line,
                  clip.name + "'s source runs to " + Timecode(clip.srcOut, counting) +
                      ", 24 hours or more, which an EDL's two-digit hours cannot carry");
      ++check->qwUncarried;
    }
  }
  check->qwLastRecordOut = end;
  if (check->qwUncarried > 0) {
    output.Error("not written", 0, "EDL not written");
    return RBL_E_UNWRITABLE;
  }
  if (end > static_cast<uint64_t>(day)) {
    check->dwPassesDay = 1;
    output.Warning("day", 0,
                   "the list passes 24 hours (its last record out is " + Timecode(end, counting) +
                       "); its record timecodes wrap at midnight as SMPTE timecode does");
  }
  return RBL_OK;
}

}  // namespace

}  // namespace rbload

extern "C" RBL_API uint32_t rblCheckEdlWrite(void* space, const EDLLISTSTRUCT* settings, const char* input,
                                             const char* output, RBLLINEPROC lineOf, RBLNOTICEPROC onNotice, void* user,
                                             RBLWRITECHECK* check) {
  if (space == nullptr || settings == nullptr || (check != nullptr && check->dwSize < sizeof *check)) {
    return RBL_E_ARGUMENT;
  }
  RBLWRITECHECK local{};
  RBLWRITECHECK* out = check != nullptr ? check : &local;
  const uint32_t size = out->dwSize;
  std::memset(out, 0, sizeof *out);
  out->dwSize = size;
  if (edlSettingsValid(settings) == 0) return RBL_E_OPTIONS;
  try {
    const rbload::Notices inputNotices(input != nullptr ? input : "", onNotice, user);
    const rbload::Notices outputNotices(output != nullptr ? output : "", onNotice, user);
    return rbload::Check(space, *settings, inputNotices, outputNotices, lineOf, user, out);
  } catch (const abi::__forced_unwind&) {
    throw;  // a thread being ended or cancelled in a callback goes on ending
  } catch (...) {
    return RBL_E_NO_MEMORY;
  }
}
