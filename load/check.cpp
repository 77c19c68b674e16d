// The checks an EDL write makes before the library writes it: what the
// EDL's two-digit hours can carry, and which clips it leaves out.
#include <algorithm>
#include <cstring>
#include <new>

#include <cxxabi.h>

#include <reelbin/reelbin_load.h>

#include "edl_clips.h"
#include "layout.h"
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

// The events an EDL of the clips reads back as: each clip at its record,
// the record start moved on by its timeline place, on a 24-hour clock.
std::vector<EdlEvent> WrittenEvents(const std::vector<const ClipRow*>& clips, uint32_t start, int64_t day) {
  std::vector<EdlEvent> events;
  events.reserve(clips.size());
  const auto clock = [day](uint64_t frames) { return static_cast<uint32_t>(frames % static_cast<uint64_t>(day)); };
  for (const ClipRow* clip : clips) {
    EdlEvent event;
    event.line = static_cast<uint32_t>(events.size() + 1);
    event.srcIn = clip->srcIn;
    event.srcOut = clip->srcOut;
    event.recIn = clock(uint64_t{start} + clip->tlIn);
    const uint32_t out = clock(uint64_t{start} + clip->tlIn + clip->tlDur);
    // An out before the in reads as running past midnight.
    event.recOut = out < event.recIn ? static_cast<uint32_t>(out + static_cast<uint64_t>(day)) : out;
    event.channels = "V";
    event.clip = Trimmed(clip->name);
    event.file = clip->file;
    events.push_back(std::move(event));
  }
  return events;
}

// The first clip that an EDL of the clips would not read back to where it
// lies, laid out as a load lays the EDL out; clips.size() when every one
// would. back gets that clip as it would read back.
size_t FirstNotReadBack(const std::vector<const ClipRow*>& clips, uint32_t start, int64_t day, ClipRow* back) {
  if (clips.empty()) return 0;
  const std::vector<EdlEvent> events = WrittenEvents(clips, start, day);
  std::vector<NotApplied> ignored;
  const Takes named = NameTakes(events, std::vector<bool>(events.size(), false), &ignored);
  std::vector<size_t> eventOf;
  const std::vector<ClipRow> rows = TakeRows(events, named.takes, &eventOf);
  const int32_t spacing =
      RecordSpacing(rows, events, eventOf, RecordGaps(events, named.takes, day), events[named.takes[0].event].recIn, day);
  Space scratch{Space::ScratchTag{}};
  if (!scratch.ok()) throw std::bad_alloc();
  AddRows(scratch, rows, spacing, {}, {});
  std::vector<ClipRow> stored;
  if (!scratch.List(&stored)) throw std::bad_alloc();
  for (size_t i = 0; i < clips.size(); ++i) {
    const ClipRow& clip = *clips[i];
    if (i >= stored.size()) return i;
    const ClipRow& read = stored[i];
    // Read back, the first event starts the record; places are relative to it.
    const bool same = read.name == clip.name && read.srcIn == clip.srcIn && read.srcOut == clip.srcOut &&
                      read.tlDur == clip.tlDur && read.tlIn - stored[0].tlIn == clip.tlIn - clips[0]->tlIn;
    if (!same) {
      *back = read;
      back->tlIn -= stored[0].tlIn;
      return i;
    }
  }
  return clips.size();
}

uint32_t Check(void* handle, const EDLLISTSTRUCT& settings, const Notices& input, const Notices& output,
               RBLLINEPROC lineOf, void* user, RBLWRITECHECK* check) {
  const Counting counting{settings.dwFrameRate, settings.dwDropFrame == 1};
  const int64_t day = DayFrames(counting);
  Space space(handle);
  std::vector<ClipRow> clips;
  if (!space.List(&clips)) return RBL_E_NOT_CLIPS;
  uint64_t end = 0;
  std::vector<const ClipRow*> written;
  const auto lineOfClip = [&](const ClipRow& clip) { return lineOf != nullptr ? lineOf(user, clip.name.c_str()) : 0u; };
  for (const ClipRow& clip : clips) {
    if (rbnEdlLeavesOut(clip.name.c_str()) != 0) {
      ++check->qwLeftOut;
      continue;
    }
    ++check->qwEvents;
    written.push_back(&clip);
    end = std::max<uint64_t>(end, uint64_t{settings.dwRecordStart} + clip.tlIn + clip.tlDur);
    // Source points wrap at 24 hours like record points, but nothing tells
    // a reader which day of a source is meant.
    if (clip.srcOut >= day || clip.srcIn >= day) {
      input.Error("source", lineOfClip(clip),
                  clip.name + "'s source runs to " + Timecode(clip.srcOut, counting) +
                      ", 24 hours or more, which an EDL's two-digit hours cannot carry");
      ++check->qwUncarried;
    } else if (clip.srcOut < clip.srcIn) {
      input.Error("source", lineOfClip(clip), clip.name + "'s source out is before its in, which an EDL reads as no clip");
      ++check->qwUncarried;
    }
  }
  check->qwLastRecordOut = end;
  // What cannot be read back where it lies (a layout switched off, gaps
  // past what a 24-hour record shows) is not written either: the reader
  // would give other clips.
  if (check->qwUncarried == 0) {
    ClipRow back;
    const size_t at = FirstNotReadBack(written, settings.dwRecordStart, day, &back);
    if (at < written.size()) {
      const ClipRow& clip = *written[at];
      input.Error("read back", lineOfClip(clip),
                  clip.name + " would read back at timeline place " + std::to_string(back.tlIn) + " for " +
                      std::to_string(back.tlDur) + " frames, not at " + std::to_string(clip.tlIn - written[0]->tlIn) +
                      " for " + std::to_string(clip.tlDur) + ": an EDL's records cannot carry the layout at spacing " +
                      std::to_string(space.Spacing()));
      ++check->qwUncarried;
    }
  }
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
