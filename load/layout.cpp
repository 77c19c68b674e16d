/*
 * Feeds clip rows to a clip space one add at a time, and builds those rows from an EDL's takes.
 * RowsOf sorts the takes by name and fills eventOf in step, so one index finds both a row and its
 * event. RecordSpacing needs both results: it adds the rows to a scratch space and Reproduces
 * compares the stored places with the events by that index. The rows must therefore stay in the
 * order List returns.
 */
#include "layout.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

#include <reelbin/reelbin.h>

namespace rbload {

namespace {

// Rows between two calls of the progress callback.
constexpr size_t kProgressStep = 8192;

// Whether every clip of space (in name order, the event of each in eventOf)
// lies where its event's record does, modulo 24 hours.
bool Reproduces(Space& space, const std::vector<EdlEvent>& events, const std::vector<size_t>& eventOf, uint32_t start,
                int64_t day) {
  std::vector<ClipRow> stored;
  // A refused or replaced clip makes the counts differ, and index i would then pair clips with the
  // wrong events.
  if (!space.List(&stored) || stored.size() != eventOf.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const EdlEvent& event = events[eventOf[i]];
    // Added in 64 bits, so a late start cannot wrap. With a day of 2160000 frames, start 2159990
    // and tlIn 20 give 2160010, which matches a recIn of 10.
    if (ClockDiff(int64_t{start} + stored[i].tlIn, event.recIn, day) != 0) return false;
    if (stored[i].tlDur != event.recOut - event.recIn) return false;
  }
  return true;
}

}  // namespace

AddCounts AddRows(Space& space, std::span<const ClipRow> rows, int32_t spacing, const Progress& progress,
                  const Added& onAdded) {
  space.SetSpacing(spacing);
  return AddMoreRows(space, rows, Part{0, rows.size()}, progress, onAdded);
}

AddCounts AddMoreRows(Space& space, std::span<const ClipRow> rows, Part part, const Progress& progress,
                      const Added& onAdded) {
  AddCounts counts;
  // Rows taken in name order lie anywhere in memory: the file names a few
  // adds ahead are fetched while the clip space works.
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) __builtin_prefetch(rows[i + kAhead].file.data());
    const AddResult added = space.Add(rows[i]);
    // Said once, as memory running out, not as one refusal after another.
    if (added.status != RBN_OK && space.RefusalFails()) throw std::bad_alloc();
    counts.replaced += added.replaced.size();
    if (added.status != RBN_OK) {
      ++counts.refused;
    } else if (added.stored.name != rows[i].name) {
      ++counts.renamed;
    }
    if (onAdded) onAdded(rows[i], added);
    // Counting from part.done keeps the steps even across parts: after 65536 rows, the next call
    // comes at 73728.
    if (progress && (part.done + i + 1) % kProgressStep == 0) progress(part.done + i + 1, part.total);
  }
  // Only the part that reaches the total makes the closing call.
  if (progress && part.done + rows.size() == part.total) progress(part.total, part.total);
  return counts;
}

namespace {

template <typename Events>
std::vector<ClipRow> RowsOf(Events& events, const std::vector<Take>& takes, std::vector<size_t>* eventOf) {
  constexpr bool kMove = !std::is_const_v<Events>;
  std::vector<size_t> order(takes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted, not takes, because the record gaps are measured between takes in file
  // order.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return takes[a].name < takes[b].name; });
  std::vector<ClipRow> rows;
  rows.reserve(order.size());
  eventOf->clear();
  for (size_t i : order) {
    auto& event = events[takes[i].event];
    ClipRow row;
    row.name = takes[i].name;
    if constexpr (kMove) {
      // Each take from NameTakes has its own event, so no file is moved out twice.
      row.file = std::move(event.file);
    } else {
      row.file = event.file;
    }
    row.srcIn = event.srcIn;
    row.srcOut = event.srcOut;
    // The record's length, not the source's: a record from 10 to 60 asks for 50 frames.
    row.dur = event.recOut - event.recIn;
    row.line = event.line;
    row.mark = event.mark;
    row.created = event.created;
    row.user1 = event.user1;
    row.user2 = event.user2;
    rows.push_back(std::move(row));
    eventOf->push_back(takes[i].event);
  }
  return rows;
}

}  // namespace

std::vector<ClipRow> TakeRows(const std::vector<EdlEvent>& events, const std::vector<Take>& takes,
                              std::vector<size_t>* eventOf) {
  return RowsOf(events, takes, eventOf);
}

std::vector<ClipRow> TakeRowsMovingFiles(std::vector<EdlEvent>* events, const std::vector<Take>& takes,
                                         std::vector<size_t>* eventOf) {
  return RowsOf(*events, takes, eventOf);
}

int32_t RecordSpacing(const std::vector<ClipRow>& rows, const std::vector<EdlEvent>& events,
                      const std::vector<size_t>& eventOf, const std::vector<int64_t>& gaps, uint32_t start, int64_t day) {
  // Fewer than two takes leave no gap, and ListSpacing reads gaps[0] unchecked.
  if (gaps.empty()) return RBN_SPACING_DEFAULT;
  // Called only for a negative first gap. With gaps of -10 and 5, -10 is tried here; if the places
  // differ, ListSpacing falls back to 5.
  return ListSpacing(gaps, [&](int32_t tried) {
    Space trial{Space::ScratchTag{}};
    if (!trial.ok()) throw std::bad_alloc();
    AddRows(trial, rows, tried, {}, {});
    return Reproduces(trial, events, eventOf, start, day);
  });
}

}  // namespace rbload
