// Adding clips to a clip space, and the layout an EDL's records ask for:
// the pieces a load and a write's read-back check share.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "edl_clips.h"
#include "read.h"
#include "space.h"

namespace rbload {

struct AddCounts {
  uint64_t renamed = 0, replaced = 0, refused = 0;
};

using Progress = std::function<void(uint64_t done, uint64_t total)>;
using Added = std::function<void(const ClipRow& row, const AddResult& added)>;

// Sets the spacing and adds rows one by one in their order; every add costs
// O(log n). onAdded sees each row with what its add did. A clip a clip
// space whose refusals are failures does not add throws std::bad_alloc.
AddCounts AddRows(Space& space, std::span<const ClipRow> rows, int32_t spacing, const Progress& progress,
                  const Added& onAdded);

// Where a part of a longer add lies: done rows of total added before it.
struct Part {
  uint64_t done = 0;
  uint64_t total = 0;
};

// Adds rows as AddRows does, at the spacing the clip space has: a part of
// a longer add, whose progress counts on from part.done of part.total.
AddCounts AddMoreRows(Space& space, std::span<const ClipRow> rows, Part part, const Progress& progress,
                      const Added& onAdded);

// An EDL's takes as the rows to add, in name order, so that each clip
// takes its timeline duration where the layout keeps it; eventOf gets the
// event of each row.
std::vector<ClipRow> TakeRows(const std::vector<EdlEvent>& events, const std::vector<Take>& takes,
                              std::vector<size_t>* eventOf);
// The same rows, each take's file moved out of its event: for a load,
// which reads no event's file once its rows are made.
std::vector<ClipRow> TakeRowsMovingFiles(std::vector<EdlEvent>* events, const std::vector<Take>& takes,
                                         std::vector<size_t>* eventOf);

// The spacing that lays rows out as their events' records are (see
// ListSpacing); a negative one is tried in a scratch clip space.
int32_t RecordSpacing(const std::vector<ClipRow>& rows, const std::vector<EdlEvent>& events,
                      const std::vector<size_t>& eventOf, const std::vector<int64_t>& gaps, uint32_t start, int64_t day);

}  // namespace rbload
