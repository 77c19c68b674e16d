// Reading clip lists. A CSV clip list:
//
//   name,file,in,out,dur,created,mark
//   OPEN,/media/open.mxf,0,00:00:12:00,,,
//   "NEWS, LATE",news-late.mov,100,1600,,,1
//
// A header line names the columns, in any order and letter case; name,
// file, in and out are required. Fields may be quoted ("" is a quote inside
// quotes). in, out and dur are frame counts or timecodes; created is a
// signed number (-1 or empty: unset); mark a number. Blank lines and lines
// beginning with '#' are skipped.
#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <reelbin/hxedlconv.h>

namespace rbtool {

namespace {

// The comment line that carries a file name, as the writer writes it.
const std::string kSourceFileComment = "* SOURCE FILE: ";

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Strips blanks and tabs but no line ends, so callers deal with a trailing '\r' themselves. Text
// of blanks alone gives an empty string, since the second loop stops at from.
std::string Trim(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  return text.substr(from, to - from);
}

// Only the text is lowered, so end must be given in lower case: "CUT.EDL" matches ".edl", but no
// text would ever match ".EDL".
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// Splits one CSV line; false for an unterminated quote.
bool SplitCsv(const std::string& line, std::vector<std::string>* fields) {
  // One pass with two flags: quoted means the scan is inside quotes now, wasQuoted that the
  // current field had quotes at all. For example, "say ""hi""",x gives the two fields say "hi" and
  // x.
  fields->clear();
  std::string field;
  bool quoted = false;
  bool wasQuoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the single one, or its first half would close the
      // field. The extra ++i steps over the second half.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && Trim(field).empty()) {
      quoted = true;
      wasQuoted = true;
      field.clear();
    } else if (c == ',') {
      // Blanks inside quotes belong to the value, so only fields without quotes are trimmed.
      fields->push_back(wasQuoted ? field : Trim(field));
      field.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  // No comma follows the last field, so it is added here. A line ending in a comma therefore
  // yields a final empty field, and an empty line one empty field.
  fields->push_back(wasQuoted ? field : Trim(field));
  return true;
}

bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // Without this test empty text would pass as 0, because strtoll would stop at its start, which
  // is also its end.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The end test rejects trailing characters, as in "12x". On any failure *value keeps what it
  // had.
  if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Returns false with the reason in *why, and then leaves *text alone. An empty file is no failure:
// it gives empty text, which the CSV reader later reports as having no header line.
bool ReadWhole(const std::string& path, std::string* text, std::string* why) {
  if (path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    if (std::cin.bad()) {
      *why = "read error";
      return false;
    }
    *text = all.str();
    return true;
  }
  std::error_code error;
  // Asked first because on some systems a folder opens like a file and fails only when read. The
  // error_code form does not throw; a path that does not exist gives false here and is reported by
  // the open below.
  if (std::filesystem::is_directory(path, error)) {
    *why = "is a folder";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << file.rdbuf();
  if (file.bad()) {
    *why = "read error";
    return false;
  }
  *text = all.str();
  return true;
}

// The first line that isn't blank decides alone. "TITLE: X" or "001  AX V C" count as EDL; a CSV
// header such as "name,file,in,out" does not, and neither does a line that starts with a digit but
// holds a comma.
bool LooksLikeEdl(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    // Trim keeps '\r', so a blank line of a file with CRLF line ends arrives here as a lone "\r".
    if (line.empty() || line == "\r") continue;
    const std::string upper = Lower(line.substr(0, 6));
    return upper.rfind("title:", 0) == 0 || upper.rfind("fcm:", 0) == 0 ||
           (line[0] >= '0' && line[0] <= '9' && line.find(',') == std::string::npos);
  }
  return false;
}

// Passed through the reader's void* user pointer, so that both callbacks below reach the Input
// being filled.
struct EdlRead {
  Input* input;
};

// Called by edlReadBuffer for an event. The texts are copied into strings, with null becoming
// empty, so nothing stored here points into the reader's memory.
void OnEvent(void* user, const EDLEVENT* event) {
  EdlEvent read;
  read.line = event->dwLine;
  read.number = event->dwNumber;
  read.srcIn = event->dwSrcIn;
  read.srcOut = event->dwSrcOut;
  read.recIn = event->dwRecIn;
  read.recOut = event->dwRecOut;
  read.transition = static_cast<char>(event->dwTransition);
  read.transitionFrames = event->dwTransitionFrames;
  read.reel = event->pszReel != nullptr ? event->pszReel : "";
  read.channels = event->pszChannels != nullptr ? event->pszChannels : "";
  read.clip = event->pszClip != nullptr ? event->pszClip : "";
  read.file = event->pszFile != nullptr ? event->pszFile : "";
  static_cast<EdlRead*>(user)->input->events.push_back(std::move(read));
}

// The kind of a line read but not applied: the reader's text begins with
// it ("M2 speed change not applied ...", "LOC marker: ...").
std::string KindOf(const std::string& text) {
  // Takes the text before the earliest of the three marks. A mark that isn't found gives npos, the
  // largest value, so min ignores it; with none found, substr returns the whole text.
  size_t end = text.find(" not applied");
  end = std::min(end, text.find(':'));
  end = std::min(end, text.find(" ("));
  return text.substr(0, end);
}

// Errors and warnings are kept one by one with their place, while lines not applied are grouped by
// kind, so many alike take up one entry.
void OnMessage(void* user, uint32_t kind, uint32_t line, const char* text) {
  Input& input = *static_cast<EdlRead*>(user)->input;
  const std::string said = text != nullptr ? text : "";
  const std::string where = input.shownPath + ":" + std::to_string(line) + ": ";
  if (kind == EDL_MSG_ERROR) {
    input.errors.push_back(where + said);
  } else if (kind == EDL_MSG_NOT_APPLIED) {
    CountNotApplied(&input.notApplied, KindOf(said), line, said);
  } else {
    input.warnings.push_back(where + said);
  }
}

// Fills input.events, not input.rows. The callbacks write to this function's own copy of input
// through read, so both must stay in place until edlReadBuffer returns.
Input ReadEdl(Input input, const std::string& text, const Counting& counting) {
  input.isEdl = true;
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = counting.fps;
  settings.dwDropFrame = counting.drop ? 1 : 0;
  EdlRead read{&input};
  EDLREADRESULT result{};
  if (edlReadBuffer(text.data(), text.size(), &settings, &OnEvent, &OnMessage, &read, &result) < 0) {
    input.errors.push_back(input.shownPath + ": cannot be read at " + std::to_string(counting.fps) + " frames per second" +
                           (counting.drop ? " drop frame" : ""));
    input.unreadable = true;
    return input;
  }
  input.hasTitle = result.dwHasTitle != 0;
  input.title = result.szTitle;
  // The drop-frame setting comes from the reader's result here, whereas a CSV list, which has no
  // place to state it, takes it from counting.
  input.drop = result.dwDropFrame != 0;
  return input;
}

// Two levels of failure: a bad header sets unreadable and ends the reading, while a bad row adds
// an error and is left out, so one run reports the problems of many rows.
Input ReadCsv(Input input, const std::string& text, const Counting& counting) {
  const std::string& path = input.shownPath;
  input.drop = counting.drop;
  enum Column { kName, kFile, kIn, kOut, kDur, kCreated, kMark, kColumns };
  static const char* const kHeaders[kColumns] = {"name", "file", "in", "out", "dur", "created", "mark"};
  // Maps each known column to its place in the header line, with -1 for a column not given.
  int columnOf[kColumns];
  std::fill(std::begin(columnOf), std::end(columnOf), -1);
  bool header = false;
  size_t lineNo = 0;
  size_t at = 0;
  std::vector<std::string> fields;
  const std::string counted = " at " + std::to_string(counting.fps) + " fps" + (counting.drop ? " drop frame" : "");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) at = 3;  // a byte-order mark
  while (at < text.size()) {
    // Lines are cut before quotes are looked at, so a quoted field can't run over a line end; it
    // is reported as an unterminated quote.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank lines and '#' lines are skipped, so that messages give the line number
    // an editor shows.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(lineNo) + ": ";
    if (!SplitCsv(line, &fields)) {
      input.errors.push_back(where + "unterminated quote");
      continue;
    }
    if (!header) {
      header = true;
      for (size_t i = 0; i < fields.size(); ++i) {
        const std::string name = Lower(fields[i]);
        int known = -1;
        for (int c = 0; c < kColumns; ++c) {
          if (name == kHeaders[c]) known = c;
        }
        if (known < 0) {
          input.errors.push_back(where + "unknown column '" + fields[i] + "' (columns: name, file, in, out, dur, created, mark)");
          input.unreadable = true;
          return input;
        }
        if (columnOf[known] >= 0) {
          input.errors.push_back(where + "column '" + name + "' given twice");
          input.unreadable = true;
          return input;
        }
        columnOf[known] = static_cast<int>(i);
      }
      // Relies on the enum's order: the required columns kName to kOut come first.
      for (int c = kName; c <= kOut; ++c) {
        if (columnOf[c] < 0) {
          input.errors.push_back(where + "the header line has no column '" + kHeaders[c] +
                                 "' (needed: name, file, in, out)");
          input.unreadable = true;
          return input;
        }
      }
      continue;
    }
    // A column missing from the header reads as empty, so the optional columns need no separate
    // test for being there.
    auto field = [&](int column) -> std::string {
      const int index = columnOf[column];
      return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[static_cast<size_t>(index)] : "";
    };
    ClipRow row;
    row.line = static_cast<uint32_t>(lineNo);
    row.name = field(kName);
    row.file = field(kFile);
    std::string problem;
    size_t columns = 0;
    for (int index : columnOf) {
      if (index >= 0) ++columns;
    }
    // Catches a comma in an unquoted name, which would shift the later fields: under a four-column
    // header, NEWS, LATE,a.mov,0,50 has five fields.
    if (fields.size() != columns) {
      problem = "has " + std::to_string(fields.size()) + " fields, the header " + std::to_string(columns);
    } else if (row.name.empty()) {
      problem = "no clip name";
    } else if (row.name[0] == ' ') {
      // Can only come from a quoted name, as others were trimmed.
      problem = "clip name begins with a blank";
    } else if (!ParseFrames(field(kIn), counting, &row.srcIn)) {
      problem = "in '" + field(kIn) + "' is neither frames nor a timecode" + counted;
    } else if (!ParseFrames(field(kOut), counting, &row.srcOut)) {
      // The order of this chain matters: out is compared with in only once both have parsed, and
      // the unsigned subtractions for dur below rely on out not being less than in.
      problem = "out '" + field(kOut) + "' is neither frames nor a timecode" + counted;
    } else if (row.srcOut < row.srcIn) {
      problem = "out before in";
    } else {
      problem = NameProblem(row.name, row.file);
    }
    // Optional fields are looked at only while the row has no problem, so a row reports its first
    // problem alone. With in 100 and out 1600 the length is 1500: dur 1500 is accepted, 1501 is
    // not.
    if (problem.empty() && !field(kDur).empty()) {
      uint32_t dur = 0;
      if (!ParseFrames(field(kDur), counting, &dur)) {
        problem = "dur '" + field(kDur) + "' is neither frames nor a timecode" + counted;
      } else if (dur > row.srcOut - row.srcIn) {
        problem = DurProblem(dur, row.srcOut - row.srcIn);
      } else {
        row.dur = dur;
      }
    }
    int64_t number = 0;
    if (problem.empty() && !field(kCreated).empty()) {
      if (ParseNumber(field(kCreated), INT64_MIN, INT64_MAX, &number)) {
        row.created = number;
      } else {
        problem = "created '" + field(kCreated) + "' is not a number";
      }
    }
    if (problem.empty() && !field(kMark).empty()) {
      if (ParseNumber(field(kMark), 0, UINT32_MAX, &number)) {
        row.mark = static_cast<uint32_t>(number);
      } else {
        problem = "mark '" + field(kMark) + "' is not a number from 0 to 4294967295";
      }
    }
    if (!problem.empty()) {
      input.errors.push_back(where + problem);
      continue;
    }
    input.rows.push_back(std::move(row));
  }
  if (!header) {
    input.errors.push_back(path + ": no header line (columns name, file, in, out)");
    input.unreadable = true;
  }
  return input;
}

}  // namespace

// Text of digits alone is a frame count, limited to 32 bits; everything else goes to the timecode
// parser at the given rate. A sign is no digit, so "-5" is never taken as a count.
bool ParseFrames(const std::string& text, const Counting& counting, uint32_t* frames) {
  if (text.empty()) return false;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    int64_t value = 0;
    if (!ParseNumber(text, 0, UINT32_MAX, &value)) return false;
    *frames = static_cast<uint32_t>(value);
    return true;
  }
  const EDLTIMECODE tc{counting.fps, counting.drop ? 1u : 0u};
  return edlParseTimecode(&tc, text.data(), text.size(), frames) == 1;
}

std::string DurProblem(uint32_t dur, uint32_t length) {
  return "dur " + std::to_string(dur) + " is longer than the source (" + std::to_string(length) +
         " frames); a clip's timeline duration is at most its source length";
}

std::string NameProblem(const std::string& name, const std::string& file) {
  auto control = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      // The cast matters where char is signed: bytes of UTF-8 characters would be negative and
      // pass for control characters.
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7F;
    });
  };
  if (control(name)) return "clip name '" + name + "' has a control character, which an EDL cannot carry";
  if (control(file)) return "file name '" + file + "' has a control character, which an EDL cannot carry";
  // The file name shares its line with the comment's 15-byte prefix, so the limit is EDL_LINE_MAX
  // less 15, counted in bytes rather than characters.
  if (kSourceFileComment.size() + file.size() > EDL_LINE_MAX) {
    return "file name of " + std::to_string(file.size()) + " bytes is longer than an EDL line carries (" +
           std::to_string(EDL_LINE_MAX - kSourceFileComment.size()) + ")";
  }
  return "";
}

// The first line and text of a kind are kept as its example; later ones only raise the count. The
// kinds stay in the order they were first met.
void CountNotApplied(std::vector<NotApplied>* kinds, const std::string& kind, uint32_t line, const std::string& text) {
  for (NotApplied& known : *kinds) {
    if (known.kind == kind) {
      ++known.count;
      return;
    }
  }
  kinds->push_back(NotApplied{kind, line, text, 1});
}

// Never throws away a failure: it comes back in input.errors, with unreadable set when the list as
// a whole could not be read.
Input ReadInput(const std::string& path, const Counting& counting) {
  Input input;
  input.path = path;
  input.shownPath = path == "-" ? "<stdin>" : path;
  std::string text, why;
  if (!ReadWhole(path, &text, &why)) {
    input.errors.push_back(input.shownPath + ": cannot read: " + why);
    input.unreadable = true;
    return input;
  }
  // The ending outranks the content: .edl and .csv settle the matter, and only other names,
  // standard input's "-" among them, are judged by their first line. What doesn't look like an EDL
  // is read as CSV.
  if (EndsWith(path, ".edl") || (!EndsWith(path, ".csv") && LooksLikeEdl(text))) {
    return ReadEdl(std::move(input), text, counting);
  }
  return ReadCsv(std::move(input), text, counting);
}

}  // namespace rbtool
