// An input as the tool loaded it: what the commands need of it once its
// clips are in the clip space. Reading and loading are reelbin_load's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rbtool {

struct Counting {
  uint32_t fps = 30;
  bool drop = false;
};

// The line each stored clip was read from, by the name it is stored under,
// as a load tells it clip by clip (a later line of a name wins). A list of
// a million clips tells a million: names of the eight bytes a clip space
// keeps are held as one number each, in a vector sorted once, Seal, before
// the first lookup.
class LinesOf {
public:
  void Tell(const char* name, uint32_t line);
  // Sorts what was told; Find looks up nothing told after it.
  void Seal();
  // The line of the name, or 0.
  uint32_t Find(const char* name) const;

private:
  std::vector<std::pair<uint64_t, uint32_t>> m_short;  // name packed by Pack, line
  std::unordered_map<std::string, uint32_t> m_long;    // longer names
};

struct Input {
  std::string path;       // as given; "-" is standard input
  std::string shownPath;  // as messages name it
  bool isEdl = false;     // an EDL or an .otio: a list with a counting and a timeline of its own
  uint32_t fps = 30;      // the list's rate: an .otio's own, else the options'
  bool hasTitle = false;
  std::string title;      // an EDL's TITLE:
  bool drop = false;      // an EDL's first FCM:, else the counting asked for
  // An EDL's own timeline: its first record in point and the spacing the
  // clip space lays it out at.
  std::optional<uint32_t> recordStart;
  std::optional<int32_t> spacing;
  // The load's notice of clips clamped at the timeline's end, as said.
  std::string clamped;
  // The load's notices as said, for the timeline page: the first
  // kNoticesKept of each kind, and how many of each kind there were.
  struct Notice {
    std::string kind;
    uint32_t severity = 0;
    uint32_t line = 0;
    std::string text;
  };
  static constexpr size_t kNoticesKept = 50;
  std::vector<Notice> notices;
  std::map<std::string, uint64_t> noticeCounts;
  // The line each stored clip was read from, by the name it is stored under.
  LinesOf lineOf;
};

}  // namespace rbtool
