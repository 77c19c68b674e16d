// The clip index's definitions (store/clip_index.h), for the files that
// instantiate it: the lookups, copies out, inserts and removals over the
// tree, and the timeline of in points: derived and explicit, the descents
// and the search by reach that At makes, the layout and its marks.
#pragma once

#include <cstring>
#include <new>

#include "store/clip_index.h"

namespace clip_index_detail {

inline constexpr uint64_t kTimelineSpan = uint64_t{1} << 32;

}  // namespace clip_index_detail

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Floor(const char* key, Hint* hint) const noexcept -> Position {
  return m_tree.LastNotAfter(
      TagOfName(key), IsWhole(key), [&](const StoredClip& clip) { return CompareNames(key, clip); }, hint);
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Lookup(const char* key, Hint* hint) const noexcept -> Position {
  Position candidate = Floor(key, hint);
  if (candidate == End()) candidate = First();
  if (candidate == End()) return End();
  // The key compares at most eight characters: the tag holds them all.
  char stored[timeline::kNameChars];
  for (size_t i = 0; i < timeline::kNameChars; ++i) stored[i] = static_cast<char>(candidate.tag >> (56 - 8 * i));
  // A stored clip of the key's own tag has been asked for by the descent.
  return timeline::KeyAgrees(stored, key, timeline::BoundedLength(key, timeline::kNameChars)) ? candidate : End();
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Find(const char* name, Hint* hint) const noexcept -> Position {
  const Position at = Floor(name, hint);
  if (at == End() || timeline::NameBefore(at->ClipName(), name)) return End();
  return at;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::CopyOut(Position at, CMasterClip* to, Hint* hint) const {
  if (at->CopyTo(to, InPoint(at, hint)) != 0) throw std::bad_alloc();
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::CopyOutForCallback(Position at, CMasterClip* to, Hint* hint) const noexcept {
  at->CopyTo(to, InPoint(at, hint), true);
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Insert(const CMasterClip& clip, Hint* hint) -> std::pair<Position, bool> {
  typename Tree::Place place;
  const auto [at, taken] = m_tree.EmplaceHint(hint, &place, clip, m_folders);
  if (taken) Placed(at, place);
  return {at, taken};
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Link(Taken& clip, Reservation& spares, Hint* hint) noexcept -> std::pair<Position, bool> {
  typename Tree::Place place;
  const auto [at, taken] = m_tree.Link(&place, clip.m_node, spares.m_spares, hint);
  if (taken) Placed(at, place);
  return {at, taken};
}

template <uint32_t L, uint32_t I>
REELBIN_ALWAYS_INLINE void BasicClipIndex<L, I>::Placed(Position at, const typename Tree::Place& place) noexcept {
  m_durations += Duration(at);
  if (ShorterThanOverlap(at)) ++m_shorterThanOverlap;
  // Among the laid-out clips: it is laid out too.
  if (place.rank < m_laidOut) ++m_laidOut;
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Take(Position at, bool hold, Hint* hint) noexcept -> Taken {
  typename Tree::Prefix before;
  typename Tree::Unlinked taken = m_tree.Unlink(at, &before, hint);
  ++m_removals;
  taken->ResetIn(InPointAt(*taken, before));
  if (before.count < m_laidOut) {
    --m_laidOut;
    if (hold) {
      m_heldRank = before.count;
      m_heldDuration = Duration(at);
    }
  }
  m_durations -= Duration(at);
  if (ShorterThanOverlap(at)) --m_shorterThanOverlap;
  return Taken(std::move(taken));
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::Clear() noexcept {
  m_heldRank = UINT32_MAX;
  m_removals += m_tree.Size();
  m_tree.Clear();
  m_laidOut = 0;
  m_durations = 0;
  m_shorterThanOverlap = 0;
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::FirstLaidOutShowing(uint32_t position) const noexcept -> Shown {
  if (m_spacing < 0) return FirstOverlappedShowing(position);
  // Laid-out clips do not overlap: only the last one that starts at or
  // before an unwrapped position can show it, and the first of each later
  // turn of the timeline comes later in the order. The descent reads no
  // clip: laid-out starts come from the prefixes. A turn per descent, until
  // the last laid-out clip ends before the position.
  for (uint64_t x = position;; x += clip_index_detail::kTimelineSpan) {
    const auto [at, before] = m_tree.LastWhereWithPrefix([&](uint64_t, const StoredClip&, typename Tree::Prefix b) {
      return b.count < m_laidOut && LaidOutStart(b) <= x;
    });
    // Held out, the first clip may start past the first turn, never past two.
    if (at == End()) {
      if (x >= 2 * clip_index_detail::kTimelineSpan) return Shown{};
      continue;
    }
    const uint64_t start = LaidOutStart(before);
    if (start + Duration(at) > x) return Shown{at, static_cast<uint32_t>(start)};
    if (before.count + 1 == m_laidOut) return Shown{};
  }
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::FirstOverlappedShowing(uint32_t position) const noexcept -> Shown {
  // Under a negative spacing, with no clip shorter than the overlap and none
  // held out, the laid-out clips start and end in rising order with no gap
  // from 0 to the last one's end, and each ends where the next one starts
  // plus the overlap: the first that ends past the position shows it, unless
  // the position is past them all. One descent, reading no clip: a clip
  // that shows it again a turn later comes later in the order.
  const uint64_t overlap = timeline::Overlap(m_spacing);
  const auto [at, before] = m_tree.LastWhereWithPrefix([&](uint64_t, const StoredClip&, typename Tree::Prefix b) {
    return b.count < m_laidOut && (b.count == 0 || LaidOutStart(b) + overlap <= position);
  });
  if (at == End()) return Shown{};
  const uint64_t start = LaidOutStart(before);
  if (position - start < Duration(at)) return Shown{at, static_cast<uint32_t>(start)};
  return Shown{};
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::FirstExplicitShowing(uint32_t position) const noexcept -> Shown {
  // The explicit clips come after the laid-out ones, their in points kept
  // in the tree beside their durations: the search enters only the
  // subtrees whose reach may show the position, on the timeline or a turn
  // later (a clip that goes past 2^32), and reads no clip.
  const uint64_t x = position;
  const uint64_t turn = x + clip_index_detail::kTimelineSpan;
  const Position at = m_tree.FirstHolding(
      m_laidOut,
      [&](const Reach& reach) {
        return (reach.minIn <= x && x < reach.maxEnd) || turn < reach.maxEnd ||
               (timeline::kMaxIn <= x && x - timeline::kMaxIn < reach.pileDur) ||
               turn - timeline::kMaxIn < reach.pileDur;
      },
      [&](uint32_t in, uint32_t dur) { return timeline::Holds(in, dur, position); }).first;
  return at == End() ? Shown{} : Shown{at, at->In()};
}

template <uint32_t L, uint32_t I>
uint64_t BasicClipIndex<L, I>::LaidOutTurns() const noexcept {
  if (m_laidOut == 0 || m_spacing < 0) return 0;
  // At most every duration and a spacing per laid-out clip.
  const uint64_t held = m_heldRank != UINT32_MAX ? m_heldDuration : 0;
  return timeline::LaidOutStart(m_durations + held, m_laidOut, m_spacing) >> 32;
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::At(uint32_t position) const noexcept -> Shown {
  // The laid-out clips come first in name order.
  if (m_laidOut != 0) {
    const Shown laidOut = LaidOutRises() && LaidOutTurns() * kDescentReads < Count() ? FirstLaidOutShowing(position)
                                                                                    : WalkLaidOut(position);
    if (laidOut.at != End() || m_laidOut == Count()) return laidOut;
  }
  return FirstExplicitShowing(position);
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::WalkLaidOut(uint32_t position) const noexcept -> Shown {
  Shown found;
  m_tree.InOrder([&](StoredClip& clip, typename Tree::Prefix before) {
    if (before.count >= m_laidOut) return false;
    const uint32_t in = InPointAt(clip, before);
    if (!timeline::Holds(in, ClipTraits::Weight(clip), position)) return true;
    found = Shown{Position{&clip, TagOfName(clip.ClipName())}, in};
    return false;
  });
  return found;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::Relayout() noexcept {
  m_heldRank = UINT32_MAX;
  if (m_spacing == timeline::kLayoutOff) return;
  const size_t n = Count();
  m_laidOut = n;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::WriteOut() noexcept {
  // Every clip becomes explicit, and the tree learns the in points.
  m_tree.InOrder([&](StoredClip& clip, typename Tree::Prefix before) {
    if (before.count < m_laidOut) clip.ResetIn(InPointAt(clip, before));
    return true;
  });
  m_tree.Rekey();
  m_laidOut = 0;
}

template <uint32_t L, uint32_t I>
bool BasicClipIndex<L, I>::Restore(const Mark& mark) noexcept {
  m_heldRank = UINT32_MAX;
  if (mark.count != Count() || mark.spacing != m_spacing) return false;
  m_laidOut = mark.laidOut;
  return true;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::SetSpacing(int32_t spacing) noexcept {
  m_heldRank = UINT32_MAX;
  if (const uint64_t overlap = timeline::Overlap(spacing); overlap != timeline::Overlap(m_spacing)) {
    // Whether the clips laid out under a negative spacing rise depends on
    // every duration: counted once per change of the overlap.
    m_shorterThanOverlap = 0;
    m_tree.InOrder([&](const StoredClip& clip, typename Tree::Prefix) {
      if (ClipTraits::Weight(clip) < overlap) ++m_shorterThanOverlap;
      return true;
    });
  }
  if (spacing == timeline::kLayoutOff) {
    // Deletes move nothing from now on: every in point becomes explicit.
    if (m_spacing != timeline::kLayoutOff) WriteOut();
    m_spacing = spacing;
    return;
  }
  m_spacing = spacing;
  Relayout();
}
