// The clip index: the stored clips in name order and their timeline.
//
// It owns the container and the timeline arithmetic (store/timeline.h):
// lookup, bounds, next, insert, take, rank, the in point of a position, the
// clip at a timeline position and the layout. It knows nothing of callbacks,
// collisions, the current name or the cursors' rules; CMasterLookup keeps
// that policy, and its cursors are positions of this index.
//
// The clips live in an order-statistic tree (store/order_tree.h), one node
// per clip holding the clip object itself (nodes come in chunks: fewer
// allocations than clips), each node with the clip count and the wrapping sum
// of the timeline durations of its left subtree, so that a descent knows the
// rank and the durations before every clip it passes. In points come two ways:
//   - laid out: the first m_laidOut clips in name order have the in point a
//     layout gives them, derived when read from their rank and the durations
//     before them, so a layout costs O(1) however many clips it moves. The
//     in point field of such a stored clip is stale; only InPoint() and the
//     copies handed out are right.
//   - explicit: clips placed after the last layout by an add that needed no
//     layout keep the in point they were stored with. With the layout on
//     they form a suffix of the order; with it off every clip is explicit:
//     switching the layout off first writes every derived in point out, once,
//     O(n), since deletes then move nothing.
// An insert or a removal among the laid-out clips shifts the derived in
// points after it, as the layout that follows it would. A layout writes no
// explicit in point, so putting a removed clip back and restoring m_laidOut
// gives every clip the in point it had before the removal (Restore).
//
// Bounds: every operation is O(lg n) except Clear, the switch of the layout
// to off (O(n) once) and At when in points are not ordered: At descends the
// tree in O(lg n) while in points rise in name order without overlap or wrap
// (a non-negative spacing, no wrap, no clamped clip laid over another);
// otherwise it falls back to a linear walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <reelbin/hxclipctl.h>

#include "store/order_tree.h"
#include "store/timeline.h"

class ClipIndex {
  // A node's tag is the first eight bytes of its clip name, big-endian, so
  // that comparing tags orders names as NameBefore does; only names that
  // agree over eight bytes (one and the same, a null and an empty name, or
  // longer names) are compared in full.
  struct ClipTraits {
    using Value = CMasterClip;
    using Tag = uint64_t;
    static Tag TagOf(const CMasterClip& clip) noexcept { return TagOfName(clip.Record().pszClip); }
    static uint32_t Weight(const CMasterClip& clip) noexcept { return clip.Range().dwDur; }
    template <typename N>
    static int Compare(const N& a, const N& b) noexcept {
      if (&a == &b) return 0;
      return CompareNames(a.tag, a.value.Record().pszClip, b);
    }
  };
  using Tree = OrderTree<ClipTraits>;
  using Node = Tree::Node;

  static uint64_t TagOfName(const char* name) noexcept {
    uint64_t tag = 0;
    for (size_t i = 0; i < 8; ++i) {
      const auto byte = name != nullptr ? static_cast<unsigned char>(name[i]) : 0u;
      tag |= uint64_t{byte} << (56 - 8 * i);
      if (byte == 0) break;
    }
    return tag;
  }
  template <typename N>
  static int CompareNames(uint64_t tag, const char* name, const N& n) noexcept {
    if (tag != n.tag) return tag < n.tag ? -1 : 1;
    const char* other = n.value.Record().pszClip;  // by value: the record keeps it at 4-byte alignment
    return timeline::NameBefore(name, other) ? -1 : timeline::NameBefore(other, name) ? 1 : 0;
  }

public:
  // A stored clip, or the end (null).
  using Position = Node*;
  // The allocation the first stored clip makes: the first chunk of nodes.
  static constexpr size_t kFirstAllocation = Tree::Pool::kFirstChunkBytes;

  // A clip taken out of the index, its in point written out; freed with it.
  class Taken {
  public:
    explicit Taken(Tree::Unlinked node) noexcept : m_node(std::move(node)) {}
    CMasterClip& operator*() const noexcept { return m_node->value; }
    CMasterClip* operator->() const noexcept { return &m_node->value; }

  private:
    Tree::Unlinked m_node;
  };

  ClipIndex() = default;
  ClipIndex(const ClipIndex&) = delete;
  ClipIndex& operator=(const ClipIndex&) = delete;

  size_t Count() const noexcept { return m_tree.Size(); }
  Position End() const noexcept { return nullptr; }
  Position First() const noexcept { return m_tree.First(); }
  Position Last() const noexcept { return m_tree.Last(); }
  // The clip after a stored one, or the end.
  Position Next(Position at) const noexcept { return m_tree.Next(at); }
  // The clip before a stored one, or the end.
  Position Prev(Position at) const noexcept { return m_tree.Prev(at); }
  // The last clip whose name sorts at or before the key, or the end.
  Position Floor(const char* key) const noexcept;
  // The clip of exactly this name, or the end.
  Position Find(const char* name) const noexcept;
  // How many clips sort before a stored one.
  size_t Rank(Position at) const noexcept { return m_tree.Before(at).count; }

  // A stored clip. Its in point field is not the clip's in point: read InPoint.
  static const CMasterClip& Clip(Position at) noexcept { return at->value; }
  uint32_t InPoint(Position at) const noexcept { return InPointAt(*at, m_tree.Before(at)); }
  static uint32_t Duration(Position at) noexcept { return at->weight; }
  // Where a clip placed after the last one starts (the index is not empty).
  uint32_t NextInAfterLast() const noexcept {
    const Position last = Last();
    const Tree::Prefix before{static_cast<uint32_t>(Count() - 1), m_tree.Total() - last->weight};
    return timeline::NextIn(InPointAt(*last, before), last->weight, m_spacing);
  }
  // A whole copy of a stored clip with its in point.
  void CopyOut(Position at, CMasterClip* to) const;

  // Stores a copy of the clip under its name with its own in point; the
  // stored clip of that name and false when the name is taken.
  std::pair<Position, bool> Insert(const CMasterClip& clip);
  // Removes a stored clip and hands it over.
  Taken Take(Position at) noexcept;
  // Removes every clip.
  void Clear() noexcept;

  // The first clip in name order that shows the timeline position, or the end.
  Position At(uint32_t position) const noexcept;
  // Lays every clip out anew; nothing while the layout is off.
  void Relayout() noexcept;
  // The timeline as it stands: what Restore gives back after a removal and
  // the insert of the removed clip again. O(1).
  struct Mark {
    size_t count = 0;
    size_t laidOut = 0;
    bool ordered = true;
    int32_t spacing = 0;
  };
  Mark MarkTimeline() const noexcept { return Mark{Count(), m_laidOut, m_ordered, m_spacing}; }
  // Every in point as at the mark, when the index holds as many clips as
  // then under the same spacing; false, and nothing changes, otherwise.
  bool Restore(const Mark& mark) noexcept;
  int32_t Spacing() const noexcept { return m_spacing; }
  // Stores the spacing and lays out; the layout-off value first writes every
  // in point out.
  void SetSpacing(int32_t spacing) noexcept;

private:
  uint32_t InPointAt(const Node& at, Tree::Prefix before) const noexcept {
    return before.count < m_laidOut ? timeline::LaidOutIn(before.total, before.count, m_spacing)
                                    : at.value.Range().dwIn;
  }
  // Whether an explicitly placed clip keeps the in points ordered.
  bool FitsBetween(Position at, const Tree::Place& place) const noexcept;
  void WriteOut() noexcept;

  Tree m_tree;
  size_t m_laidOut = 0;        // leading clips whose in point is derived
  uint64_t m_durations = 0;    // exact sum of all durations, for the wrap test
  bool m_ordered = true;       // in points rise in name order, no overlap, no wrap
  int32_t m_spacing = timeline::kDefaultSpacing;
};
