// House EDL layer: the CMX 3600 reader behind edlReadBuffer and edlReadFile.
//
// The reader takes any bytes. It first settles which of them are the list:
// a UTF-16 byte order mark refuses the whole buffer (its text would read as
// garbage), a UTF-8 one is skipped, the first 0x1A (the DOS end-of-file
// mark) ends the text, and NUL bytes at the end, with the blanks and line
// ends among them, are padding. It then walks that text twice, line by line
// (LF, CR-LF or CR alone; a line longer than EDL_LINE_MAX is an error and
// skipped). The first walk only collects the source table, which Avid writes
// after the events it serves; the second reads everything else, keeping at
// most one line and the event lines of one run of an event number (at most
// kRunMax of them). So its memory is the table's entries and the line limit,
// whatever the input. A run's events are handed over once the next event
// number or the end of the text shows that no more lines belong to them.
//
// The lines it knows:
//
//   TITLE: Evening bulletin                 the list's title
//   FCM: DROP FRAME | NON-DROP FRAME | FILM counting of the timecodes below it
//   001  REEL  V  C        <src in> <src out> <rec in> <rec out>
//   002  REEL  AA/V  D    030  ...          a transition with its duration
//   * FROM CLIP NAME: ...                   clip name (outgoing side)
//   * TO CLIP NAME: ...                     clip name (incoming side)
//   * SOURCE FILE: ..., * FROM FILE: ...    the clip's file (a transition's: the outgoing clip's)
//   * TO FILE: ...                          a transition's incoming clip's file
//   >>> SOURCE <reel> <name> <id>           a source-table entry; the SOURCE FILE
//   * SOURCE FILE: ...                        comment after it is the reel's file
//   * LOC: ..., * ASC_SOP ..., * ASC_SAT    read, not applied
//   * anything else                         skipped
//   M2 ..., SPLIT: ..., AUD ...,            read, not applied
//   EFFECTS NAME IS ..., |C:... |M:...      (the last a marker and its continuation lines)
//   REM ..., FINAL RECORD DURATION ...      skipped
//
// An event line is read from its right, so that a reel may hold blanks (as
// DaVinci Resolve's "Head Leader" does): the last four fields are the
// timecodes, before them the duration when it is a field of digits that
// follows a transition code, then the transition, then the channels; the
// rest after the event number is the reel, as written between its fields.
//
// Comment lines of the known keys without their '*' are comments too.
#include <reelbin/hxedlconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timecode.h"
#include "forced_unwind.h"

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

// The bytes of the UTF-8 character a lead byte begins (1 for any other byte).
size_t Utf8Length(unsigned char lead) noexcept {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

// The first max bytes of text at most, not cutting a UTF-8 character in
// two: messages quote their lines as they are, and the caller shows them.
std::string Cut(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte of the character that text[max] is part of: at most three
  // continuation bytes follow one.
  size_t lead = max;
  while (lead > 0 && max - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
  const bool split = (byte(lead) & 0xC0) == 0xC0 && lead + Utf8Length(byte(lead)) > max;
  return std::string(text.substr(0, split ? lead : max));
}

// The lines of text, ended by LF, CR-LF or CR alone, each with its number.
class Lines {
public:
  Lines(const char* text, size_t length) noexcept : m_text(text), m_length(length) {}

  bool Next(std::string_view& line) noexcept {
    if (m_at >= m_length) return false;
    size_t end = m_at;
    while (end < m_length && m_text[end] != '\n' && m_text[end] != '\r') ++end;
    line = std::string_view(m_text + m_at, end - m_at);
    m_at = end;
    if (end < m_length) {
      m_at = end + 1;
      if (m_text[end] == '\r' && m_at < m_length && m_text[m_at] == '\n') ++m_at;
    }
    ++m_number;
    return true;
  }
  uint32_t Number() const noexcept { return m_number; }
  // Whether the last line read ended with a line end.
  bool Ended() const noexcept { return m_at > 0 && (m_text[m_at - 1] == '\n' || m_text[m_at - 1] == '\r'); }

private:
  const char* m_text;
  size_t m_length;
  size_t m_at = 0;
  uint32_t m_number = 0;
};

constexpr char kEndOfFile = 0x1A;

bool IsPadding(char c) noexcept { return c == '\0' || c == kEndOfFile || IsBlank(c) || c == '\n' || c == '\r'; }

// Where the list's text ends within [0, end): at the first NUL of the run
// of NULs, blanks and line ends that closes it, when that run holds a NUL.
size_t PaddedEnd(const char* text, size_t end) noexcept {
  size_t tail = end;
  while (tail > 0 && IsPadding(text[tail - 1])) --tail;
  if (tail == end) return end;
  const void* nul = std::memchr(text + tail, '\0', end - tail);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : end;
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
constexpr size_t kNone = static_cast<size_t>(-1);

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The comment keys that some systems write without their '*'.
constexpr const char* kCommentKeys[] = {"FROM CLIP NAME:", "TO CLIP NAME:", "KEY CLIP NAME:", "SOURCE FILE:",
                                        "FROM FILE:",      "TO FILE:",      "LOC:",           "ASC_SOP",
                                        "ASC_SAT",         "COMMENT:"};

// The value of a comment "KEY: value", its leading blanks dropped.
std::string_view ValueOf(std::string_view comment, std::string_view key) noexcept {
  std::string_view value = comment.substr(key.size());
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  return value;
}

// The comment a line is, '*' taken off, for a line of a known key with or
// without its '*'; otherwise empty.
std::string_view CommentOf(std::string_view text) noexcept {
  if (!text.empty() && text[0] == '*') return Trim(text.substr(1));
  for (const char* key : kCommentKeys) {
    if (StartsWith(text, key)) return text;
  }
  return {};
}

bool IsTableEntry(std::string_view text) noexcept { return StartsWith(text, ">>> SOURCE"); }

// The source table: each reel's file, as its first SOURCE FILE comment
// after its ">>> SOURCE" line names it. Reels match byte for byte, letter
// case included, as the event lines write them.
using SourceTable = std::map<std::string, std::string, std::less<>>;

SourceTable ReadSourceTable(const char* text, size_t length) {
  SourceTable table;
  Lines lines(text, length);
  std::string_view line;
  std::optional<std::string> entry;  // the reel whose file comes next
  while (lines.Next(line)) {
    if (line.size() > EDL_LINE_MAX || line.find('\0') != std::string_view::npos) continue;
    const std::string_view trimmed = Trim(line);
    if (IsTableEntry(trimmed)) {
      const std::vector<std::string_view> fields = Fields(trimmed.substr(std::strlen(">>> SOURCE")));
      entry.reset();
      if (!fields.empty()) entry = std::string(fields[0]);
      continue;
    }
    if (!entry) continue;
    if (!trimmed.empty() && IsDigit(trimmed[0])) {
      entry.reset();
      continue;
    }
    const std::string_view comment = CommentOf(trimmed);
    if (!StartsWith(comment, "SOURCE FILE:")) continue;
    table.emplace(std::move(*entry), std::string(ValueOf(comment, "SOURCE FILE:")));
    entry.reset();
  }
  return table;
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
  std::optional<std::string> sourceFile;
  std::optional<std::string> fromFile;
  std::optional<std::string> toFile;
  bool speedChange = false;  // an M2 line of its own follows it
  bool outgoing = false;     // a cut line that names a transition's outgoing clip
  bool refused = false;
  size_t cut = kNone;        // a transition's outgoing cut line in its run
};

std::optional<std::string> Named(const std::optional<std::string>& name) {
  if (!name || Trim(*name).empty()) return std::nullopt;
  return std::string(Trim(*name));
}

// A cut line's own file comment: SOURCE FILE first, as Avid and our own
// writer name the clip's file so, then Nucoda's FROM FILE, then TO FILE (as
// a cut takes TO CLIP NAME when it has no FROM CLIP NAME). Null for none.
const std::string* OwnFile(const Event& event) noexcept {
  for (const std::optional<std::string>* file : {&event.sourceFile, &event.fromFile, &event.toFile}) {
    if (*file) return &**file;
  }
  return nullptr;
}

class Reader {
public:
  Reader(const EDLLISTSTRUCT& settings, EDLEVENTPROC onEvent, EDLMESSAGEPROC onMessage, void* user)
      : m_timecode{settings.dwFrameRate, settings.dwDropFrame == 1},
        m_onEvent(onEvent), m_onMessage(onMessage), m_user(user) {
    m_result.dwDropFrame = settings.dwDropFrame;
  }

  void Read(const char* text, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
      return Error(1, "UTF-16 text: save the list as UTF-8 or ASCII");
    }
    if (length >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
      text += 3;
      length -= 3;
    }
    const void* found = std::memchr(text, kEndOfFile, length);
    const size_t mark = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
    const size_t end = PaddedEnd(text, mark);
    m_table = ReadSourceTable(text, end);

    Lines lines(text, end);
    std::string_view line;
    while (lines.Next(line)) {
      m_line = lines.Number();
      if (line.size() > EDL_LINE_MAX) {
        Error(m_line, "line longer than " + std::to_string(EDL_LINE_MAX) + " bytes");
      } else {
        Line(line);
      }
    }
    HandOver();
    if (mark < length && !std::all_of(text + mark + 1, text + length, IsPadding)) {
      Message(EDL_MSG_WARNING, MarkLine(text, mark), "text after the end-of-file mark (0x1A) ignored");
    }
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

  // The line the end-of-file mark at text[mark] stands on.
  static uint32_t MarkLine(const char* text, size_t mark) noexcept {
    Lines lines(text, mark);
    std::string_view line;
    while (lines.Next(line)) {
    }
    return lines.Number() == 0 || lines.Ended() ? lines.Number() + 1 : lines.Number();
  }

  void Message(uint32_t kind, uint32_t line, const std::string& what) {
    if (kind == EDL_MSG_ERROR) ++m_result.dwErrors;
    if (kind == EDL_MSG_NOT_APPLIED) ++m_result.dwNotApplied;
    if (kind == EDL_MSG_WARNING) ++m_result.dwWarnings;
    if (m_onMessage != nullptr) m_onMessage(m_user, kind, line, what.c_str());
  }
  void Error(uint32_t line, const std::string& what) { Message(EDL_MSG_ERROR, line, what); }
  void NotApplied(const char* kind) { Message(EDL_MSG_NOT_APPLIED, m_line, std::string(kind) + " not applied"); }

  void Line(std::string_view line) {
    // Messages never hold a NUL, so such a line is not quoted.
    if (line.find('\0') != std::string_view::npos) return Error(m_line, "NUL byte in line");
    const std::string_view text = Trim(line);
    if (text.empty()) return;
    if (text[0] == '*') return Comment(Trim(text.substr(1)));
    if (text[0] == '|') return NotApplied("marker");
    if (StartsWith(text, "TITLE:")) return Title(Trim(text.substr(6)));
    if (StartsWith(text, "FCM:")) return FrameCodeMode(Trim(text.substr(4)));
    if (IsDigit(text[0])) return EventLine(text);
    if (StartsWith(text, "M2 ") || StartsWith(text, "M2\t")) {
      if (!m_run.empty() && !m_detached) m_run.back().speedChange = true;
      return NotApplied("M2 speed change");
    }
    if (StartsWith(text, "SPLIT:")) return NotApplied("SPLIT delay");
    if (StartsWith(text, "AUD ") || StartsWith(text, "AUD\t")) return NotApplied("AUD channels");
    if (StartsWith(text, "EFFECTS NAME IS")) return NotApplied("effect name");
    if (IsTableEntry(text)) {
      m_inTable = true;
      return;
    }
    for (const char* skipped : {"REM", "FINAL RECORD DURATION"}) {
      if (StartsWith(text, skipped)) return;
    }
    const std::string_view comment = CommentOf(text);
    if (!comment.empty()) {
      if (m_unstarred.count++ == 0) m_unstarred.first = m_line;
      return Comment(comment);
    }
    Error(m_line, "not an EDL line: '" + Cut(text, 40) + (text.size() > 40 ? "...'" : "'"));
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
    } else if (upper != "NON-DROP FRAME" && upper != "NON DROP FRAME" && upper != "FILM") {
      // Nucoda writes FILM for the non-drop counting of 24 frames.
      return Error(m_line, "unknown FCM: '" + Cut(mode, 40) + "'");
    }
    if (drop && m_timecode.rate != 30 && m_timecode.rate != 60) {
      return Error(m_line, "drop frame needs 30 or 60 frames per second");
    }
    if (!m_seenFcm) m_result.dwDropFrame = drop ? 1 : 0;
    m_seenFcm = true;
    m_timecode.drop = drop;
  }

  // "FROM CLIP NAME: x", "SOURCE FILE: x" and the like, the '*' taken off.
  // The comments of the source table (read before, in ReadSourceTable) and
  // of an event line that is an error are theirs, never another event's.
  void Comment(std::string_view text) {
    if (StartsWith(text, "LOC:")) return NotApplied("LOC marker");
    if (StartsWith(text, "ASC_SOP") || StartsWith(text, "ASC_SAT")) return NotApplied("colour decision");
    if (m_run.empty() || m_inTable || m_detached) return;
    struct Kind { const char* label; std::optional<std::string> Event::*field; };
    for (const Kind& kind : {Kind{"FROM CLIP NAME:", &Event::fromClip}, Kind{"TO CLIP NAME:", &Event::toClip},
                             Kind{"SOURCE FILE:", &Event::sourceFile}, Kind{"FROM FILE:", &Event::fromFile},
                             Kind{"TO FILE:", &Event::toFile}}) {
      if (!StartsWith(text, kind.label)) continue;
      m_run.back().*kind.field = std::string(ValueOf(text, kind.label));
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
    return std::string("bad ") + name + " timecode '" + Cut(field, 24) + "'";
  }

  // <number> <reel ...> <channels> <transition> [<duration>] <4 timecodes>,
  // read from the right (see the file's opening comment).
  void EventLine(std::string_view text) {
    m_inTable = false;
    m_detached = true;
    const std::vector<std::string_view> fields = Fields(text);
    const size_t count = fields.size();
    if (count < 8) return Error(m_line, "event line needs at least 8 fields, has " + std::to_string(count));
    if (!AllDigits(fields[0]) || fields[0].size() < 3 || fields[0].size() > 6) {
      return Error(m_line, "event number must be 3 to 6 digits");
    }
    Event event;
    event.line = m_line;
    for (char c : fields[0]) event.number = event.number * 10 + static_cast<uint32_t>(c - '0');

    const size_t timecodes = count - 4;
    size_t transition = timecodes - 1;
    std::optional<std::string_view> duration;
    if (AllDigits(fields[transition])) {
      if (TransitionOf(fields[transition - 1]) == 0) {
        if (fields[transition].size() <= 3) {
          return Error(m_line, "transition type missing before its duration " + std::string(fields[transition]));
        }
        return Error(m_line, "unknown transition '" + Cut(fields[transition], 16) + "'");
      }
      duration = fields[transition];
      --transition;
    }
    // The event number, a reel and the channels come before the transition.
    if (transition < 3) return Error(m_line, "event line needs a reel and channels before its transition");
    event.transition = TransitionOf(fields[transition]);
    if (event.transition == 0) {
      return Error(m_line, "unknown transition '" + Cut(fields[transition], 16) + "'");
    }
    const std::string_view channels = fields[transition - 1];
    if (!ChannelsValid(channels)) return Error(m_line, "unknown channels '" + Cut(channels, 16) + "'");
    event.channels = std::string(channels);
    const std::string_view last = fields[transition - 2];
    event.reel.assign(fields[1].data(), static_cast<size_t>(last.data() + last.size() - fields[1].data()));
    if (duration) {
      if (duration->size() > 3) return Error(m_line, "transition duration must be 1 to 3 digits");
      for (char c : *duration) event.transitionFrames = event.transitionFrames * 10 + static_cast<uint32_t>(c - '0');
    } else if (event.transition != 'C') {
      return Error(m_line, std::string("transition ") + event.transition + " needs a duration");
    }
    uint32_t* points[4] = {&event.srcIn, &event.srcOut, &event.recIn, &event.recOut};
    static const char* const kNames[4] = {"source in", "source out", "record in", "record out"};
    for (size_t i = 0; i < 4; ++i) {
      const std::optional<uint32_t> frames = m_timecode.parse(fields[timecodes + i]);
      if (!frames) return Error(m_line, TimecodeError(kNames[i], fields[timecodes + i]));
      *points[i] = *frames;
    }
    // A source plays forwards: reverse play is an M2 line's negative speed,
    // never an out point before the in.
    if (event.srcOut < event.srcIn) return Error(m_line, "source out before source in");
    // A record out before its in point runs past midnight: timecode wraps at
    // 24 hours, and so does the writer.
    if (event.recOut < event.recIn) {
      const uint64_t out = event.recOut + m_timecode.perDay();
      if (out < event.recIn || out > UINT32_MAX) return Error(m_line, "record out before record in");
      event.recOut = static_cast<uint32_t>(out);
    }
    event.drop = m_timecode.drop;
    if ((!m_run.empty() && m_run.front().number != event.number) || m_run.size() >= kRunMax) HandOver();
    m_run.push_back(std::move(event));
    m_detached = false;
  }

  // The cut line of a run that a transition goes out of: one of the same
  // channels not yet taken first, then any not yet taken, then any; the
  // nearest before it each time. kNone for none.
  size_t OutgoingOf(size_t transition) const {
    const Event& in = m_run[transition];
    for (int pass = 0; pass < 3; ++pass) {
      for (size_t i = transition; i-- > 0;) {
        const Event& cut = m_run[i];
        if (cut.transition != 'C' || cut.refused) continue;
        if (pass < 2 && cut.outgoing) continue;
        if (pass == 0 && !SameText(cut.channels, in.channels)) continue;
        return i;
      }
    }
    return kNone;
  }

  void HandOver() {
    for (size_t i = 0; i < m_run.size(); ++i) {
      Event& event = m_run[i];
      if (event.transition == 'C') continue;
      event.cut = OutgoingOf(i);
      if (event.cut == kNone) {
        event.refused = true;
        char number[16];
        std::snprintf(number, sizeof number, "%03lu", static_cast<unsigned long>(event.number));
        Error(event.line, std::string("transition ") + event.transition + " of event " + number +
                              " has no cut line of its number before it");
        continue;
      }
      Event& cut = m_run[event.cut];
      cut.outgoing = true;
      // The outgoing side is named on the transition's comments: its clip
      // name, and (as Avid writes it) its file.
      if (!Named(cut.fromClip) && !Named(cut.toClip)) cut.fromClip = event.fromClip;
      if (OwnFile(cut) == nullptr) cut.sourceFile = event.sourceFile ? event.sourceFile : event.fromFile;
    }
    for (const Event& event : m_run) {
      // A zero-length cut line only names the clip a transition goes out of.
      if (event.refused || (event.outgoing && event.recOut == event.recIn)) continue;
      Hand(event);
    }
    m_run.clear();
  }

  struct File {
    const std::string* name;
    uint32_t from;
  };

  // An event's file: a cut's own comment, a transition's TO FILE; else its
  // reel's in the source table; else, for a transition's incoming clip on
  // the outgoing clip's reel, the file that clip's comments name; else the
  // reel.
  File FileOf(const Event& event) const {
    const std::string* own = event.transition == 'C' ? OwnFile(event) : event.toFile ? &*event.toFile : nullptr;
    if (own != nullptr) return {own, EDL_FILE_COMMENT};
    const auto entry = m_table.find(event.reel);
    if (entry != m_table.end()) return {&entry->second, EDL_FILE_TABLE};
    if (event.cut != kNone && m_run[event.cut].reel == event.reel) {
      const std::string* outgoing = OwnFile(m_run[event.cut]);
      if (outgoing != nullptr) return {outgoing, EDL_FILE_OUTGOING};
    }
    return {&event.reel, EDL_FILE_REEL};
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
    const File file = FileOf(event);
    if (event.transition == 'C' && event.recOut == event.recIn) {
      Message(EDL_MSG_WARNING, event.line, "cut of zero frames with no transition after it");
    }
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
    out.pszFile = file.name->c_str();
    out.dwFileFrom = file.from;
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
  bool m_inTable = false;   // after a ">>> SOURCE" line, until an event line
  bool m_detached = false;  // after an event line that is an error: its comments are its own
  SourceTable m_table;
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
  if (text == nullptr) text = "";
  try {
    Reader reader(local, onEvent, onMessage, user);
    reader.Read(text, length);
    if (result != nullptr) *result = reader.Result();
    return reader.Result().dwErrors == 0 ? 1 : 0;
  } HX_PASS_FORCED_UNWIND catch (...) {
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
  } HX_PASS_FORCED_UNWIND catch (...) {
    // Out of memory for the text: the file is closed all the same.
    std::fclose(file);
    return -1;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return -1;
  return edlReadBuffer(text.data(), text.size(), settings, onEvent, onMessage, user, result);
}
