// House EDL layer: the CMX 3600 reader behind edlReadBuffer and edlReadFile.
//
// The reader takes any bytes. It walks the buffer once, line by line (LF,
// CR-LF or CR alone; a line longer than EDL_LINE_MAX is an error and
// skipped), and keeps at most one line and the event lines of one run of an
// event number (at most kRunMax of them), so its memory is bounded by the
// line limit whatever the input. A run's events are handed over once the
// next event number or the end of the text shows that no more lines belong
// to them.
//
// The lines it knows:
//
//   TITLE: Evening bulletin                 the list's title
//   FCM: DROP FRAME | NON-DROP FRAME        counting of the timecodes below it
//   001  REEL  V  C        <src in> <src out> <rec in> <rec out>
//   002  REEL  AA/V  D    030  ...          a transition with its duration
//   * FROM CLIP NAME: ...                   clip name (outgoing side)
//   * TO CLIP NAME: ...                     clip name (incoming side)
//   * SOURCE FILE: ...                      the clip's file
//   * LOC: ..., * ASC_SOP ..., * ASC_SAT    read, not applied
//   * anything else                         skipped
//   M2 ..., SPLIT: ..., AUD ...,            read, not applied
//   EFFECTS NAME IS ...
//   REM ..., >>> SOURCE ..., FINAL RECORD DURATION ...   skipped
//
// Comment lines of the known keys without their '*' are comments too.
#include <reelbin/hxedlconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timecode.h"

namespace {

using hxedl::Timecode;

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
char Upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether text begins with word (upper case), letter case ignored.
bool StartsWith(std::string_view text, std::string_view word) noexcept {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(text[i]) != word[i]) return false;
  }
  return true;
}

bool AllDigits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    if (at > start) fields.push_back(text.substr(start, at - start));
  }
  return fields;
}

// A channel field: V, B, A, A<n>, AA, NONE, joined by '/' (AA/V, A/V).
bool ChannelsValid(std::string_view text) noexcept {
  if (text.empty()) return false;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(text.find('/', at), text.size());
    std::string_view part = text.substr(at, end - at);
    std::string upper;
    for (char c : part) upper += Upper(c);
    const bool known = upper == "V" || upper == "B" || upper == "AA" || upper == "NONE" ||
                       (upper.size() >= 1 && upper[0] == 'A' && (upper.size() == 1 || AllDigits(upper.substr(1))) &&
                        upper.size() <= 3);
    if (!known) return false;
    if (end == text.size()) return true;
    at = end + 1;
  }
}

// C, D, W, W<code>, K, KB, KO: the transition letter, or 0.
char TransitionOf(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const char kind = Upper(text[0]);
  std::string_view rest = text.substr(1);
  switch (kind) {
    case 'C':
    case 'D':
      return rest.empty() ? kind : 0;
    case 'W':
      return rest.empty() || (AllDigits(rest) && rest.size() <= 3) ? kind : 0;
    case 'K':
      return rest.empty() || (rest.size() == 1 && (Upper(rest[0]) == 'B' || Upper(rest[0]) == 'O')) ? kind : 0;
    default:
      return 0;
  }
}

// Event lines of one run of an event number kept before the run is handed
// over; a longer run is handed over in parts.
constexpr size_t kRunMax = 32;

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The comment keys that some systems write without their '*'.
constexpr const char* kCommentKeys[] = {"FROM CLIP NAME:", "TO CLIP NAME:", "KEY CLIP NAME:", "SOURCE FILE:",
                                        "LOC:",            "ASC_SOP",       "ASC_SAT",        "COMMENT:"};

struct Event {
  uint32_t line = 0;
  uint32_t number = 0;
  uint32_t srcIn = 0, srcOut = 0, recIn = 0, recOut = 0;
  bool drop = false;
  char transition = 'C';
  uint32_t transitionFrames = 0;
  std::string reel;
  std::string channels;
  std::optional<std::string> fromClip;
  std::optional<std::string> toClip;
  std::optional<std::string> file;
  bool speedChange = false;  // an M2 line of its own follows it
  bool outgoing = false;     // a cut line that names a transition's outgoing clip
  bool refused = false;
};

std::optional<std::string> Named(const std::optional<std::string>& name) {
  if (!name || Trim(*name).empty()) return std::nullopt;
  return std::string(Trim(*name));
}

class Reader {
public:
  Reader(const EDLLISTSTRUCT& settings, EDLEVENTPROC onEvent, EDLMESSAGEPROC onMessage, void* user)
      : m_timecode{settings.dwFrameRate, settings.dwDropFrame == 1},
        m_onEvent(onEvent), m_onMessage(onMessage), m_user(user) {
    m_result.dwDropFrame = settings.dwDropFrame;
  }

  void Read(const char* text, size_t length) {
    size_t at = 0;
    while (at < length) {
      size_t end = at;
      while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
      size_t next = end;
      if (end < length) {
        next = end + 1;
        if (text[end] == '\r' && next < length && text[next] == '\n') ++next;
      }
      ++m_line;
      if (end - at > EDL_LINE_MAX) {
        Error(m_line, "line longer than " + std::to_string(EDL_LINE_MAX) + " bytes");
      } else {
        Line(std::string_view(text + at, end - at));
      }
      at = next;
    }
    HandOver();
    if (m_unstarred.count > 0) {
      std::string what = "comment lines without '*' read as comments";
      if (m_unstarred.count > 1) what += " (" + std::to_string(m_unstarred.count) + " lines)";
      Message(EDL_MSG_WARNING, m_unstarred.first, what);
    }
    m_result.dwLines = m_line;
  }

  EDLREADRESULT& Result() { return m_result; }

private:
  struct Seen {
    uint32_t count = 0;
    uint32_t first = 0;
  };

  void Message(uint32_t kind, uint32_t line, const std::string& what) {
    if (kind == EDL_MSG_ERROR) ++m_result.dwErrors;
    if (kind == EDL_MSG_NOT_APPLIED) ++m_result.dwNotApplied;
    if (kind == EDL_MSG_WARNING) ++m_result.dwWarnings;
    if (m_onMessage != nullptr) m_onMessage(m_user, kind, line, what.c_str());
  }
  void Error(uint32_t line, const std::string& what) { Message(EDL_MSG_ERROR, line, what); }
  void NotApplied(const char* kind) { Message(EDL_MSG_NOT_APPLIED, m_line, std::string(kind) + " not applied"); }

  void Line(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return Error(m_line, "NUL byte in line");
    const std::string_view text = Trim(line);
    if (text.empty()) return;
    if (text[0] == '*') return Comment(Trim(text.substr(1)));
    if (StartsWith(text, "TITLE:")) return Title(Trim(text.substr(6)));
    if (StartsWith(text, "FCM:")) return FrameCodeMode(Trim(text.substr(4)));
    if (IsDigit(text[0])) return EventLine(text);
    if (StartsWith(text, "M2 ") || StartsWith(text, "M2\t")) {
      if (!m_run.empty()) m_run.back().speedChange = true;
      return NotApplied("M2 speed change");
    }
    if (StartsWith(text, "SPLIT:")) return NotApplied("SPLIT delay");
    if (StartsWith(text, "AUD ") || StartsWith(text, "AUD\t")) return NotApplied("AUD channels");
    if (StartsWith(text, "EFFECTS NAME IS")) return NotApplied("effect name");
    for (const char* skipped : {"REM", ">>> SOURCE", "FINAL RECORD DURATION"}) {
      if (StartsWith(text, skipped)) return;
    }
    for (const char* key : kCommentKeys) {
      if (!StartsWith(text, key)) continue;
      if (m_unstarred.count++ == 0) m_unstarred.first = m_line;
      return Comment(text);
    }
    std::string shown(text.substr(0, 40));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    Error(m_line, "not an EDL line: '" + shown + (text.size() > 40 ? "...'" : "'"));
  }

  void Title(std::string_view title) {
    if (m_result.dwHasTitle != 0) return;
    m_result.dwHasTitle = 1;
    const size_t n = std::min(title.size(), sizeof m_result.szTitle - 1);
    std::memcpy(m_result.szTitle, title.data(), n);
    m_result.szTitle[n] = '\0';
  }

  void FrameCodeMode(std::string_view mode) {
    std::string upper;
    for (char c : mode) upper += IsBlank(c) ? ' ' : Upper(c);
    bool drop = false;
    if (upper == "DROP FRAME") {
      drop = true;
    } else if (upper != "NON-DROP FRAME" && upper != "NON DROP FRAME") {
      return Error(m_line, "unknown FCM: mode");
    }
    if (drop && m_timecode.rate != 30 && m_timecode.rate != 60) {
      return Error(m_line, "drop frame needs 30 or 60 frames per second");
    }
    if (!m_seenFcm) m_result.dwDropFrame = drop ? 1 : 0;
    m_seenFcm = true;
    m_timecode.drop = drop;
  }

  // "FROM CLIP NAME: x", "SOURCE FILE: x" and the like, the '*' taken off.
  void Comment(std::string_view text) {
    if (StartsWith(text, "LOC:")) return NotApplied("LOC marker");
    if (StartsWith(text, "ASC_SOP") || StartsWith(text, "ASC_SAT")) return NotApplied("colour decision");
    if (m_run.empty()) return;
    struct Kind { const char* label; std::optional<std::string> Event::*field; };
    for (const Kind& kind : {Kind{"FROM CLIP NAME:", &Event::fromClip}, Kind{"TO CLIP NAME:", &Event::toClip},
                             Kind{"SOURCE FILE:", &Event::file}}) {
      if (!StartsWith(text, kind.label)) continue;
      std::string_view value = text.substr(std::strlen(kind.label));
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      m_run.back().*kind.field = std::string(value);
      return;
    }
  }

  // Why a timecode field does not read: a frame number too large for the
  // rate is worth its own words, as lists of another rate show it.
  std::string TimecodeError(const char* name, std::string_view field) const {
    const size_t last = field.find_last_of(":;");
    if (last != std::string_view::npos && last + 3 == field.size() && IsDigit(field[last + 1]) &&
        IsDigit(field[last + 2])) {
      const uint32_t frame = static_cast<uint32_t>((field[last + 1] - '0') * 10 + (field[last + 2] - '0'));
      if (frame >= m_timecode.rate) {
        return std::string(name) + " frame " + std::string(field.substr(last + 1)) + " too large for " +
               std::to_string(m_timecode.rate) + " fps";
      }
    }
    return std::string("bad ") + name + " timecode '" + std::string(field.substr(0, 24)) + "'";
  }

  void EventLine(std::string_view text) {
    const std::vector<std::string_view> fields = Fields(text);
    if (fields.size() != 8 && fields.size() != 9) {
      return Error(m_line, "event line needs 8 or 9 fields, has " + std::to_string(fields.size()));
    }
    if (!AllDigits(fields[0]) || fields[0].size() < 3 || fields[0].size() > 6) {
      return Error(m_line, "event number must be 3 to 6 digits");
    }
    Event event;
    event.line = m_line;
    for (char c : fields[0]) event.number = event.number * 10 + static_cast<uint32_t>(c - '0');
    event.reel = std::string(fields[1]);
    if (!ChannelsValid(fields[2])) {
      return Error(m_line, "unknown channels '" + std::string(fields[2].substr(0, 16)) + "'");
    }
    event.channels = std::string(fields[2]);
    event.transition = TransitionOf(fields[3]);
    if (event.transition == 0) {
      return Error(m_line, "unknown transition '" + std::string(fields[3].substr(0, 16)) + "'");
    }
    size_t next = 4;
    if (fields.size() == 9) {
      if (!AllDigits(fields[4]) || fields[4].size() > 3) {
        return Error(m_line, "transition duration must be 1 to 3 digits");
      }
      for (char c : fields[4]) event.transitionFrames = event.transitionFrames * 10 + static_cast<uint32_t>(c - '0');
      next = 5;
    } else if (event.transition != 'C') {
      return Error(m_line, std::string("transition ") + event.transition + " needs a duration");
    }
    uint32_t* points[4] = {&event.srcIn, &event.srcOut, &event.recIn, &event.recOut};
    static const char* const kNames[4] = {"source in", "source out", "record in", "record out"};
    for (size_t i = 0; i < 4; ++i) {
      const std::optional<uint32_t> frames = m_timecode.parse(fields[next + i]);
      if (!frames) return Error(m_line, TimecodeError(kNames[i], fields[next + i]));
      *points[i] = *frames;
    }
    // A record out before its in point runs past midnight: timecode wraps at
    // 24 hours, and so does the writer. A source out before its in point is
    // taken as it stands: a clip's length wraps, and the writer writes such a
    // clip so.
    if (event.recOut < event.recIn) {
      const uint64_t out = event.recOut + m_timecode.perDay();
      if (out < event.recIn || out > UINT32_MAX) return Error(m_line, "record out before record in");
      event.recOut = static_cast<uint32_t>(out);
    }
    event.drop = m_timecode.drop;
    if ((!m_run.empty() && m_run.front().number != event.number) || m_run.size() >= kRunMax) HandOver();
    m_run.push_back(std::move(event));
  }

  // The cut line of a run that a transition goes out of: one of the same
  // channels not yet taken first, then any not yet taken, then any; the
  // nearest before it each time.
  Event* OutgoingOf(size_t transition) {
    const Event& in = m_run[transition];
    for (int pass = 0; pass < 3; ++pass) {
      for (size_t i = transition; i-- > 0;) {
        Event& cut = m_run[i];
        if (cut.transition != 'C' || cut.refused) continue;
        if (pass < 2 && cut.outgoing) continue;
        if (pass == 0 && !SameText(cut.channels, in.channels)) continue;
        return &cut;
      }
    }
    return nullptr;
  }

  void HandOver() {
    for (size_t i = 0; i < m_run.size(); ++i) {
      Event& event = m_run[i];
      if (event.transition == 'C') continue;
      Event* cut = OutgoingOf(i);
      if (cut == nullptr) {
        event.refused = true;
        char number[16];
        std::snprintf(number, sizeof number, "%03lu", static_cast<unsigned long>(event.number));
        Error(event.line, std::string("transition ") + event.transition + " of event " + number +
                              " has no cut line of its number before it");
        continue;
      }
      cut->outgoing = true;
      // The outgoing side is named on the transition's comments.
      if (!Named(cut->fromClip) && !Named(cut->toClip)) cut->fromClip = event.fromClip;
    }
    for (const Event& event : m_run) {
      // A zero-length cut line only names the clip a transition goes out of.
      if (event.refused || (event.outgoing && event.recOut == event.recIn)) continue;
      Hand(event);
    }
    m_run.clear();
  }

  void Hand(const Event& event) {
    std::optional<std::string> clip;
    if (event.transition != 'C') {
      clip = Named(event.toClip);
    } else {
      clip = Named(event.fromClip);
      if (!clip) clip = Named(event.toClip);
    }
    const std::string name = clip ? *clip : event.reel;
    const std::string& file = event.file ? *event.file : event.reel;
    const int64_t sourceLength = int64_t{event.srcOut} - int64_t{event.srcIn};
    const int64_t recordLength = int64_t{event.recOut} - int64_t{event.recIn};
    if (sourceLength != recordLength && !event.speedChange) {
      Message(EDL_MSG_WARNING, event.line,
              "source length " + std::to_string(sourceLength) + " frames, record length " +
                  std::to_string(recordLength) + " frames");
    }
    EDLEVENT out{};
    out.dwLine = event.line;
    out.dwNumber = event.number;
    out.dwSrcIn = event.srcIn;
    out.dwSrcOut = event.srcOut;
    out.dwRecIn = event.recIn;
    out.dwRecOut = event.recOut;
    out.dwDropFrame = event.drop ? 1 : 0;
    out.dwTransition = static_cast<uint32_t>(event.transition);
    out.dwTransitionFrames = event.transitionFrames;
    out.pszReel = event.reel.c_str();
    out.pszChannels = event.channels.c_str();
    out.pszClip = name.c_str();
    out.pszFile = file.c_str();
    ++m_result.dwEvents;
    if (m_onEvent != nullptr) m_onEvent(m_user, &out);
  }

  Timecode m_timecode;
  EDLEVENTPROC m_onEvent;
  EDLMESSAGEPROC m_onMessage;
  void* m_user;
  EDLREADRESULT m_result{};
  uint32_t m_line = 0;
  bool m_seenFcm = false;
  std::vector<Event> m_run;
  Seen m_unstarred;
};

}  // namespace

extern "C" HXEDLCONV_API int32_t edlReadBuffer(const char* text, size_t length, const EDLLISTSTRUCT* settings,
                                               EDLEVENTPROC onEvent, EDLMESSAGEPROC onMessage, void* user,
                                               EDLREADRESULT* result) {
  EDLLISTSTRUCT local;
  if (settings != nullptr) {
    std::memcpy(&local, settings, sizeof local);
  } else {
    edlInitEdlListStruct(&local);
  }
  if (edlSettingsValid(&local) == 0 || (text == nullptr && length > 0)) return -1;
  try {
    Reader reader(local, onEvent, onMessage, user);
    reader.Read(text, length);
    if (result != nullptr) *result = reader.Result();
    return reader.Result().dwErrors == 0 ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

extern "C" HXEDLCONV_API int32_t edlReadFile(const char* path, const EDLLISTSTRUCT* settings, EDLEVENTPROC onEvent,
                                             EDLMESSAGEPROC onMessage, void* user, EDLREADRESULT* result) {
  if (path == nullptr) return -1;
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  try {
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  } catch (...) {
    // Out of memory for the text: the file is closed all the same.
    std::fclose(file);
    return -1;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return -1;
  return edlReadBuffer(text.data(), text.size(), settings, onEvent, onMessage, user, result);
}
