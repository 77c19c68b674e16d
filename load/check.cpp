// The checks an EDL write makes before the library writes it: what the
// EDL's two-digit hours can carry, and which clips it leaves out.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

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

// The clamp an add applies where it places a clip, in the clip space's
// wrapping 32-bit arithmetic: a clip whose length its place does not keep
// takes its source length, cut at the timeline's end.
void Clamp(uint32_t* in, uint32_t* dur, uint32_t length) noexcept {
  const uint32_t end = *in + *dur;
  if (end <= length && end > 1) return;
  if (*in > RBN_MAX_TIMELINE_IN) *in = RBN_MAX_TIMELINE_IN;
  const uint32_t fullEnd = *in + length;
  *dur = fullEnd <= RBN_MAX_TIMELINE_IN || length == RBN_MAX_TIMELINE_IN ? length : RBN_MAX_TIMELINE_END - *in;
}

// The read back of the clips an EDL would carry, clip by clip as a walk
// hands them over, without a scratch clip space: where the clips' names
// read back as they are, in name order (each a name of its own, no blanks
// around it, no longer than the clip space keeps), each is added last, so
// that the reader's clip space places it after the one before at the
// spacing of the first gap; the clamp is all that can move it. Where that
// does not hold (or the first gap is negative, which the reader tries out),
// possible() turns false and the read back is made in a scratch clip
// space instead.
class ReadBack {
public:
  ReadBack(uint32_t start, int64_t day) : m_start(start), m_day(day) {}

  bool possible() const noexcept { return m_possible; }
  // The first clip that does not read back where it lies, and where it would.
  const std::optional<ClipRow>& clip() const noexcept { return m_clip; }
  const ClipRow& back() const noexcept { return m_back; }

  void Add(const ClipRow& clip) {
    if (!m_possible) return;
    const uint64_t day = static_cast<uint64_t>(m_day);
    // No longer than a clip space keeps (so not cut), no blank around it.
    const bool named = !clip.name.empty() && clip.name.size() <= RBN_NAME_LENGTH && clip.name.front() != ' ' &&
                       clip.name.back() != ' ' && (m_count == 0 || m_last < clip.name);
    if (!named || clip.tlDur >= day) {
      m_possible = false;
      return;
    }
    // The record an EDL gives it, as WrittenEvents writes it.
    const auto recIn = static_cast<uint32_t>((uint64_t{m_start} + clip.tlIn) % day);
    const auto out = static_cast<uint32_t>((uint64_t{m_start} + clip.tlIn + clip.tlDur) % day);
    const uint32_t recOut = out < recIn ? static_cast<uint32_t>(out + day) : out;
    uint32_t in = 0;
    if (m_count == 1) {
      const int64_t gap = ClockDiff(recIn, m_lastRecOut, m_day);
      if (gap < 0 || !Settable(gap)) {
        m_possible = false;
        return;
      }
      m_spacing = static_cast<int32_t>(gap);
    }
    if (m_count > 0) in = m_in + m_dur + static_cast<uint32_t>(m_spacing);
    uint32_t dur = recOut - recIn;
    Clamp(&in, &dur, clip.srcOut - clip.srcIn);
    if (m_count == 0) {
      m_firstIn = in;
      m_firstTlIn = clip.tlIn;
    }
    if (!m_clip && (dur != clip.tlDur || in - m_firstIn != clip.tlIn - m_firstTlIn)) {
      m_clip = clip;
      m_back = clip;
      m_back.tlIn = in - m_firstIn;
      m_back.tlDur = dur;
    }
    m_last = clip.name;
    m_lastRecOut = recOut;
    m_in = in;
    m_dur = dur;
    ++m_count;
  }

private:
  uint32_t m_start;
  int64_t m_day;
  bool m_possible = true;
  uint64_t m_count = 0;
  std::string m_last;
  uint32_t m_lastRecOut = 0;
  int32_t m_spacing = 0;
  uint32_t m_in = 0, m_dur = 0;  // where the reader put the clip before
  uint32_t m_firstIn = 0, m_firstTlIn = 0;
  std::optional<ClipRow> m_clip;
  ClipRow m_back;
};

uint32_t Check(void* handle, const EDLLISTSTRUCT& settings, const Notices& input, const Notices& output,
               RBLLINEPROC lineOf, void* user, RBLWRITECHECK* check) {
  const Counting counting{settings.dwFrameRate, settings.dwDropFrame == 1};
  const int64_t day = DayFrames(counting);
  Space space(handle);
  uint64_t end = 0;
  uint32_t firstTlIn = 0;
  ReadBack readBack(settings.dwRecordStart, day);
  const auto lineOfClip = [&](const ClipRow& clip) { return lineOf != nullptr ? lineOf(user, clip.name.c_str()) : 0u; };
  // One walk says what every clip needs; the copy of the clips a scratch
  // read back needs is made only when it is needed.
  const bool walked = space.Each([&](const ClipRow& clip) {
    if (rbnEdlLeavesOut(clip.name.c_str()) != 0) {
      ++check->qwLeftOut;
      return;
    }
    if (check->qwEvents++ == 0) firstTlIn = clip.tlIn;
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
    if (check->qwUncarried == 0) readBack.Add(clip);
  });
  if (!walked) return RBL_E_NOT_CLIPS;
  check->qwLastRecordOut = end;
  // What cannot be read back where it lies (a layout switched off, gaps
  // past what a 24-hour record shows) is not written either: the reader
  // would give other clips.
  if (check->qwUncarried == 0) {
    std::optional<ClipRow> clip = readBack.clip();
    ClipRow back = readBack.back();
    if (!readBack.possible()) {
      clip.reset();
      std::vector<ClipRow> clips;
      if (!space.List(&clips)) return RBL_E_NOT_CLIPS;
      std::vector<const ClipRow*> written;
      for (const ClipRow& stored : clips) {
        if (rbnEdlLeavesOut(stored.name.c_str()) == 0) written.push_back(&stored);
      }
      const size_t at = FirstNotReadBack(written, settings.dwRecordStart, day, &back);
      if (at < written.size()) clip = *written[at];
    }
    if (clip) {
      input.Error("read back", lineOfClip(*clip),
                  clip->name + " would read back at timeline place " + std::to_string(back.tlIn) + " for " +
                      std::to_string(back.tlDur) + " frames, not at " + std::to_string(clip->tlIn - firstTlIn) +
                      " for " + std::to_string(clip->tlDur) + ": an EDL's records cannot carry the layout at spacing " +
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
