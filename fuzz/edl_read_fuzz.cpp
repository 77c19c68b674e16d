// Fuzz target: the EDL reader on any text. The input's first bytes choose the
// settings (none, the defaults, or a rate and counting of the input's); the
// rest is the text, in a buffer of exactly its length with no zero after it,
// so that a read past it is caught. The reader must hand over whole strings,
// sources and records that end at or after their start and files that say
// where they came from, in line order; count what it handed over and
// reported, and answer 1 only when it reported no error. And no event line
// may vanish: each of the lines it read that begins with a digit is an
// event, has a message, or is the cut line a later transition of its
// number goes out of.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <reelbin/hxedlconv.h>

#include "fuzz_input.h"

namespace {

struct Handed {
  uint32_t line, number;
  bool transition;
};

struct Seen {
  uint32_t events = 0;
  uint32_t errors = 0;
  uint32_t notApplied = 0;
  uint32_t warnings = 0;
  std::vector<Handed> handed;
  std::vector<uint32_t> messageLines;
};

void OnEvent(void* user, const EDLEVENT* event) {
  auto* seen = static_cast<Seen*>(user);
  ++seen->events;
  rbfuzz::Require(event->dwRecOut >= event->dwRecIn, "a record out point at or after its in point");
  rbfuzz::Require(event->dwSrcOut >= event->dwSrcIn, "a source out point at or after its in point");
  for (const char* text : {event->pszReel, event->pszChannels, event->pszClip, event->pszFile}) {
    rbfuzz::Require(text != nullptr, "an event's strings are there");
    (void)std::strlen(text);
  }
  rbfuzz::Require(event->dwFileFrom >= EDL_FILE_COMMENT && event->dwFileFrom <= EDL_FILE_REEL, "a file's origin");
  if (event->dwFileFrom == EDL_FILE_REEL) {
    rbfuzz::Require(std::strcmp(event->pszFile, event->pszReel) == 0, "a file found nowhere is the reel");
  }
  rbfuzz::Require(seen->handed.empty() || seen->handed.back().line < event->dwLine, "events in line order");
  seen->handed.push_back({event->dwLine, event->dwNumber, event->dwTransition != 'C'});
}

void OnMessage(void* user, uint32_t kind, uint32_t line, const char* text) {
  auto* seen = static_cast<Seen*>(user);
  if (kind == EDL_MSG_ERROR) ++seen->errors;
  if (kind == EDL_MSG_NOT_APPLIED) ++seen->notApplied;
  if (kind == EDL_MSG_WARNING) ++seen->warnings;
  rbfuzz::Require(kind == EDL_MSG_ERROR || kind == EDL_MSG_NOT_APPLIED || kind == EDL_MSG_WARNING, "message kind");
  rbfuzz::Require(line >= 1, "a message's line counts from 1");
  rbfuzz::Require(text != nullptr && *text != '\0', "a message says what");
  if (kind == EDL_MSG_NOT_APPLIED) {
    const std::string_view said(text);
    const std::string_view end = " not applied";
    rbfuzz::Require(said.size() > end.size() && said.substr(said.size() - end.size()) == end,
                    "a line not applied says so", text);
  }
  seen->messageLines.push_back(line);
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The lines of text, split as the reader splits them: LF, CR-LF or CR alone.
std::vector<std::string_view> LinesOf(const char* text, size_t length) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
    lines.emplace_back(text + at, end - at);
    at = end < length ? end + 1 : end;
    if (end < length && text[end] == '\r' && at < length && text[at] == '\n') ++at;
  }
  return lines;
}

// Each of the lines the reader read that begins with a digit: an event at
// it, a message at it, or a transition of its number handed over after it.
void RequireEventLinesAccounted(const std::vector<std::string_view>& lines, uint32_t read, const Seen& seen) {
  for (uint32_t line = 1; line <= read && line <= lines.size(); ++line) {
    std::string_view here = lines[line - 1];
    while (!here.empty() && (here.front() == ' ' || here.front() == '\t')) here.remove_prefix(1);
    if (here.empty() || !IsDigit(here.front())) continue;
    if (std::find(seen.messageLines.begin(), seen.messageLines.end(), line) != seen.messageLines.end()) continue;
    if (std::any_of(seen.handed.begin(), seen.handed.end(), [&](const Handed& h) { return h.line == line; })) continue;
    uint32_t number = 0;
    size_t digits = 0;
    while (digits < here.size() && digits < 7 && IsDigit(here[digits])) {
      number = number * 10 + static_cast<uint32_t>(here[digits] - '0');
      ++digits;
    }
    const bool goesOut = std::any_of(seen.handed.begin(), seen.handed.end(), [&](const Handed& h) {
      return h.transition && h.number == number && h.line > line;
    });
    rbfuzz::Require(goesOut, "an event line is an event, a message or a transition's cut line",
                    "line " + std::to_string(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rbfuzz::EdlText in(data, size);

  Seen seen;
  EDLREADRESULT result;
  std::memset(&result, 0x5A, sizeof result);
  const int32_t status = edlReadBuffer(in.text(), in.length, in.Chosen(), &OnEvent, &OnMessage, &seen, &result);
  rbfuzz::Require(status == 1 || status == 0 || status == -1, "reader status");
  if (status == -1) return 0;
  rbfuzz::Require(result.dwEvents == seen.events, "events counted as handed over");
  rbfuzz::Require(result.dwErrors == seen.errors, "errors counted as reported");
  rbfuzz::Require(result.dwNotApplied == seen.notApplied, "lines not applied counted as reported");
  rbfuzz::Require(result.dwWarnings == seen.warnings, "warnings counted as reported");
  rbfuzz::Require((status == 1) == (seen.errors == 0), "a read answers 1 exactly when no line was an error");
  rbfuzz::Require(std::memchr(result.szTitle, 0, sizeof result.szTitle) != nullptr, "the title is terminated");
  // Past the lines read, the end-of-file mark's warning stands on a line of
  // the padding or after it.
  const std::vector<std::string_view> lines = LinesOf(in.text(), in.length);
  rbfuzz::Require(result.dwLines <= lines.size(), "lines read are lines of the text");
  for (const uint32_t line : seen.messageLines) {
    rbfuzz::Require(line <= std::max<size_t>(lines.size(), 1), "a message's line is one of the text");
  }
  for (const Handed& h : seen.handed) rbfuzz::Require(h.line <= result.dwLines, "an event's line is one read");
  RequireEventLinesAccounted(lines, result.dwLines, seen);
  // The callbacks are optional.
  rbfuzz::Require(edlReadBuffer(in.text(), in.length, in.Chosen(), nullptr, nullptr, nullptr, nullptr) == status,
                  "a read without callbacks answers alike");
  return 0;
}
