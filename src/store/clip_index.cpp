// The clip index: tree positions, derived and explicit in points, the
// ordered descent of At.
#include "store/clip_index.h"

namespace {

constexpr uint64_t kTimelineSpan = uint64_t{1} << 32;

}  // namespace

ClipIndex::Position ClipIndex::Floor(const char* key) const noexcept {
  const uint64_t tag = TagOfName(key);
  return m_tree.LastWhere([&](const Node& n, Tree::Prefix) { return CompareNames(tag, key, n) >= 0; });
}

ClipIndex::Position ClipIndex::Find(const char* name) const noexcept {
  const Position at = Floor(name);
  if (at == End() || timeline::NameBefore(at->value.Record().pszClip, name)) return End();
  return at;
}

void ClipIndex::CopyOut(Position at, CMasterClip* to) const {
  const uint32_t in = InPoint(at);
  to->SetClip(at->value);
  to->ResetIn(in);
}

bool ClipIndex::FitsBetween(Position at, const Tree::Place& place) const noexcept {
  const uint64_t in = at->value.Range().dwIn;
  const uint64_t end = in + at->weight;
  if (end >= kTimelineSpan) return false;
  if (const Position prev = place.prev; prev != End()) {
    const Tree::Prefix beforePrev{place.before.count - 1, place.before.total - prev->weight};
    if (uint64_t{InPointAt(*prev, beforePrev)} + prev->weight > in) return false;
  }
  // The clip after an explicit one is explicit too.
  return place.next == End() || end <= place.next->value.Range().dwIn;
}

std::pair<ClipIndex::Position, bool> ClipIndex::Insert(const CMasterClip& clip) {
  Tree::Place place;
  const auto [at, taken] = m_tree.Emplace(&place, clip);
  if (!taken) return {at, false};
  m_durations += at->weight;
  if (place.before.count < m_laidOut) {
    // Among the laid-out clips: it is laid out too, and the layout that
    // follows such an insert decides the order anew.
    ++m_laidOut;
    m_ordered = false;
  } else if (m_ordered) {
    m_ordered = FitsBetween(at, place);
  }
  return {at, true};
}

ClipIndex::Taken ClipIndex::Take(Position at) noexcept {
  const Tree::Prefix before = m_tree.Before(at);
  at->value.ResetIn(InPointAt(*at, before));
  if (before.count < m_laidOut) --m_laidOut;
  m_durations -= at->weight;
  // Taking a clip out of ordered in points leaves them ordered.
  return Taken(m_tree.Unlink(at));
}

void ClipIndex::Clear() noexcept {
  m_tree.Clear();
  m_laidOut = 0;
  m_durations = 0;
  m_ordered = true;
}

ClipIndex::Position ClipIndex::At(uint32_t position) const noexcept {
  if (m_ordered) {
    // Only the last clip starting at or before the position can show it.
    const Position at = m_tree.LastWhere(
        [&](const Node& n, Tree::Prefix before) { return InPointAt(n, before) <= position; });
    if (at != End() && timeline::Holds(InPoint(at), at->weight, position)) return at;
    return End();
  }
  Position found = End();
  m_tree.InOrder([&](Node& n, Tree::Prefix before) {
    if (!timeline::Holds(InPointAt(n, before), n.weight, position)) return true;
    found = &n;
    return false;
  });
  return found;
}

void ClipIndex::Relayout() noexcept {
  if (m_spacing == timeline::kLayoutOff) return;
  const size_t n = Count();
  m_laidOut = n;
  // The last clip's exact end decides whether anything wrapped.
  m_ordered = n <= 1 || (m_spacing >= 0 &&
                         m_durations + static_cast<uint64_t>(m_spacing) * (n - 1) < kTimelineSpan);
}

void ClipIndex::WriteOut() noexcept {
  m_tree.InOrder([&](Node& n, Tree::Prefix before) {
    if (before.count >= m_laidOut) return false;
    n.value.ResetIn(InPointAt(n, before));
    return true;
  });
  m_laidOut = 0;
}

bool ClipIndex::Restore(const Mark& mark) noexcept {
  if (mark.count != Count() || mark.spacing != m_spacing) return false;
  m_laidOut = mark.laidOut;
  m_ordered = mark.ordered;
  return true;
}

void ClipIndex::SetSpacing(int32_t spacing) noexcept {
  if (spacing == timeline::kLayoutOff) {
    // Deletes move nothing from now on: every in point becomes explicit.
    if (m_spacing != timeline::kLayoutOff) WriteOut();
    m_spacing = spacing;
    return;
  }
  m_spacing = spacing;
  Relayout();
}
