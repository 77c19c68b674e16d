// An EDL's events as clips: which events are clips of their own and under
// which names, and the spacing that lays them out as the list does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <reelbin/reelbin_load.h>

#include "read.h"

namespace rbload {

// One clip of an EDL: its first event and the name it is stored under.
struct Take {
  size_t event;
  std::string name;
};

// A notice of what became of an event, said once the clips are added.
struct Said {
  uint32_t line = 0;
  const char* kind = "";  // a notice kind of reelbin_load.h
  std::string text;
  uint32_t severity = RBL_SEVERITY_INFO;
};

struct Takes {
  std::vector<Take> takes;     // in file order
  std::vector<Said> notices;   // renames and merges, at their lines
  uint64_t renamed = 0;
  uint64_t merged = 0;
};

// Merges the events that repeat an earlier one's take and names the rest:
// the clip name cut to eight bytes, a taken one numbered NAME~2, NAME~3.
// Events marked in skip are left out; transitions and channels the clip
// space cannot hold are counted into notApplied.
Takes NameTakes(const std::vector<EdlEvent>& events, const std::vector<bool>& skip, std::vector<NotApplied>* notApplied);

// b - a on a 24-hour clock, in (-day/2, day/2].
int64_t ClockDiff(int64_t b, int64_t a, int64_t day);

// The gaps between the takes' records in file order, on a 24-hour clock.
std::vector<int64_t> RecordGaps(const std::vector<EdlEvent>& events, const std::vector<Take>& takes, int64_t day);

// Whether the clip space can be given the spacing: a 32-bit value that
// neither reads it nor switches the layout off.
bool Settable(int64_t spacing);

// An EDL's own spacing from its gaps: the first gap when it is not
// negative; a negative one only when the list is laid out at it (lays
// tells); else the first gap between events that do not overlap, else 0.
int32_t ListSpacing(const std::vector<int64_t>& gaps, const std::function<bool(int32_t)>& lays);

}  // namespace rbload
