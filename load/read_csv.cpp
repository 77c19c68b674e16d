// Reading a CSV clip list:
//
//   name,file,in,out,dur,created,mark
//   OPEN,/media/open.mxf,0,00:00:12:00,,,
//   "NEWS, LATE",news-late.mov,100,1600,,,1
//
// A header line names the columns, in any order and letter case; name,
// file, in and out are required. Fields may be quoted ("" is a quote inside
// quotes). in, out and dur are frame counts or timecodes; created is a
// signed number (-1 or empty: unset); mark a number. Blank lines and lines
// beginning with '#' are skipped; a UTF-8 byte order mark is dropped.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <reelbin/hxedlconv.h>

#include "read.h"
#include "text.h"

namespace rbload {

namespace {

// The comment line that carries a file name, as the writer writes it.
constexpr std::string_view kSourceFileComment = "* SOURCE FILE: ";

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits one CSV line into fields, valid while the line and texts hold
// (texts gets the fields of a line with quotes, their quotes undone);
// false for an unterminated quote. A quoted field keeps its blanks inside
// the quotes only: those around them lay out the line, as they do around an
// unquoted field.
bool SplitCsv(std::string_view line, std::vector<std::string>* texts, std::vector<std::string_view>* views) {
  views->clear();
  // A line without quotes, as nearly every line is: its fields are what lies
  // between the commas, blanks around them dropped, read where they lie.
  if (line.find('"') == std::string_view::npos) {
    for (;;) {
      const size_t comma = line.find(',');
      views->push_back(Trim(line.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    return true;
  }
  std::vector<std::string>* fields = texts;
  fields->clear();
  std::string field;
  bool quoted = false;
  bool wasQuoted = false;
  size_t quotedEnd = 0;  // the field's length at its closing quote
  const auto finish = [&]() {
    if (!wasQuoted) {
      fields->push_back(std::string(Trim(field)));
      return;
    }
    size_t end = field.size();
    while (end > quotedEnd && (field[end - 1] == ' ' || field[end - 1] == '\t')) --end;
    fields->push_back(field.substr(0, end));
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
        quotedEnd = field.size();
      } else {
        field += c;
      }
    } else if (c == '"' && Trim(field).empty()) {
      quoted = true;
      wasQuoted = true;
      field.clear();
    } else if (c == ',') {
      finish();
      field.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  finish();
  for (const std::string& text : *fields) views->push_back(text);
  return true;
}

bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty() || text.size() > 24) return false;
  const std::string copy(text);
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(copy.c_str(), &end, 10);
  if (errno != 0 || end != copy.c_str() + copy.size() || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

enum Column { kName, kFile, kIn, kOut, kDur, kCreated, kMark, kColumns };
constexpr const char* kHeaders[kColumns] = {"name", "file", "in", "out", "dur", "created", "mark"};

// The header line: where each column is, or why the list cannot be read.
std::optional<std::string> ReadHeader(const std::vector<std::string_view>& fields, int (&columnOf)[kColumns]) {
  std::fill(std::begin(columnOf), std::end(columnOf), -1);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string name = Lower(fields[i]);
    int known = -1;
    for (int c = 0; c < kColumns; ++c) {
      if (name == kHeaders[c]) known = c;
    }
    if (known < 0) return "unknown column '" + Excerpt(fields[i]) + "' (columns: name, file, in, out, dur, created, mark)";
    if (columnOf[known] >= 0) return "column '" + Excerpt(name) + "' given twice";
    columnOf[known] = static_cast<int>(i);
  }
  for (int c = kName; c <= kOut; ++c) {
    if (columnOf[c] < 0) return std::string("the header line has no column '") + kHeaders[c] + "' (needed: name, file, in, out)";
  }
  return std::nullopt;
}

// One row, or why it is left out. columns counts the header's.
std::string ReadRow(const std::vector<std::string_view>& fields, const int (&columnOf)[kColumns], size_t columns,
                    const Counting& counting, ClipRow* row) {
  const auto counted = [&counting] {
    return " at " + std::to_string(counting.fps) + " fps" + (counting.drop ? " drop frame" : "");
  };
  auto field = [&](int column) -> std::string_view {
    const int index = columnOf[column];
    return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[static_cast<size_t>(index)] : std::string_view();
  };
  row->name = field(kName);
  row->file = field(kFile);
  if (fields.size() != columns) {
    return "has " + std::to_string(fields.size()) + " fields, the header " + std::to_string(columns);
  }
  if (row->name.empty()) return "no clip name";
  if (row->name[0] == ' ') return "clip name begins with a blank";
  if (!ParseFrames(field(kIn), counting, &row->srcIn)) return "in '" + Excerpt(field(kIn)) + "' is neither frames nor a timecode" + counted();
  if (!ParseFrames(field(kOut), counting, &row->srcOut)) {
    return "out '" + Excerpt(field(kOut)) + "' is neither frames nor a timecode" + counted();
  }
  if (row->srcOut < row->srcIn) return "out before in";
  if (std::string problem = NameProblem(row->name, row->file); !problem.empty()) return problem;
  if (!field(kDur).empty()) {
    uint32_t dur = 0;
    if (!ParseFrames(field(kDur), counting, &dur)) return "dur '" + Excerpt(field(kDur)) + "' is neither frames nor a timecode" + counted();
    if (dur > row->srcOut - row->srcIn) return DurProblem(dur, row->srcOut - row->srcIn);
    row->dur = dur;
  }
  int64_t number = 0;
  if (!field(kCreated).empty()) {
    if (!ParseNumber(field(kCreated), INT64_MIN, INT64_MAX, &number)) return "created '" + Excerpt(field(kCreated)) + "' is not a number";
    row->created = number;
  }
  if (!field(kMark).empty()) {
    if (!ParseNumber(field(kMark), 0, UINT32_MAX, &number)) {
      return "mark '" + Excerpt(field(kMark)) + "' is not a number from 0 to 4294967295";
    }
    row->mark = static_cast<uint32_t>(number);
  }
  return "";
}

}  // namespace

bool ParseFrames(std::string_view text, const Counting& counting, uint32_t* frames) {
  if (text.empty()) return false;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Nine digits never pass 32 bits.
    if (text.size() <= 9) {
      uint32_t value = 0;
      for (const char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
      *frames = value;
      return true;
    }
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
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7F;
    });
  };
  if (control(name)) return "clip name '" + Excerpt(name) + "' has a control character, which an EDL cannot carry";
  if (control(file)) return "file name '" + Excerpt(file) + "' has a control character, which an EDL cannot carry";
  if (kSourceFileComment.size() + file.size() > EDL_LINE_MAX) {
    return "file name of " + std::to_string(file.size()) + " bytes is longer than an EDL line carries (" +
           std::to_string(EDL_LINE_MAX - kSourceFileComment.size()) + ")";
  }
  return "";
}

void CountNotApplied(std::vector<NotApplied>* kinds, const std::string& kind, uint32_t line, const std::string& text) {
  for (NotApplied& known : *kinds) {
    if (known.kind == kind) {
      ++known.count;
      return;
    }
  }
  kinds->push_back(NotApplied{kind, line, text, 1});
}

ReadList ReadCsv(std::string_view text, const Counting& counting) {
  ReadList list;
  list.drop = counting.drop;
  int columnOf[kColumns];
  size_t columns = 0;
  bool header = false;
  uint32_t lineNo = 0;
  std::vector<std::string> texts;  // the fields of a line with quotes
  std::vector<std::string_view> fields;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A row a line at most: the rows are never moved to grow.
  size_t lines = 1;
  for (const char* at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at) {
    ++lines;
  }
  list.rows.reserve(lines);
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const std::string_view trimmed = Trim(line); trimmed.empty() || trimmed[0] == '#') continue;
    if (!SplitCsv(line, &texts, &fields)) {
      list.errors.push_back(Message{lineNo, "unterminated quote"});
      continue;
    }
    if (!header) {
      header = true;
      if (std::optional<std::string> why = ReadHeader(fields, columnOf)) {
        list.unreadable = Message{lineNo, *why};
        list.rows.shrink_to_fit();
        return list;
      }
      columns = static_cast<size_t>(std::count_if(std::begin(columnOf), std::end(columnOf), [](int i) { return i >= 0; }));
      continue;
    }
    ClipRow row;
    row.line = lineNo;
    if (std::string problem = ReadRow(fields, columnOf, columns, counting, &row); !problem.empty()) {
      list.errors.push_back(Message{lineNo, problem});
      continue;
    }
    list.rows.push_back(std::move(row));
  }
  if (!header) list.unreadable = Message{0, "no header line (columns name, file, in, out)"};
  // The room of lines that held no row (comments, errors) goes back.
  if (list.rows.capacity() - list.rows.size() > list.rows.size() / 8) list.rows.shrink_to_fit();
  return list;
}

}  // namespace rbload
