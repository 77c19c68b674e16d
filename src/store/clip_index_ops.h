// The clip index's operations, for the files that instantiate it: tree
// positions, derived and explicit in points, the ordered descent of At.
#pragma once

#include <cstring>
#include <new>

#include "store/clip_index.h"

namespace clip_index_detail {

inline constexpr uint64_t kTimelineSpan = uint64_t{1} << 32;

}  // namespace clip_index_detail

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Floor(const char* key) const noexcept -> Position {
  return m_tree.LastNotAfter(TagOfName(key), IsWhole(key), [&](const StoredClip& clip) { return CompareNames(key, clip); });
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Lookup(const char* key) const noexcept -> Position {
  Position candidate = Floor(key);
  if (candidate == End()) candidate = First();
  if (candidate == End()) return End();
  // The key compares at most eight characters: the tag holds them all.
  char stored[timeline::kNameChars];
  for (size_t i = 0; i < timeline::kNameChars; ++i) stored[i] = static_cast<char>(candidate.tag >> (56 - 8 * i));
  // A stored clip of the key's own tag has been asked for by the descent.
  return timeline::KeyAgrees(stored, key, std::strlen(key)) ? candidate : End();
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Find(const char* name) const noexcept -> Position {
  const Position at = Floor(name);
  if (at == End() || timeline::NameBefore(at->ClipName(), name)) return End();
  return at;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::CopyOut(Position at, CMasterClip* to) const {
  if (at->CopyTo(to, InPoint(at)) != 0) throw std::bad_alloc();
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::CopyOutForCallback(Position at, CMasterClip* to) const noexcept {
  at->CopyTo(to, InPoint(at), true);
}

template <uint32_t L, uint32_t I>
bool BasicClipIndex<L, I>::FitsBetween(Position at, const typename Tree::Place& place) const noexcept {
  const uint64_t in = at->In();
  const uint64_t end = in + Duration(at);
  if (end >= clip_index_detail::kTimelineSpan) return false;
  if (const StoredClip* prev = place.prev; prev != nullptr) {
    const uint32_t duration = ClipTraits::Weight(*prev);
    const typename Tree::Prefix beforePrev{place.before.count - 1, place.before.total - duration};
    if (uint64_t{InPointAt(*prev, beforePrev)} + duration > in) return false;
  }
  // The clip after an explicit one is explicit too.
  return place.next == nullptr || end <= place.next->In();
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Insert(const CMasterClip& clip) -> std::pair<Position, bool> {
  typename Tree::Place place;
  const auto [at, taken] = m_tree.Emplace(&place, clip);
  if (taken) Placed(at, place);
  return {at, taken};
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Link(Taken& clip, Reservation& spares) noexcept -> std::pair<Position, bool> {
  typename Tree::Place place;
  const auto [at, taken] = m_tree.Link(&place, clip.m_node, spares.m_spares);
  if (taken) Placed(at, place);
  return {at, taken};
}

template <uint32_t L, uint32_t I>
REELBIN_ALWAYS_INLINE void BasicClipIndex<L, I>::Placed(Position at, const typename Tree::Place& place) noexcept {
  m_durations += Duration(at);
  if (place.before.count < m_laidOut) {
    // Among the laid-out clips: it is laid out too, and the layout that
    // follows such an insert decides the order anew.
    ++m_laidOut;
    m_ordered = false;
  } else if (m_ordered) {
    m_ordered = FitsBetween(at, place);
  }
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::Take(Position at, bool hold) noexcept -> Taken {
  typename Tree::Prefix before;
  typename Tree::Unlinked taken = m_tree.Unlink(at, &before);
  taken->ResetIn(InPointAt(*taken, before));
  if (before.count < m_laidOut) {
    --m_laidOut;
    if (hold) {
      m_heldRank = before.count;
      m_heldDuration = Duration(at);
    }
  }
  m_durations -= Duration(at);
  // Taking a clip out of ordered in points leaves them ordered.
  return Taken(std::move(taken));
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::Clear() noexcept {
  m_heldRank = UINT32_MAX;
  m_tree.Clear();
  m_laidOut = 0;
  m_durations = 0;
  m_ordered = true;
}

template <uint32_t L, uint32_t I>
auto BasicClipIndex<L, I>::At(uint32_t position) const noexcept -> Position {
  if (m_ordered) {
    // Only the last clip starting at or before the position can show it.
    const Position at = m_tree.LastWhere(
        [&](uint64_t, const StoredClip& clip, typename Tree::Prefix before) { return InPointAt(clip, before) <= position; });
    if (at != End() && timeline::Holds(InPoint(at), Duration(at), position)) return at;
    return End();
  }
  Position found = End();
  m_tree.InOrder([&](StoredClip& clip, typename Tree::Prefix before) {
    if (!timeline::Holds(InPointAt(clip, before), ClipTraits::Weight(clip), position)) return true;
    found = Position{&clip, TagOfName(clip.ClipName())};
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
  // The last clip's exact end decides whether anything wrapped.
  m_ordered = n <= 1 || (m_spacing >= 0 &&
                         m_durations + static_cast<uint64_t>(m_spacing) * (n - 1) < clip_index_detail::kTimelineSpan);
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::WriteOut() noexcept {
  m_tree.InOrder([&](StoredClip& clip, typename Tree::Prefix before) {
    if (before.count >= m_laidOut) return false;
    clip.ResetIn(InPointAt(clip, before));
    return true;
  });
  m_laidOut = 0;
}

template <uint32_t L, uint32_t I>
bool BasicClipIndex<L, I>::Restore(const Mark& mark) noexcept {
  m_heldRank = UINT32_MAX;
  if (mark.count != Count() || mark.spacing != m_spacing) return false;
  m_laidOut = mark.laidOut;
  m_ordered = mark.ordered;
  return true;
}

template <uint32_t L, uint32_t I>
void BasicClipIndex<L, I>::SetSpacing(int32_t spacing) noexcept {
  m_heldRank = UINT32_MAX;
  if (spacing == timeline::kLayoutOff) {
    // Deletes move nothing from now on: every in point becomes explicit.
    if (m_spacing != timeline::kLayoutOff) WriteOut();
    m_spacing = spacing;
    return;
  }
  m_spacing = spacing;
  Relayout();
}
