// House EDL layer: the CMX 3600 reader behind edlReadBuffer and edlReadFile.
//
// The reader takes any bytes. It walks the buffer once, line by line (LF or
// CR-LF; a line longer than EDL_LINE_MAX is an error and skipped), and keeps
// at most one line and one pending event, so its memory is bounded by the
// line limit whatever the input. An event is handed over once the next event
// or the end of the text shows that no more comment lines belong to it.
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
//   * anything else                         skipped
//   M2 ..., SPLIT: ...                      read, not applied (reported once per kind)
//   AUD ..., EFFECTS NAME IS ..., REM ..., >>> SOURCE ...   skipped
//
// Two event lines with the same number, the second one a D, W or K, are one
// event: the transition into the second line's clip.
#include <reelbin/hxedlconv.h>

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
};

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
      const void* found = std::memchr(text + at, '\n', length - at);
      const size_t end = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
      ++m_line;
      size_t lineEnd = end;
      if (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
      if (lineEnd - at > EDL_LINE_MAX) {
        Error("line longer than " + std::to_string(EDL_LINE_MAX) + " bytes");
      } else {
        Line(std::string_view(text + at, lineEnd - at));
      }
      at = end + 1;
    }
    Flush();
    Reported(m_m2, "M2 speed change");
    Reported(m_split, "SPLIT edit");
    m_result.dwLines = m_line;
  }

  EDLREADRESULT& Result() { return m_result; }

private:
  struct Seen {
    uint32_t count = 0;
    uint32_t first = 0;
  };

  void Error(const std::string& what) {
    ++m_result.dwErrors;
    if (m_onMessage != nullptr) m_onMessage(m_user, EDL_MSG_ERROR, m_line, what.c_str());
  }

  void Note(Seen& seen) {
    if (seen.count++ == 0) seen.first = m_line;
  }

  void Reported(const Seen& seen, const char* what) {
    if (seen.count == 0 || m_onMessage == nullptr) return;
    std::string text = std::string(what) + " not applied";
    if (seen.count > 1) text += " (" + std::to_string(seen.count) + " lines)";
    m_onMessage(m_user, EDL_MSG_NOT_APPLIED, seen.first, text.c_str());
  }

  void Line(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return Error("NUL byte in line");
    const std::string_view text = Trim(line);
    if (text.empty()) return;
    if (text[0] == '*') return Comment(text.substr(1));
    if (StartsWith(text, "TITLE:")) return Title(Trim(text.substr(6)));
    if (StartsWith(text, "FCM:")) return FrameCodeMode(Trim(text.substr(4)));
    if (IsDigit(text[0])) return EventLine(text);
    if (StartsWith(text, "M2 ") || StartsWith(text, "M2\t")) return Note(m_m2);
    if (StartsWith(text, "SPLIT:")) return Note(m_split);
    for (const char* skipped : {"AUD", "EFFECTS NAME IS", "REM", ">>> SOURCE", "FINAL RECORD DURATION"}) {
      if (StartsWith(text, skipped)) return;
    }
    std::string shown(text.substr(0, 40));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    Error("not an EDL line: '" + shown + (text.size() > 40 ? "...'" : "'"));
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
      return Error("unknown FCM: mode");
    }
    if (drop && m_timecode.rate != 30 && m_timecode.rate != 60) {
      return Error("drop frame needs 30 or 60 frames per second");
    }
    if (!m_seenFcm) m_result.dwDropFrame = drop ? 1 : 0;
    m_seenFcm = true;
    m_timecode.drop = drop;
  }

  // " FROM CLIP NAME: x", "SOURCE FILE: x" and the like; blanks may lead.
  void Comment(std::string_view text) {
    if (!m_pending) return;
    text = Trim(text);
    struct Kind { const char* label; std::optional<std::string> Event::*field; };
    for (const Kind& kind : {Kind{"FROM CLIP NAME:", &Event::fromClip}, Kind{"TO CLIP NAME:", &Event::toClip},
                             Kind{"SOURCE FILE:", &Event::file}}) {
      const size_t length = std::strlen(kind.label);
      if (!StartsWith(text, kind.label)) continue;
      std::string_view value = text.substr(length);
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      (*m_pending).*kind.field = std::string(value);
      return;
    }
  }

  void EventLine(std::string_view text) {
    const std::vector<std::string_view> fields = Fields(text);
    if (fields.size() != 8 && fields.size() != 9) return Error("event line needs 8 or 9 fields, has " +
                                                               std::to_string(fields.size()));
    if (!AllDigits(fields[0]) || fields[0].size() < 3 || fields[0].size() > 6) {
      return Error("event number must be 3 to 6 digits");
    }
    Event event;
    event.line = m_line;
    for (char c : fields[0]) event.number = event.number * 10 + static_cast<uint32_t>(c - '0');
    event.reel = std::string(fields[1]);
    if (!ChannelsValid(fields[2])) return Error("unknown channels '" + std::string(fields[2].substr(0, 16)) + "'");
    event.channels = std::string(fields[2]);
    event.transition = TransitionOf(fields[3]);
    if (event.transition == 0) return Error("unknown transition '" + std::string(fields[3].substr(0, 16)) + "'");
    size_t next = 4;
    if (fields.size() == 9) {
      if (!AllDigits(fields[4]) || fields[4].size() > 3) return Error("transition duration must be 1 to 3 digits");
      for (char c : fields[4]) event.transitionFrames = event.transitionFrames * 10 + static_cast<uint32_t>(c - '0');
      next = 5;
    } else if (event.transition != 'C') {
      return Error(std::string("transition ") + event.transition + " needs a duration");
    }
    uint32_t* points[4] = {&event.srcIn, &event.srcOut, &event.recIn, &event.recOut};
    static const char* const kNames[4] = {"source in", "source out", "record in", "record out"};
    for (size_t i = 0; i < 4; ++i) {
      const std::optional<uint32_t> frames = m_timecode.parse(fields[next + i]);
      if (!frames) {
        return Error(std::string("bad ") + kNames[i] + " timecode '" + std::string(fields[next + i].substr(0, 24)) +
                     "'");
      }
      *points[i] = *frames;
    }
    // A source out point before the in point is taken as it stands: a clip's
    // length wraps, and the writer writes such a clip so.
    if (event.recOut < event.recIn) return Error("record out before record in");
    event.drop = m_timecode.drop;

    // The second line of a transition makes one event with the first.
    if (m_pending && m_pending->number == event.number && m_pending->transition == 'C' && event.transition != 'C') {
      event.fromClip = std::move(m_pending->fromClip);
      event.toClip = std::move(m_pending->toClip);
      event.file = std::move(m_pending->file);
      m_pending = std::move(event);
      return;
    }
    Flush();
    m_pending = std::move(event);
  }

  void Flush() {
    if (!m_pending) return;
    const Event& event = *m_pending;
    const bool transition = event.transition != 'C';
    const std::optional<std::string>& first = transition ? event.toClip : event.fromClip;
    const std::optional<std::string>& second = transition ? event.fromClip : event.toClip;
    std::string clip = event.reel;
    if (first && !Trim(*first).empty()) {
      clip = std::string(Trim(*first));
    } else if (second && !Trim(*second).empty()) {
      clip = std::string(Trim(*second));
    }
    const std::string file = event.file ? *event.file : clip;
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
    out.pszClip = clip.c_str();
    out.pszFile = file.c_str();
    ++m_result.dwEvents;
    if (m_onEvent != nullptr) m_onEvent(m_user, &out);
    m_pending.reset();
  }

  Timecode m_timecode;
  EDLEVENTPROC m_onEvent;
  EDLMESSAGEPROC m_onMessage;
  void* m_user;
  EDLREADRESULT m_result{};
  uint32_t m_line = 0;
  bool m_seenFcm = false;
  std::optional<Event> m_pending;
  Seen m_m2;
  Seen m_split;
};

bool SettingsValid(const EDLLISTSTRUCT& s) noexcept {
  if (s.dwFormat != EDL_FORMAT_DEFAULT && s.dwFormat != EDL_FORMAT_CMX3600) return false;
  if (s.dwDropFrame > 1) return false;
  return Timecode{s.dwFrameRate, s.dwDropFrame == 1}.valid();
}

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
  if (!SettingsValid(local) || (text == nullptr && length > 0)) return -1;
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
