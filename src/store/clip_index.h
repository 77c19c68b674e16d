// The clip index: the stored clips in name order and their timeline. Its
// definitions are in store/clip_index_impl.h.
//
// It owns the container and the timeline arithmetic (store/timeline.h):
// lookup, bounds, next, insert, take, rank, the in point of a position, the
// clip at a timeline position and the layout. It knows nothing of callbacks,
// collisions, the current name or the cursors' rules; CMasterLookup keeps
// that policy, and its cursors are positions of this index.
//
// The clips live in an order-statistic B+ tree (store/order_tree.h): each
// clip in its compact stored form (store/stored_clip.h) in a slot of its own
// that never moves while it is stored (slots come in chunks: fewer
// allocations than clips), and over them nodes of name
// tags, clip counts and exact sums of the timeline durations, so that a
// descent reads a few cache lines per level and knows the rank and the
// durations before every clip it passes. A tag is the first eight bytes of
// a clip name; a name of up to eight characters is its tag whole, so that
// the eight-character lookup of such a name reads no clip, and a position
// carries its clip's tag, so that no descent to a stored clip reads one
// either. In a store far bigger than the caches the clips are what misses:
// an operation reads the one clip it hands out, and that one is asked for at
// once (ClipTraits::Prefetch). In points come two ways:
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
// to off (O(n) once), a change to a negative spacing (O(n) once, to count
// the clips shorter than its overlap) and At over laid-out clips that do
// not rise. At takes the laid-out clips first, then the explicit ones:
//   - the laid-out clips' starts and ends rise in name order, counted on the
//     timeline unwrapped (so that a clip past 2^32 lies after the one before
//     it, not at its start again), under any spacing that is not negative:
//     a descent over the prefixes per turn of the timeline they span, one
//     in all while nothing wraps, reading no clip. Under a negative spacing
//     (clips that overlap, as in a crossfade) they rise while no clip is
//     shorter than the overlap: then no gap lies between them, and one
//     descent finds the first that ends past the position. Otherwise (a
//     clip shorter than the overlap, or a layout that goes round the
//     timeline about once per 64 clips) At walks the laid-out clips: those
//     that show a position need not follow each other in name order, and no
//     count or sum over a node tells whether one of its clips shows it.
//   - the explicit clips' in points are the tree's second key, beside their
//     durations, and each inner entry keeps their reach: the lowest start
//     and the highest end below it, and apart from them the longest of the
//     clips the clamp piles up at the timeline's last in point. A search
//     enters only the subtrees whose reach may show the position: one
//     descent for in points that rise, stop rising at the clamp or repeat,
//     for a pile in among clips that rise, and for a clip that goes past
//     2^32, reading no clip but the one it finds; in points spread at
//     random cost a look into each subtree whose reach spans the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <reelbin/hxclipctl.h>

#include "store/folders.h"
#include "store/order_tree.h"
#include "store/stored_clip.h"
#include "store/timeline.h"

// Node sizes are parameters only so that a test can run the index with
// tiny nodes, where every split, borrow and merge comes up at a few clips;
// the library has one, ClipIndex.
template <uint32_t kLeafSlots, uint32_t kInnerSlots>
class BasicClipIndex {
  // Where some explicit clips show on the timeline (ClipTraits::ReachOf).
  struct Reach {
    uint64_t maxEnd = 0;
    uint32_t minIn = UINT32_MAX;
    uint32_t pileDur = 0;  // the pile's longest: it ends at the last in point plus this
    friend bool operator==(const Reach&, const Reach&) = default;
  };
  // A node's tag is the first eight bytes of its clip name, big-endian, so
  // that comparing tags orders names as NameBefore does; only names that
  // agree over eight bytes (one and the same, a null and an empty name, or
  // longer names) are compared in full.
  struct ClipTraits {
    using Value = StoredClip;
    using Tag = uint64_t;
    static Tag TagOf(const StoredClip& clip) noexcept { return TagOfName(clip.ClipName()); }
    static bool Whole(const StoredClip& clip) noexcept { return IsWhole(clip.ClipName()); }
    static uint32_t Weight(const StoredClip& clip) noexcept { return clip.Duration(); }
    static int Compare(Tag ta, const StoredClip& a, Tag tb, const StoredClip& b) noexcept {
      if (ta != tb) return ta < tb ? -1 : 1;
      if (&a == &b) return 0;
      return CompareNames(a.ClipName(), b);
    }
    // The second key is the stored in point, which is a clip's own once it
    // is explicit (and stale while it is laid out: the search for explicit
    // clips passes over the laid-out ones by rank). A reach bounds where
    // some clips show: the lowest start and the highest end, unwrapped, of
    // those that show a frame, and apart from them the highest end of those
    // piled up at the timeline's last in point by the clamp, which would
    // otherwise make every subtree with one of them reach from its first
    // clip to the end of the timeline.
    static uint32_t Aux(const StoredClip& clip) noexcept { return clip.In(); }
    using Reach = BasicClipIndex::Reach;
    static Reach ReachOf(uint32_t in, uint32_t dur) noexcept {
      if (dur == 0) return Reach{};
      if (in == timeline::kMaxIn) return Reach{0, UINT32_MAX, dur};
      return Reach{uint64_t{in} + dur, in, 0};
    }
    static Reach Join(const Reach& a, const Reach& b) noexcept {
      return Reach{a.maxEnd > b.maxEnd ? a.maxEnd : b.maxEnd, a.minIn < b.minIn ? a.minIn : b.minIn,
                   a.pileDur > b.pileDur ? a.pileDur : b.pileDur};
    }
    // A stored clip that a compare or a lookup meets is read next: its lines
    // are asked for at once, not one miss after another when the store is
    // far bigger than the caches.
    static void Prefetch(const StoredClip* clip) noexcept {
      // A slot spans three lines at most: its first byte's, the one 64
      // further and its last byte's.
      static_assert(sizeof(StoredClip) <= 2 * 64 + 16, "a stored clip spans at most three cache lines");
      const char* base = reinterpret_cast<const char*>(clip);
      PrefetchLine(base);
      PrefetchLine(base + 64);
      PrefetchLine(base + sizeof(StoredClip) - 1);
    }
  };
  using Tree = OrderTree<ClipTraits, kLeafSlots, kInnerSlots>;

  static uint64_t TagOfName(const char* name) noexcept {
    uint64_t tag = 0;
    static_assert(timeline::kNameChars <= sizeof(uint64_t), "a tag holds a whole key");
    for (size_t i = 0; i < timeline::kNameChars; ++i) {
      const auto byte = name != nullptr ? static_cast<unsigned char>(name[i]) : 0u;
      tag |= uint64_t{byte} << (56 - 8 * i);
      if (byte == 0) break;
    }
    return tag;
  }
  // Whether a tag holds the whole name: a name of up to eight characters.
  static bool IsWhole(const char* name) noexcept {
    return name != nullptr && timeline::BoundedLength(name, timeline::kNameChars + 1) <= timeline::kNameChars;
  }
  // The whole names of two clips whose tags agree.
  static int CompareNames(const char* name, const StoredClip& clip) noexcept {
    const char* other = clip.ClipName();
    return timeline::NameBefore(name, other) ? -1 : timeline::NameBefore(other, name) ? 1 : 0;
  }

public:
  // A stored clip with its tag, or the end (no clip): a position names its
  // clip's place in the tree without a read of the clip.
  using Position = typename Tree::Entry;
  // What a lookup hands the next operation near it, so that it makes no
  // descent of its own (store/order_tree.h): the place of the key looked up
  // for its insert, or of the clip found for its removal, rank or in point,
  // or the step from it. Any hint is safe to give: one that does not fit,
  // or one taken before the index changed, is ignored.
  using Hint = typename Tree::Hint;
  // A clip on the timeline and its in point.
  struct Shown {
    Position at;
    uint32_t in = 0;
  };
  // What a node takes, and the most levels of nodes a store can have.
  static constexpr size_t kLeafBytes = Tree::kLeafBytes;
  static constexpr size_t kInnerBytes = Tree::kInnerBytes;
  static constexpr int kMostLevels = Tree::kMostLevels;
  // The allocation the first stored clip makes: the first chunk of clip slots.
  static constexpr size_t kFirstAllocation = Tree::ValuePool::kFirstChunkBytes;

  // A clip out of the index: taken out, its in point written out, or made
  // for a Link; freed with it.
  class Taken {
  public:
    explicit Taken(typename Tree::Unlinked node) noexcept : m_node(std::move(node)) {}

  private:
    friend class BasicClipIndex;
    typename Tree::Unlinked m_node;
  };

  // Nodes for any one Link while it is held, whatever removals come first.
  class Reservation {
  public:
    explicit Reservation(BasicClipIndex& index) : m_spares(index.m_tree) {}

  private:
    friend class BasicClipIndex;
    typename Tree::Spares m_spares;
  };

  BasicClipIndex() = default;
  BasicClipIndex(const BasicClipIndex&) = delete;
  BasicClipIndex& operator=(const BasicClipIndex&) = delete;

  size_t Count() const noexcept { return m_tree.Size(); }
  Position End() const noexcept { return Position{}; }
  Position First() const noexcept { return m_tree.First(); }
  Position Last() const noexcept { return m_tree.Last(); }
  // The clip after a stored one, or the end; the hint, when it names the
  // stored one, moves on to the clip returned.
  Position Next(Position at, Hint* hint = nullptr) const noexcept { return m_tree.Next(at, hint); }
  // Asks for the clip a walk will copy out kWalkAhead steps after the
  // hint's place: a walk of a store far bigger than the caches then misses
  // on it while it steps through the clips before.
  void PrefetchAhead(const Hint& hint) const noexcept { m_tree.template PrefetchAhead<kWalkAhead>(hint); }
  // The clip before a stored one, or the end.
  Position Prev(Position at, Hint* hint = nullptr) const noexcept { return m_tree.Prev(at, hint); }
  // The last clip whose name sorts at or before the key, or the end. The
  // lookups fill in a hint when given one.
  Position Floor(const char* key, Hint* hint = nullptr) const noexcept;
  // The clip an eight-character key finds: the last clip whose name sorts at
  // or before the key (the first clip when none) if its name agrees with the
  // key over the key's first eight characters, otherwise the end. The key is
  // not null.
  Position Lookup(const char* key, Hint* hint = nullptr) const noexcept;
  // The clip of exactly this name, or the end.
  Position Find(const char* name, Hint* hint = nullptr) const noexcept;
  // How many clips sort before a stored one.
  size_t Rank(Position at, Hint* hint = nullptr) const noexcept { return m_tree.Before(at, hint).count; }

  // A stored clip's names (null when unset; the file name whole, in a
  // buffer of its own) and source points.
  static const char* ClipName(Position at) noexcept { return at->ClipName(); }
  static StoredClip::FilePath FileName(Position at) noexcept { return StoredClip::FilePath(*at); }
  static uint32_t SourceIn(Position at) noexcept { return at->SourceIn(); }
  static uint32_t SourceOut(Position at) noexcept { return at->SourceOut(); }
  // Whether a stored clip's name agrees with a name over eight characters,
  // as strncmp(a, b, 8) == 0 does (a null name reads as the empty one).
  static bool SameKey(Position at, const char* name) noexcept { return at.tag == TagOfName(name); }
  uint32_t InPoint(Position at, Hint* hint = nullptr) const noexcept { return InPointAt(*at, m_tree.Before(at, hint)); }
  // A stored clip's duration never changes while it is stored.
  static uint32_t Duration(Position at) noexcept { return ClipTraits::Weight(*at); }
  // Where a clip placed after the last one starts (the index is not empty).
  uint32_t NextInAfterLast() const noexcept {
    const Position last = Last();
    const typename Tree::Prefix before{static_cast<uint32_t>(Count() - 1), m_tree.Total() - Duration(last)};
    return timeline::NextIn(InPointAt(*last, before), Duration(last), m_spacing);
  }
  // A whole copy of a stored clip with its in point; throws std::bad_alloc,
  // with to as it was, when a name cannot be copied.
  void CopyOut(Position at, CMasterClip* to, Hint* hint = nullptr) const;
  // A walk's step: a copy of a stored clip as CopyOut (or, with lend, as
  // CopyOutForCallback) makes it, and the clip after it, which the hint
  // then names, with the clip kWalkAhead further asked for. The in point
  // and the step come from one look at the hint.
  Position CopyOutAndStep(Position at, CMasterClip* to, Hint* hint, bool lend) const {
    typename Tree::Prefix before;
    const Position next = m_tree.Step(at, hint, &before);
    PrefetchAhead(*hint);
    if (at->CopyTo(to, InPointAt(*at, before), lend) != 0 && !lend) throw std::bad_alloc();
    return next;
  }
  // As CopyOut, for a clip whose in point At has handed out.
  static void CopyShown(const Shown& shown, CMasterClip* to) {
    if (shown.at->CopyTo(to, shown.in) != 0) throw std::bad_alloc();
  }
  // As CopyOut, for a callback while the clip stays stored; it cannot fail:
  // a file name that cannot be copied is lent, to pointing at the stored
  // one (never freed by to), valid until the clip leaves the store.
  void CopyOutForCallback(Position at, CMasterClip* to, Hint* hint = nullptr) const noexcept;
  // A copy of a clip out of the index, as CopyOut or, with lend, as
  // CopyOutForCallback (the file name lent while the clip is held); without
  // lend, to stays as it was when a name cannot be copied.
  static void CopyTaken(const Taken& clip, CMasterClip* to, bool lend) noexcept {
    clip.m_node->CopyTo(to, clip.m_node->In(), lend);
  }
  // A clip out of the index takes the name and the place of another (a name
  // of eight characters needs no memory; a longer one may throw
  // std::bad_alloc, the clip as it was).
  static void Rename(Taken& clip, const CMasterClip& from) {
    clip.m_node->SetClipName(from.Record().pszClip);
    clip.m_node->SetPlace(from.Range().dwIn, from.Range().dwDur);
  }
  // A clip out of the index gets a new mark and the in point in, clamped.
  static void Remark(Taken& clip, uint32_t mark, uint32_t in) noexcept {
    StoredClip& stored = *clip.m_node;
    stored.SetMark(mark);
    const timeline::Place place = timeline::Clamp({in, stored.Duration()}, stored.SourceOut() - stored.SourceIn());
    stored.SetPlace(place.in, place.dur);
  }

  // Stores a copy of the clip under its name with its own in point; the
  // stored clip of that name and false when the name is taken. A hint from
  // the lookup of the name spares the descent.
  std::pair<Position, bool> Insert(const CMasterClip& clip, Hint* hint = nullptr);
  // A copy of the clip for a later Link: the allocations of an insert but
  // the nodes', made before anything changes.
  Taken Prepare(const CMasterClip& clip) { return Taken(m_tree.Make(clip, m_folders)); }
  // Stores a clip out of the index under its name, as Insert does, with
  // nodes from the reservation: it cannot fail. The stored clip of that name
  // and false, the clip left with the caller, when the name is taken.
  std::pair<Position, bool> Link(Taken& clip, Reservation& spares, Hint* hint = nullptr) noexcept;
  // Removes a stored clip and hands it over. With hold, the clips after it
  // keep the in points they had (a delete callback sees them so) until the
  // next layout. A hint from the lookup of the clip spares the descent.
  Taken Take(Position at, bool hold = false, Hint* hint = nullptr) noexcept;
  // Removes every clip.
  void Clear() noexcept;

  // The first clip in name order that shows the timeline position (the end
  // when none does) and its in point, which its descent found on the way:
  // asking InPoint would descend again.
  Shown At(uint32_t position) const noexcept;
  // Lays every clip out anew; nothing while the layout is off.
  void Relayout() noexcept;
  // The timeline as it stands: what Restore gives back after a removal and
  // the insert of the removed clip again. O(1).
  struct Mark {
    size_t count = 0;
    size_t laidOut = 0;
    int32_t spacing = 0;
  };
  Mark MarkTimeline() const noexcept { return Mark{Count(), m_laidOut, m_spacing}; }
  // Every in point as at the mark, when the index holds as many clips as
  // then under the same spacing; false, and nothing changes, otherwise.
  bool Restore(const Mark& mark) noexcept;
  int32_t Spacing() const noexcept { return m_spacing; }
  // Stores the spacing and lays out; the layout-off value first writes every
  // in point out.
  void SetSpacing(int32_t spacing) noexcept;

private:
  uint32_t InPointAt(const StoredClip& at, typename Tree::Prefix before) const noexcept {
    if (before.count >= m_laidOut) return at.In();
    return static_cast<uint32_t>(LaidOutStart(before));
  }
  // Where a laid-out clip starts on the timeline unwrapped, for a spacing
  // that is not negative; the in point is this modulo 2^32.
  uint64_t LaidOutStart(typename Tree::Prefix before) const noexcept {
    // A clip held out (Take) still counts before the clips after it.
    if (before.count >= m_heldRank) {
      return timeline::LaidOutStart(before.total + m_heldDuration, before.count + uint64_t{1}, m_spacing);
    }
    return timeline::LaidOutStart(before.total, before.count, m_spacing);
  }
  // The first laid-out clip that shows the position, or the end: while they
  // rise, a descent over the prefixes (FirstOverlappedShowing's under a
  // negative spacing); otherwise WalkLaidOut's walk.
  Shown FirstLaidOutShowing(uint32_t position) const noexcept;
  Shown FirstOverlappedShowing(uint32_t position) const noexcept;
  Shown WalkLaidOut(uint32_t position) const noexcept;
  // Whether the laid-out clips' starts and ends rise in name order: under
  // any spacing that is not negative; under a negative one while no clip is
  // shorter than the overlap and none is held out.
  bool LaidOutRises() const noexcept {
    return m_laidOut == 0 || m_spacing >= 0 || (m_shorterThanOverlap == 0 && m_heldRank == UINT32_MAX);
  }
  // The first explicit clip that shows the position, or the end.
  Shown FirstExplicitShowing(uint32_t position) const noexcept;
  // How many times the laid-out clips may go round the timeline, at most.
  uint64_t LaidOutTurns() const noexcept;
  // How many steps ahead of it a walk asks for a clip: a miss to memory
  // takes a few steps' time, and one asked for too late still stalls.
  static constexpr uint32_t kWalkAhead = 8;
  // About the clips a descent reads: past as many turns as a walk reads
  // clips, At walks.
  static constexpr uint64_t kDescentReads = 64;
  // A clip just placed among the others: what it does to the derived places.
  REELBIN_ALWAYS_INLINE void Placed(Position at, const typename Tree::Place& place) noexcept;
  // Makes every clip explicit, its in point written into it.
  void WriteOut() noexcept;
  // Whether a clip is shorter than the overlap of the spacing in force.
  bool ShorterThanOverlap(Position at) const noexcept { return Duration(at) < timeline::Overlap(m_spacing); }

  // The stored clips' folders: before the tree, which lets them go.
  Folders m_folders;
  Tree m_tree;
  size_t m_laidOut = 0;        // leading clips whose in point is derived
  uint64_t m_durations = 0;    // exact sum of all durations, for the wrap test
  size_t m_shorterThanOverlap = 0;  // clips shorter than a negative spacing's overlap
  int32_t m_spacing = timeline::kDefaultSpacing;
  // The rank and duration of a laid-out clip taken out with hold; no rank
  // (UINT32_MAX) when none is held.
  uint32_t m_heldRank = UINT32_MAX;
  uint32_t m_heldDuration = 0;

public:
  // The folders of the stored clips' file names (store/folders.h), read
  // only: for the checks that it holds exactly those.
  const Folders& FolderTable() const noexcept { return m_folders; }

  // How many clips the index has removed in all (by Take or Clear): a
  // stored name stops being taken only by a removal.
  uint64_t Removals() const noexcept { return m_removals; }

private:
  uint64_t m_removals = 0;
};

// Leaves of 64: in a store of 10^6 clips the inner nodes above them then
// take about 1 MiB, which stays in the caches between descents, and a
// descent misses on the leaf and the clip only. A leaf is then 1560 bytes,
// an inner node 840, and a store of fewer than 2^32 clips has at most 10
// levels.
using ClipIndex = BasicClipIndex<64, 16>;
static_assert(ClipIndex::kLeafBytes == 1560 && ClipIndex::kInnerBytes == 840, "the node sizes the comments state");
static_assert(ClipIndex::kMostLevels == 10, "the levels the comment states");
extern template class BasicClipIndex<64, 16>;
