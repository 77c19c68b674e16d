// Clip lists as the tool reads them: CSV clip lists and CMX 3600 EDLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clips.h"

namespace rbtool {

struct Counting {
  uint32_t fps = 30;
  bool drop = false;
};

struct Input {
  std::vector<ClipRow> rows;
  std::vector<std::string> errors;  // "FILE:LINE: what", one per bad line
  std::vector<std::string> notes;   // lines read but not applied
  bool isEdl = false;
  bool hasTitle = false;
  std::string title;                // an EDL's TITLE:
  bool drop = false;                // an EDL's first FCM:, else the counting asked for
  bool unreadable = false;          // the file could not be read at all (errors says why)
  // An EDL's own timeline: its first record in point, and the gap between
  // its first two events, which a list laid out by a clip space has as its
  // clip spacing.
  std::optional<uint32_t> recordStart;
  std::optional<int32_t> spacing;
};

// A frame count, or a timecode at the counting: "250", "00:00:10:00".
bool ParseFrames(const std::string& text, const Counting& counting, uint32_t* frames);

// Reads the clip list at path: an EDL when it is named *.edl or begins like
// one, otherwise a CSV clip list with a header line (columns name, file, in,
// out; optional dur, created, mark).
Input ReadInput(const std::string& path, const Counting& counting);

}  // namespace rbtool
