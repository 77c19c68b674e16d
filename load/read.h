// Reading clip lists into what the loader adds: a CSV clip list's rows, an
// EDL's events, and what the reading found wrong, line by line. Nothing here
// touches a clip space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "space.h"

namespace rbload {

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

// Something a line of the input said; line 0 is the whole input.
struct Message {
  uint32_t line = 0;
  std::string text;
};

// A kind of line or event read but not applied, reported once with a count.
struct NotApplied {
  std::string kind;   // "M2 speed change", "dissolve", ...
  uint32_t line = 0;  // its first line
  std::string text;   // what the first one said
  uint64_t count = 0;
};

// Counts one more of a kind, keeping the first line and text.
void CountNotApplied(std::vector<NotApplied>* kinds, const std::string& kind, uint32_t line, const std::string& text);

// One event of an EDL as the reader hands it over.
struct EdlEvent {
  uint32_t line = 0;
  uint32_t number = 0;
  uint32_t srcIn = 0, srcOut = 0;
  uint32_t recIn = 0, recOut = 0;
  char transition = 'C';
  uint32_t transitionFrames = 0;
  uint32_t fileFrom = 0;  // EDL_FILE_*
  std::string reel, channels, clip, file;
  // What an .otio's reelbin metadata restores of a clip.
  uint32_t mark = 0;
  int64_t created = -1;
  uint32_t user1 = 0, user2 = 0;
};

// What reading found, whichever the kind of list.
struct ReadList {
  bool isEdl = false;
  bool isOtio = false;            // an .otio's clips, read as an EDL's events
  std::vector<ClipRow> rows;      // a CSV's rows
  std::vector<EdlEvent> events;   // an EDL's events, in file order
  std::vector<Message> errors;    // one per bad line
  std::vector<Message> warnings;
  std::vector<NotApplied> notApplied;
  std::optional<Message> unreadable;  // the list cannot be read at all
  bool hasTitle = false;
  std::string title;  // an EDL's TITLE:
  bool drop = false;  // an EDL's first FCM:, else the counting asked for
  // An .otio's own: its rate, its timeline's start and the spacing its
  // reelbin metadata gives.
  uint32_t fps = 0;
  std::optional<uint32_t> recordStart;
  std::optional<int32_t> spacing;
};

// A frame count, or a timecode at the counting: "250", "00:00:10:00".
bool ParseFrames(std::string_view text, const Counting& counting, uint32_t* frames);

// What keeps a clip name or file name out of a clip a list may hold: a
// control character, which no EDL line can carry back, or a file name longer
// than an EDL comment line holds. Empty when there is nothing.
std::string NameProblem(const std::string& name, const std::string& file);

// Why a timeline duration asked for is refused: it is longer than the
// source, and the clip space never keeps one so long.
std::string DurProblem(uint32_t dur, uint32_t length);

// Whether text begins like an EDL (a TITLE: or FCM: line, or an event line).
bool LooksLikeEdl(std::string_view text);

ReadList ReadCsv(std::string_view text, const Counting& counting);
// The events of an EDL; a rate the reader refuses is unreadable.
ReadList ReadEdl(std::string_view text, const Counting& counting);

// Whether text begins like JSON (its first byte not a blank is '{').
bool LooksLikeJson(std::string_view text);

// An OpenTimelineIO timeline's clips as an EDL's events, in track order:
// each clip's record its place on the track from the timeline's start (no
// 24-hour wrap), its line its ordinal among the file's clips from 1, and
// what the reelbin metadata restores. Errors, warnings and kinds not
// applied as for an EDL; a file that is no OTIO JSON is unreadable.
ReadList ReadOtio(std::string_view text, const Counting& counting);

}  // namespace rbload
