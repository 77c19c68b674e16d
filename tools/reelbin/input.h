// Clip lists as the tool reads them: CSV clip lists and CMX 3600 EDLs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clips.h"

namespace rbtool {

struct Counting {
  uint32_t fps = 30;
  bool drop = false;
};

// Frames in 24 hours at the counting; drop frame leaves out two frame
// numbers (four at 60) in 54 of every 60 minutes.
constexpr int64_t DayFrames(const Counting& counting) {
  const int64_t frames = int64_t{counting.fps} * 86400;
  return counting.drop ? frames - int64_t{counting.fps / 15} * 54 * 24 : frames;
}

// One event of an EDL as the reader hands it over.
struct EdlEvent {
  uint32_t line = 0;
  uint32_t number = 0;
  uint32_t srcIn = 0, srcOut = 0;
  uint32_t recIn = 0, recOut = 0;
  char transition = 'C';
  uint32_t transitionFrames = 0;
  std::string reel, channels, clip, file;
};

// A kind of line or event read but not applied, reported once with a count.
struct NotApplied {
  std::string kind;   // "M2 speed change", "dissolve", ...
  uint32_t line = 0;  // its first line
  std::string text;   // what the first one said
  size_t count = 0;
};

struct Input {
  std::string path;                 // as given; "-" is standard input
  std::string shownPath;            // as messages name it
  std::vector<ClipRow> rows;        // a CSV's rows
  std::vector<EdlEvent> events;     // an EDL's events, in file order
  std::vector<std::string> errors;  // "FILE:LINE: what", one per bad line
  std::vector<std::string> warnings;
  std::vector<NotApplied> notApplied;
  bool isEdl = false;
  bool hasTitle = false;
  std::string title;                // an EDL's TITLE:
  bool drop = false;                // an EDL's first FCM:, else the counting asked for
  bool unreadable = false;          // the file could not be read at all (errors says why)
  // An EDL's own timeline, found while loading: its first record in point
  // and the gap the clip space reproduces (see load.cpp).
  std::optional<uint32_t> recordStart;
  std::optional<int32_t> spacing;
  // The line each stored clip was read from, by the name it is stored under.
  std::map<std::string, uint32_t> lineOf;
};

// Counts one more of a kind, keeping the first line and text.
void CountNotApplied(std::vector<NotApplied>* kinds, const std::string& kind, uint32_t line, const std::string& text);

// A frame count, or a timecode at the counting: "250", "00:00:10:00".
bool ParseFrames(const std::string& text, const Counting& counting, uint32_t* frames);

// What keeps a clip name or file name out of a clip the tool stores and
// writes: a control character, which no EDL line can carry, or a file name
// longer than an EDL comment line holds. Empty when there is nothing.
std::string NameProblem(const std::string& name, const std::string& file);

// Why a timeline duration asked for is refused: it is longer than the
// source, and the clip space never keeps one so long.
std::string DurProblem(uint32_t dur, uint32_t length);

// Reads the clip list at path ("-": standard input): an EDL when it is named
// *.edl or begins like one, otherwise a CSV clip list with a header line
// (columns name, file, in, out; optional dur, created, mark).
Input ReadInput(const std::string& path, const Counting& counting);

}  // namespace rbtool
