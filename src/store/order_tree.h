// An order-statistic B+ tree over values kept at stable addresses.
//
// Each value lives in a slot of its own pool and never moves while it is
// stored, so an Entry names a stored value until that value is unlinked. The
// tree over them is made of one node type, of two kinds, each a block of
// consecutive cache lines (kLeafBytes, kInnerBytes: 25 and 14 lines at the
// store's sizes) whose arrays put first what a descent reads, so that it
// asks for them all at once and reads a few of them.
// A node is a run of entries in order; each entry has a tag, the address of
// a value and a sum of weights:
//   - a leaf's entries are up to kLeafSlots values: their tags
//     (Traits::TagOf), addresses and weights (Traits::Weight); an entry
//     counts its one value. Leaves link to the leaves before and after them;
//   - an inner node's entries are up to kInnerSlots children: the tag and
//     address of each child's first value, the child's 64-bit weight sum,
//     exact for any 2^32 values of 32-bit weights, and its value count.
// A descent compares a key with the tags and reads a value only where the
// tags agree; the counts and sums before the path add up to the rank and the
// weight before any value, with no look off the path.
//
// Invariants, after every public operation:
//   - the leaves, left to right, hold the values in Traits::Compare order, no
//     two equivalent; a node is a leaf exactly when it is at the deepest
//     level, so that every leaf is at the same depth;
//   - every node holds at least one entry; every node but the root and the
//     last leaf holds at least half its slots (a leaf split at the right end
//     leaves the left leaf full, so that values added in order fill their
//     leaves), and the root, when inner, at least two children;
//   - an inner node's first tag and address, count and sum of a child are
//     exactly those of the child's values; a stored tag and weight are what
//     the traits gave when the value was stored.
// One split, one borrow, one merge and one rebalance serve both kinds. Each
// moves entries between nodes and then has Refresh, the one hook that keeps
// the bookkeeping, recompute from the child itself every parent entry it
// changed. An insert or a removal without one adjusts the counts and sums
// along its path (Grow) and carries a new first value up (RaiseFirst).
// Bounds: Emplace, Unlink, Next, Prev, Before and the descents cost O(lg n)
// compares, each node scanned in O(slots); First and Last are O(1); InOrder,
// Clear and Rekey are O(n); FirstHolding is a descent where the reaches
// rule out the subtrees before the value it finds. Every operation makes one descent at most, and none
// with a Hint: a lookup hands its path to the insert of its key, or to the
// removal, the rank or the step of the value it found, which then does no
// search when the tree has not changed in between (its change stamp) and
// the path fits. The tree keeps no state of its own for this: its const
// operations may run from any number of threads at once.
//
// Traits supplies: Value; Tag (cheap to copy and compare); static Tag
// TagOf(const Value&); static uint32_t Weight(const Value&); static int
// Compare(Tag, const Value&, Tag, const Value&) (<0, 0, >0, a value with its
// tag against another; it may read the values only where the tags agree);
// optionally static bool Whole(const Value&), true when the tag holds the
// whole key, so that two such values of one tag are equivalent with no look
// at either; optionally static void Prefetch(const Value*), which asks for
// the memory a compare of values will read.
//
// Optionally too, for a search by a second key (FirstHolding): static
// uint32_t Aux(const Value&), a 32-bit key each leaf keeps beside the
// value's weight, and a type Reach with static Reach ReachOf(uint32_t aux,
// uint32_t weight) and static Reach Join(const Reach&, const Reach&) (Reach{}
// joins as nothing, == compares), which bounds what a search may find among
// some values. An inner entry keeps a reach that covers its child's values'
// reaches: an insert joins the new value's into every entry on its path, and
// Refresh recomputes an entry's exactly; a removal leaves the entries on its
// path as they were, covering more than is left until the next Refresh
// there, which a search only pays for with a look into a subtree in vain.
// A stored value's aux key may change only through Rekey, which takes every
// value's anew.
//
// A stored value is handed out as an Entry: its address and its tag, which
// is all that a later descent to it needs, so that none reads the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "store/node_pool.h"

// The tail of an insert, shared by Emplace and Link, is the hot path of
// every add: kept inline where the compiler would call it.
#if defined(__GNUC__)
#  define REELBIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#  define REELBIN_ALWAYS_INLINE inline
#endif

// Asks for the cache line of an address. On x86 an instruction of its own:
// GCC 12 left out every __builtin_prefetch of a walk's next clips (the
// optimised step held none), which an asm it may not drop keeps.
inline void PrefetchLine(const void* at) noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#elif defined(__GNUC__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

template <typename Traits, uint32_t kLeafSlots = 64, uint32_t kInnerSlots = 16>
class OrderTree {
  static_assert(kLeafSlots >= 4 && kInnerSlots >= 4, "a node splits into two halves of at least two");

  // Whether the traits give values a second key and bound it with reaches.
  static constexpr bool kHasReach = requires { typename Traits::Reach; };
  struct NoReach {};
  template <typename T>
  struct ReachType {
    using Type = NoReach;
  };
  template <typename T>
    requires requires { typename T::Reach; }
  struct ReachType<T> {
    using Type = typename T::Reach;
  };
  using Reach = typename ReachType<Traits>::Type;

public:
  using Value = typename Traits::Value;
  using Tag = typename Traits::Tag;
  using ValuePool = NodePool<sizeof(Value), alignof(Value)>;

  // What lies before a value in order: how many values and their weights.
  struct Prefix {
    uint32_t count = 0;
    uint64_t total = 0;
  };

  // A stored value and its tag; the end (no value) when value is null.
  struct Entry {
    Value* value = nullptr;
    Tag tag{};
    Value* operator->() const noexcept { return value; }
    Value& operator*() const noexcept { return *value; }
    friend bool operator==(const Entry& a, const Entry& b) noexcept { return a.value == b.value; }
  };

  // A value unlinked from the tree; dropping it gives its slot back.
  class Dropper {
  public:
    explicit Dropper(OrderTree* tree = nullptr) noexcept : m_tree(tree) {}
    void operator()(Value* value) const noexcept { m_tree->DropValue(value); }

  private:
    OrderTree* m_tree;
  };
  using Unlinked = std::unique_ptr<Value, Dropper>;

  OrderTree() = default;
  ~OrderTree() { Clear(); }
  OrderTree(const OrderTree&) = delete;
  OrderTree& operator=(const OrderTree&) = delete;

  size_t Size() const noexcept { return m_size; }
  bool Empty() const noexcept { return m_size == 0; }
  uint64_t Total() const noexcept { return m_total; }
  // Levels of nodes, the leaves included; 0 when empty.
  int Height() const noexcept { return m_levels; }

  Entry First() const noexcept { return m_size != 0 ? At(*m_head, 0) : Entry{}; }
  Entry Last() const noexcept { return m_size != 0 ? At(*m_tail, m_tail->count - 1) : Entry{}; }
  class Hint;

  // The stored value after (before) a stored one, or the end. A hint left
  // on the stored one is moved on to the value returned when that is in the
  // same leaf, so that the next operation on it needs no descent either.
  // A hint moved on keeps the prefix it had counted, one value further, and
  // follows a step into the next leaf, so that a walk that hands each step
  // its hint makes no descent and adds no sums: O(1) a step, amortised.
  Entry Next(Entry at, Hint* hint = nullptr) const noexcept {
    Path local;
    return Advance(Locate<false>(at, local, hint));
  }
  // A walk's step: the prefix before a stored value into before, and the
  // value after it, with one look at the hint (or one descent) for both.
  Entry Step(Entry at, Hint* hint, Prefix* before) const noexcept {
    Path local;
    Path& path = Locate<true>(at, local, hint);
    *before = path.before;
    return Advance(path);
  }
  Entry Prev(Entry at, Hint* hint = nullptr) const noexcept {
    Path local;
    Path& path = Locate<false>(at, local, hint);
    if (path.slot > 0) {
      --path.slot;
      if (path.counted) path.before = Prefix{path.before.count - 1, path.before.total - path.leaf->sums[path.slot]};
      return At(*path.leaf, path.slot);
    }
    const Leaf* prev = path.leaf->prev;
    return prev != nullptr ? At(*prev, prev->count - 1) : Entry{};
  }
  // Asks for the value kAhead slots after a hint's place, into the next
  // leaf, for a walk that will read it then: a walk that asks at every step
  // has each of its values asked for kAhead steps before it reads it, so
  // that in a store far bigger than the caches the misses overlap.
  template <uint32_t kAhead>
  void PrefetchAhead(const Hint& hint) const noexcept {
    if (Fresh(hint)) PrefetchSlot(*hint.m_path.leaf, hint.m_path.slot + kAhead);
  }
  // How many values lie before a stored one, and their weights.
  Prefix Before(Entry at, Hint* hint = nullptr) const noexcept {
    Path local;
    return Locate<true>(at, local, hint).before;
  }

  // The last value not after a key; the end when every value is after it.
  // The key is its tag, whether that tag is whole, and tie(value), which
  // compares the key with a stored value of the same tag (<0, 0, >0). A
  // hint, when given, gets the place the key belongs at, for an insert of
  // it, and names the value found, for its removal or its rank.
  template <typename Tie>
  Entry LastNotAfter(Tag tag, bool whole, Tie tie, Hint* hint = nullptr) const noexcept {
    if (m_size == 0) return Entry{};
    Path local;
    Path& path = hint != nullptr ? hint->m_path : local;
    const int order = Descend<false>(tag, whole, tie, path);
    if (hint != nullptr) Stamp(*hint);
    if (order == 0) return At(*path.leaf, path.slot);
    if (path.slot > 0) return At(*path.leaf, path.slot - 1);
    const Leaf* prev = path.leaf->prev;
    return prev != nullptr ? At(*prev, prev->count - 1) : Entry{};
  }

  // The last value for which notAfter(tag, value, prefix before it) holds,
  // where notAfter is true for a leading run of the order and false after;
  // null when it holds for none.
  template <typename Pred>
  Entry LastWhere(Pred notAfter) const {
    return LastWhereWithPrefix(notAfter).first;
  }
  // As LastWhere, with the prefix before the value found.
  template <typename Pred>
  std::pair<Entry, Prefix> LastWhereWithPrefix(Pred notAfter) const {
    const Where where = DescendWhere(notAfter);
    if (where.leaf == nullptr) return {Entry{}, Prefix{}};
    return {At(*where.leaf, where.slot), where.before};
  }
  // The first value, of rank from or after, for which holds(aux, weight)
  // is true, with the prefix before it; the end when there is none. For
  // every inner entry whose values none can hold for, mayHold(reach) must
  // be false: the search enters only the subtrees whose reach it allows, in
  // order, and leaves one it entered in vain for the next. Its cost is a
  // descent while the reaches of the subtrees that come before the value
  // found rule them out; a subtree whose reach allows it but that holds
  // none (the key spread out, or the entry's reach from before a removal)
  // costs a look into it. Reads no value.
  template <typename MayHold, typename Holds>
    requires kHasReach
  std::pair<Entry, Prefix> FirstHolding(size_t from, MayHold mayHold, Holds holds) const {
    if (from >= m_size) return {Entry{}, Prefix{}};
    Prefix before;
    Where where;
    if (!FindHolding(m_root, from, mayHold, holds, before, where)) return {Entry{}, Prefix{}};
    return {At(*where.leaf, where.slot), where.before};
  }

  // Every stored value's aux key has changed in place: the leaves take them
  // anew and every inner entry's reach is recomputed. O(n).
  void Rekey() noexcept
    requires kHasReach
  {
    if (m_root != nullptr) RekeyNode(*m_root);
  }

  // The value of the given rank, the end past the last.
  Entry AtRank(size_t rank) const noexcept {
    if (rank >= m_size) return Entry{};
    const Head* node = m_root;
    for (int level = 1; level < m_levels; ++level) {
      const Inner& n = *static_cast<const Inner*>(node);
      uint32_t i = 0;
      while (rank >= n.counts[i]) rank -= n.counts[i++];
      node = n.children[i];
    }
    return At(*static_cast<const Leaf*>(node), static_cast<uint32_t>(rank));
  }

  // Visits every value in order with the prefix before it while visit
  // returns true; O(n).
  template <typename Visit>
  void InOrder(Visit visit) const {
    Prefix before;
    for (const Leaf* leaf = m_head; leaf != nullptr; leaf = leaf->next) {
      for (uint32_t j = 0; j < leaf->count; ++j) {
        if (!visit(*leaf->refs[j], before)) return;
        before = Prefix{before.count + 1, before.total + leaf->sums[j]};
      }
    }
  }

  class Spares;

  // Where a new value went: its rank, the number of values before it. Only
  // the count: the weights before it are a sum an insert does not need.
  struct Place {
    uint32_t rank = 0;
  };

  // Stores a new value built from args. Returns it and true, with its place
  // when place is not null, or the stored equivalent value and false (the new
  // one is dropped). When an allocation throws, the tree is as it was.
  template <typename... Args>
  std::pair<Entry, bool> Emplace(Place* place, Args&&... args) {
    return EmplaceHint(nullptr, place, std::forward<Args>(args)...);
  }
  // As Emplace, with the place a lookup of the new value's key left in the
  // hint taken when the tree has not changed since and the value belongs
  // there; any other hint costs a few compares and is then ignored.
  template <typename... Args>
  std::pair<Entry, bool> EmplaceHint(Hint* hint, Place* place, Args&&... args) {
    Unlinked fresh(NewValue(std::forward<Args>(args)...), Dropper(this));
    const Tag tag = Traits::TagOf(*fresh);
    const bool whole = WholeOf(*fresh);
    const uint32_t weight = Traits::Weight(*fresh);
    Path local;
    Path& path = hint != nullptr ? hint->m_path : local;
    if (Seek(*fresh, tag, whole, hint, path, [this] { return NewNode<true>(); })) {
      return {At(*path.leaf, path.slot), false};
    }
    Spares spares(*this, SplitsFor(path));
    return {LinkAt(path, place, fresh, tag, whole, weight, spares), true};
  }

  // A value built for a later Link, not yet in the tree; dropping it frees it.
  template <typename... Args>
  Unlinked Make(Args&&... args) {
    return Unlinked(NewValue(std::forward<Args>(args)...), Dropper(this));
  }

  // Stores a value that is not in the tree (Make, or one Unlinked), with
  // nodes from a reservation, so that it cannot fail. As Emplace, but an
  // equivalent stored value leaves value with the caller. A hint is taken
  // as EmplaceHint takes it.
  std::pair<Entry, bool> Link(Place* place, Unlinked& value, Spares& spares, Hint* hint = nullptr) noexcept {
    const Tag tag = Traits::TagOf(*value);
    const bool whole = WholeOf(*value);
    const uint32_t weight = Traits::Weight(*value);
    Path local;
    Path& path = hint != nullptr ? hint->m_path : local;
    if (Seek(*value, tag, whole, hint, path, [&spares] { return spares.template Take<true>(); })) {
      return {At(*path.leaf, path.slot), false};
    }
    return {LinkAt(path, place, value, tag, whole, weight, spares), true};
  }

  // Takes a stored value out of the tree; the caller owns it from then on.
  // before, when not null, gets the prefix the value had. A hint that a
  // lookup or a step left on the value, with no change of the tree since,
  // spares the descent.
  Unlinked Unlink(Entry at, Prefix* before = nullptr, Hint* hint = nullptr) noexcept {
    Path local;
    Path& path = Locate<true>(at, local, hint);
    if (before != nullptr) *before = path.before;
    Leaf& leaf = *path.leaf;
    const uint32_t weight = leaf.sums[path.slot];
    for (int level = 0; level < path.depth; ++level) {
      Grow(*path.nodes[level], path.index[level], -1, -int64_t{weight});
    }
    CloseSlot(leaf, path.slot);
    --m_size;
    m_total -= weight;
    ++m_unlinked;
    if (m_size == 0) {
      FreeNodes();
    } else {
      if (path.slot == 0 && leaf.count > 0) RaiseFirst(path, path.depth, leaf.tags[0], leaf.refs[0]);
      if (leaf.count < kLeafSlots / 2) Rebalance<true>(path, path.depth);
    }
    ++m_version;
    return Unlinked(at.value, Dropper(this));
  }

  void Erase(Entry at) noexcept { Unlink(at); }

  void Clear() noexcept {
    for (Leaf* leaf = m_head; leaf != nullptr; leaf = leaf->next) {
      for (uint32_t j = 0; j < leaf->count; ++j) {
        leaf->refs[j]->~Value();
        m_values.Release(leaf->refs[j].get());
      }
    }
    m_size = 0;
    m_total = 0;
    FreeNodes();
    if (m_unlinked == 0) m_values.ReleaseAll();
  }

  // Checks every invariant above; for the tests.
  bool Valid() const { return *BrokenInvariant() == '\0'; }
  // The first invariant found broken, in words, or "" when all hold.
  const char* BrokenInvariant() const {
    if (m_size == 0) {
      const bool bare = m_root == nullptr && m_levels == 0 && m_head == nullptr && m_tail == nullptr;
      return bare ? "" : "an empty tree keeps no node";
    }
    Check check{*this};
    const Sub whole = check.Visit(m_root, 1);
    if (*check.broken != '\0') return check.broken;
    // The leaves in order, each value after the one before it.
    const Leaf* prev = nullptr;
    const Value* last = nullptr;
    Tag lastTag{};
    size_t seen = 0;
    for (const Leaf* leaf = m_head; leaf != nullptr && seen <= m_size; prev = leaf, leaf = leaf->next) {
      if (leaf->prev != prev) return "a leaf links back to the leaf before it";
      for (uint32_t j = 0; j < leaf->count; ++j, ++seen) {
        if (last != nullptr && Traits::Compare(lastTag, *last, leaf->tags[j], *leaf->refs[j]) >= 0) {
          return "the values rise in order, no two equivalent";
        }
        if (leaf->refs[j].whole() != WholeOf(*leaf->refs[j])) return "a stored whole mark is the traits' own";
        last = leaf->refs[j].get();
        lastTag = leaf->tags[j];
      }
    }
    if (prev != m_tail || check.leaves != check.leavesInOrder || whole.leaf != m_head) {
      return "the leaves in their links are the leaves of the tree, in order";
    }
    if (seen != m_size || whole.count != m_size) return "the tree's size is its values' count";
    if (whole.total != m_total) return "the tree's total is its values' weight";
    return "";
  }

private:
  // The most levels a tree can have: counts are 32 bits, so it holds fewer
  // than 2^32 values, and a tree of L >= 2 levels holds at least a root of
  // two children over inner nodes at least half full, and leaves at least
  // half full but the last: MinValues(L). A path and a reservation are
  // sized by it.
  static constexpr uint64_t MinValues(int levels) noexcept {
    if (levels <= 1) return 1;
    uint64_t leaves = 2;
    for (int level = 2; level < levels; ++level) leaves *= kInnerSlots / 2;
    return (leaves - 1) * (kLeafSlots / 2) + 1;
  }
  static constexpr int MostLevels() noexcept {
    int levels = 1;
    while (MinValues(levels + 1) <= UINT32_MAX) ++levels;
    return levels;
  }
  static constexpr int kMaxLevels = MostLevels();

  // A stored value's address, its lowest bit telling whether its tag is
  // whole: the slots are aligned, so the bit is free.
  class Ref {
  public:
    Ref() = default;
    Ref(Value* value, bool whole) noexcept : m_bits(reinterpret_cast<uintptr_t>(value) | (whole ? 1u : 0u)) {}
    Value* get() const noexcept { return reinterpret_cast<Value*>(m_bits & ~uintptr_t{1}); }
    Value* operator->() const noexcept { return get(); }
    Value& operator*() const noexcept { return *get(); }
    bool whole() const noexcept { return (m_bits & 1u) != 0; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.m_bits == b.m_bits; }

  private:
    uintptr_t m_bits = 0;
  };
  static_assert(alignof(Value) >= 2, "a value's address has a spare low bit");

  static uint32_t AuxOf(const Value& value) noexcept {
    if constexpr (kHasReach) {
      return Traits::Aux(value);
    } else {
      (void)value;
      return 0;
    }
  }

  static bool WholeOf(const Value& value) noexcept {
    if constexpr (requires { Traits::Whole(value); }) {
      return Traits::Whole(value);
    } else {
      return false;
    }
  }

  // Every node starts with this: how many entries it holds and whether it
  // is a leaf, which is all that Refresh asks of a child before it reads it.
  struct Head {
    uint32_t count = 0;
    bool leaf = false;
  };
  // An array or link that one kind of node lacks: it takes no room.
  template <int> struct Absent {};
  // One node type for both kinds. An entry is a tag, the address of a value
  // (a leaf's own value, an inner node's child's first) and the entry's sum
  // of weights; an inner entry also holds its child and the child's value
  // count. A leaf entry counts one value and sums its weight, so that a
  // leaf needs no counts and only 32 bits of sum: the leaf's arrays are
  // what a descent reads and stay as compact as the values allow. The tags
  // come first, for the binary search, and the addresses last, read only
  // where the tags agree, so that a descent asks for an inner node but its
  // addresses (HotBytes). Leaves link to their neighbours, for O(1) steps.
  // The two kinds differ only in their number of slots and in the arrays
  // they lack; every split, borrow, merge and rebalance is one code path
  // over both.
  template <bool kLeaf>
  struct Node : Head {
    static constexpr uint32_t kSlots = kLeaf ? kLeafSlots : kInnerSlots;
    using Sum = std::conditional_t<kLeaf, uint32_t, uint64_t>;
    Node() noexcept { this->leaf = kLeaf; }
    [[no_unique_address]] std::conditional_t<kLeaf, Node*, Absent<0>> prev{};
    [[no_unique_address]] std::conditional_t<kLeaf, Node*, Absent<1>> next{};
    Tag tags[kSlots];
    [[no_unique_address]] std::conditional_t<kLeaf, Absent<2>, Head* [kSlots]> children;
    [[no_unique_address]] std::conditional_t<kLeaf, Absent<3>, uint32_t[kSlots]> counts;
    Sum sums[kSlots];
    Ref refs[kSlots];
    // The second key's: a leaf's values' aux keys, an inner node's reaches.
    // Last, as a descent by tag reads neither.
    [[no_unique_address]] std::conditional_t<kLeaf && kHasReach, uint32_t[kSlots], Absent<4>> aux;
    [[no_unique_address]] std::conditional_t<!kLeaf && kHasReach, Reach[kSlots], Absent<5>> reaches;
  };
  using Leaf = Node<true>;
  using Inner = Node<false>;

public:
  // What one node takes: with the store's 64-slot leaves and 16-slot inner
  // nodes a leaf is 1560 bytes (of which a descent by tag asks for the
  // first 1304) and an inner node 840 (a descent asks for the first 456);
  // store/clip_index.h checks them.
  static constexpr size_t kLeafBytes = sizeof(Leaf);
  static constexpr size_t kInnerBytes = sizeof(Inner);
  // The size from which a descent asks for each node's lines ahead: the
  // leaves, half full, outgrow 1 MiB, what a core keeps close (some 21,000
  // values at the store's sizes).
  static constexpr size_t kAskFrom = (size_t{1} << 20) / sizeof(Leaf) * kLeafSlots / 2;
  static constexpr int kMostLevels = kMaxLevels;

private:
  // The nodes of a store of 10^4 clips take about 300 KiB: past that they
  // go on huge pages, with the values, so that a descent and the value it
  // finds miss the TLB no more than the caches.
  static constexpr size_t kNodeSmallReach = size_t{256} << 10;
  using LeafPool = NodePool<sizeof(Leaf), alignof(Leaf), kNodeSmallReach>;
  using InnerPool = NodePool<sizeof(Inner), alignof(Inner), kNodeSmallReach>;

  // The inner nodes from the root down to a leaf, the child taken at each,
  // and the slot in the leaf.
  struct Path {
    Inner* nodes[static_cast<size_t>(kMaxLevels)];
    uint32_t index[static_cast<size_t>(kMaxLevels)];
    int depth = 0;
    Leaf* leaf = nullptr;
    uint32_t slot = 0;
    Prefix before;
    bool counted = false;  // before is the prefix before slot
  };

public:
  // Nodes a split will need, taken before anything changes so that a failed
  // allocation leaves the tree as it was. A reservation for any one insert
  // (Spares(tree)) holds a leaf and an inner node for every level and a new
  // root: enough for an insert into the tree as it is or as removals leave
  // it, which never make it taller. While one is held an emptied tree keeps
  // its node chunks, where the reserved nodes live.
  class Spares {
  public:
    explicit Spares(OrderTree& tree) : Spares(tree, tree.m_levels) {
      ++tree.m_reservations;
      m_held = true;
    }
    Spares(OrderTree& tree, int inners) : m_tree(tree) {
      if (inners < 0) return;
      m_leaf = tree.template NewNode<true>();
      try {
        for (; m_count < inners; ++m_count) m_inners[m_count] = tree.template NewNode<false>();
      } catch (...) {
        Release();
        throw;
      }
    }
    ~Spares() {
      Release();
      if (m_held) --m_tree.m_reservations;
    }
    Spares(const Spares&) = delete;
    Spares& operator=(const Spares&) = delete;
    template <bool kLeaf>
    Node<kLeaf>* Take() noexcept {
      if constexpr (kLeaf) {
        return std::exchange(m_leaf, nullptr);
      } else {
        return m_inners[--m_count];
      }
    }

  private:
    void Release() noexcept {
      if (m_leaf != nullptr) m_tree.FreeNode(m_leaf);
      while (m_count > 0) m_tree.FreeNode(m_inners[--m_count]);
      m_leaf = nullptr;
    }
    OrderTree& m_tree;
    Leaf* m_leaf = nullptr;
    Inner* m_inners[static_cast<size_t>(kMaxLevels) + 1];
    int m_count = 0;
    bool m_held = false;
  };

  // A place in the tree that one operation hands the next, as an iterator
  // is handed to an insert: the path of a descent and the tree's change
  // stamp when it was made. An operation given a hint takes its path, with
  // no descent of its own, when the tree has not changed since and the path
  // ends where the operation's key belongs or on its value; otherwise it
  // descends, as with no hint, and leaves its own path in the hint for the
  // next one. The hint is the caller's state: a const operation changes
  // nothing of the tree's, so that any number of threads may run them at
  // once, each with hints of its own.
  class Hint {
  public:
    Hint() = default;

  private:
    friend class OrderTree;
    Path m_path;
    const OrderTree* m_tree = nullptr;
    uint64_t m_stamp = 0;  // no tree's: a tree's stamp starts at 1
  };

private:
  // The rest of an insert once the path is known and the nodes it splits
  // are at hand: the value goes in at the path's slot.
  REELBIN_ALWAYS_INLINE Entry LinkAt(Path& path, Place* place, Unlinked& fresh, Tag tag, bool whole, uint32_t weight,
               Spares& spares) noexcept {
    const uint32_t aux = AuxOf(*fresh);
    const Ref added(fresh.release(), whole);
    --m_unlinked;
    Leaf* leaf = path.leaf;
    const uint32_t j = path.slot;
    if (place != nullptr) place->rank = RankOf(path);
    if constexpr (kHasReach) {
      const Reach reach = Traits::ReachOf(aux, weight);
      for (int level = 0; level < path.depth; ++level) {
        Inner& n = *path.nodes[level];
        Grow(n, path.index[level], 1, weight);
        n.reaches[path.index[level]] = Traits::Join(n.reaches[path.index[level]], reach);
      }
    } else {
      for (int level = 0; level < path.depth; ++level) Grow(*path.nodes[level], path.index[level], 1, weight);
    }
    if (j == 0) RaiseFirst(path, path.depth, tag, added);
    const auto put = [&](Leaf& into, uint32_t at) { PutValue(into, at, tag, added, weight, aux); };
    if (leaf->count < kLeafSlots) {
      OpenSlot(*leaf, j);
      put(*leaf, j);
    } else {
      Split<true>(path, path.depth, j, put, spares);
    }
    ++m_size;
    m_total += weight;
    ++m_version;
    return Entry{added.get(), tag};
  }

  // The inner nodes an insert at the path splits (a new root counted), or -1
  // when the leaf has room.
  int SplitsFor(const Path& path) const noexcept {
    if (path.leaf->count < kLeafSlots) return -1;
    int inners = 0;
    for (int level = path.depth - 1; level >= 0; --level) {
      if (path.nodes[level]->count < kInnerSlots) return inners;
      ++inners;
    }
    return inners + 1;
  }

  // Descends to where key belongs, giving an empty tree its root leaf from
  // newLeaf first; true when an equivalent value is stored (path ends on it).
  // A fresh hint's path is taken when the key belongs at its end, and is
  // then the hint's path (path).
  template <typename NewLeafFn>
  REELBIN_ALWAYS_INLINE bool Seek(const Value& key, Tag tag, bool whole, Hint* hint, Path& path, NewLeafFn newLeaf) {
    if (m_root == nullptr) {
      m_root = m_head = m_tail = newLeaf();
      m_levels = 1;
      ++m_version;
    }
    const auto tie = [&](const Value& v) { return Traits::Compare(tag, key, tag, v); };
    if (hint != nullptr && Fresh(*hint)) {
      if (const int order = Fits(path, tag, whole, tie); order <= 0) {
        path.counted = false;
        return order == 0;
      }
    }
    const bool found = Descend<false>(tag, whole, tie, path) == 0;
    if (hint != nullptr) Stamp(*hint);
    return found;
  }

  bool Fresh(const Hint& hint) const noexcept { return hint.m_tree == this && hint.m_stamp == m_version; }
  void Stamp(Hint& hint) const noexcept {
    hint.m_tree = this;
    hint.m_stamp = m_version;
  }

  // Whether a key belongs at the end of a path of the tree as it is: not
  // after the value at its slot and after the one before it, or equivalent
  // to the value at the slot (0, found), or the slot after it, where a
  // lookup that found the value before the key or a step left the path.
  // Compares as a descent does (the values read only where tags agree);
  // the path's slot moves to where the key belongs. -1 when it belongs
  // there, 0 when found, 1 when the path does not fit the key.
  template <typename Tie>
  int Fits(Path& path, Tag tag, bool whole, Tie tie) const noexcept {
    const Leaf& leaf = *path.leaf;
    uint32_t j = path.slot;
    int order = KeyAgainst(leaf, j, tag, whole, tie);
    if (order > 0) {
      if (j == leaf.count) return 1;
      order = KeyAgainst(leaf, ++j, tag, whole, tie);
      if (order > 0) return 1;
    } else if (order < 0) {
      // Not after the value at the slot: after the one before it.
      const Leaf* before = j > 0 ? &leaf : leaf.prev;
      if (before != nullptr && KeyVersus(tag, whole, tie, *before, j > 0 ? j - 1 : before->count - 1) <= 0) return 1;
    }
    path.slot = j;
    return order;
  }
  // The key against the value at slot j of a leaf, or past its end against
  // the next leaf's first; past the last value, the key is before the end.
  template <typename Tie>
  int KeyAgainst(const Leaf& leaf, uint32_t j, Tag tag, bool whole, Tie tie) const noexcept {
    if (j < leaf.count) return KeyVersus(tag, whole, tie, leaf, j);
    return leaf.next != nullptr ? KeyVersus(tag, whole, tie, *leaf.next, 0) : -1;
  }
  template <typename Tie>
  static int KeyVersus(Tag tag, bool whole, Tie tie, const Leaf& leaf, uint32_t j) noexcept {
    if (tag != leaf.tags[j]) return tag < leaf.tags[j] ? -1 : 1;
    return Order(whole, leaf.refs[j], tie);
  }

  // Descends to where a key belongs: the path, the leaf and its first slot
  // whose value is not before the key. The key is its tag and tie(value),
  // which compares the key with a stored value of the same tag (<0, 0, >0).
  // Returns the compare with the slot's value: 0 when it is equivalent, >0
  // when the slot is past the last. Each node is asked for whole as soon as
  // its address is known, so that the probes of its binary search do not
  // miss one after another in a tree far bigger than the caches; values are
  // read only where tags agree. A key after the last value (an append) takes
  // the rightmost path with no search. With kPrefix the path also gets the
  // prefix before its slot, added up along the path however it was found.
  template <bool kPrefix, typename Tie>
  int Descend(Tag tag, bool whole, Tie tie, Path& path) const noexcept {
    const int order = Search(tag, whole, tie, path);
    if constexpr (kPrefix) path.before = PrefixOf(path);
    path.counted = kPrefix;
    return order;
  }
  template <typename Tie>
  int Search(Tag tag, bool whole, Tie tie, Path& path) const noexcept {
    bool append = false;
    if (m_size != 0) {
      const uint32_t last = m_tail->count - 1;
      append = tag != m_tail->tags[last] ? m_tail->tags[last] < tag : Order(whole, m_tail->refs[last], tie) > 0;
    }
    // Asking for a node's lines before the search reads them pays where they
    // come from memory; in a tree that a core's own caches hold, the
    // requests only queue before the reads that the search waits for.
    const bool ask = !append && m_size >= kAskFrom;
    Head* node = m_root;
    path.depth = 0;
    for (int level = 1; level < m_levels; ++level) {
      Inner& n = *static_cast<Inner*>(node);
      // The last child whose first value is not after the key; the first child when none.
      const uint32_t i = append ? n.count - 1 : SlotBound(n.tags, n.refs, 1, n.count, tag, whole, tie, true) - 1;
      path.nodes[path.depth] = &n;
      path.index[path.depth] = i;
      ++path.depth;
      node = n.children[i];
      // An insert along this path joins its value into the entry's reach,
      // which lies past the bytes a descent asks for.
      if constexpr (kHasReach) PrefetchLines(&n.reaches[i], sizeof(Reach));
      // The first values of an inner node are read only where tags agree;
      // the rightmost path of an append is in the caches already.
      if (ask) {
        const size_t hot =
            level + 1 < m_levels ? HotBytes(*static_cast<const Inner*>(node)) : LeafBytes(*static_cast<const Leaf*>(node));
        PrefetchLines(node, hot);
      }
    }
    Leaf& leaf = *static_cast<Leaf*>(node);
    const uint32_t j = append ? leaf.count : SlotBound(leaf.tags, leaf.refs, 0, leaf.count, tag, whole, tie, false);
    path.leaf = &leaf;
    path.slot = j;
    if (j == leaf.count) return 1;
    if (leaf.tags[j] != tag) return -1;
    // The value of the key's own tag is what the caller reads next, most
    // likely: asked for now, it comes while the descent returns.
    PrefetchValue(leaf.refs[j].get());
    return Order(whole, leaf.refs[j], tie);
  }

  // The key against a stored value of its own tag: equivalent with no look
  // at the value when both tags are whole.
  template <typename Tie>
  static int Order(bool whole, Ref value, Tie tie) noexcept {
    return whole && value.whole() ? 0 : tie(*value);
  }

  // From slot `from` up to n, where the tags and values rise: the slot of the
  // first value after the key (withEqual) or not before it (otherwise).
  template <typename Tie>
  static uint32_t SlotBound(const Tag* tags, const Ref* values, uint32_t from, uint32_t n, Tag tag, bool whole, Tie tie,
                        bool withEqual) noexcept {
    // A binary search whose steps are selects, not branches: the first tag
    // not before the key's.
    uint32_t less = from;
    if (n > from) {
      const Tag* base = tags + from;
      for (uint32_t len = n - from; len > 1;) {
        const uint32_t half = len / 2;
        base = base[half] < tag ? base + half : base;
        len -= half;
      }
      less = static_cast<uint32_t>(base - tags) + (*base < tag ? 1u : 0u);
    }
    uint32_t notAfter = less;
    while (notAfter < n && tags[notAfter] == tag) ++notAfter;
    // The values of the key's own tag, in order: the ones before the key.
    // A single one with a whole tag, when the key's is whole too, is the key.
    if (whole && notAfter == less + 1 && values[less].whole()) return withEqual ? notAfter : less;
    for (uint32_t k = less; k < notAfter && k < less + 4; ++k) PrefetchValue(values[k].get());
    while (less < notAfter) {
      const uint32_t mid = less + (notAfter - less) / 2;
      const int order = Order(whole, values[mid], tie);
      if (order > 0 || (withEqual && order == 0)) {
        less = mid + 1;
      } else {
        notAfter = mid;
      }
    }
    return less;
  }

  // The path to a stored value: a fresh hint's when it ends on the value or
  // just past it, otherwise a descent, into the hint's path when there is
  // one (and local otherwise). The value's own slot answers the descent's
  // compare by its address, so that the value is not read.
  template <bool kPrefix>
  Path& Locate(Entry at, Path& local, Hint* hint) const noexcept {
    if (hint != nullptr && Fresh(*hint) && Names(hint->m_path, at.value)) {
      if constexpr (kPrefix) {
        if (!hint->m_path.counted) {
          hint->m_path.before = PrefixOf(hint->m_path);
          hint->m_path.counted = true;
        }
      }
      return hint->m_path;
    }
    Path& path = hint != nullptr ? hint->m_path : local;
    const Tag tag = at.tag;
    const Value* value = at.value;
    Descend<kPrefix>(tag, false, [&](const Value& v) { return &v == value ? 0 : Traits::Compare(tag, *value, tag, v); },
                     path);
    if (hint != nullptr) Stamp(*hint);
    return path;
  }
  // Whether a path of the tree as it is ends on a value, or on the slot
  // after it (a lookup of a key not stored ends where that key belongs);
  // the path's slot moves onto the value.
  static bool Names(Path& path, const Value* value) noexcept {
    const Leaf& leaf = *path.leaf;
    if (path.slot < leaf.count && leaf.refs[path.slot].get() == value) return true;
    if (path.slot == 0 || leaf.refs[path.slot - 1].get() != value) return false;
    --path.slot;
    if (path.counted) path.before = Prefix{path.before.count - 1, path.before.total - leaf.sums[path.slot]};
    return true;
  }
  // Moves a path on from its value to the next, or past the last: the
  // value it then names, or the end.
  static Entry Advance(Path& path) noexcept {
    if (path.counted) path.before = Prefix{path.before.count + 1, path.before.total + path.leaf->sums[path.slot]};
    if (path.slot + 1 < path.leaf->count) return At(*path.leaf, ++path.slot);
    if (path.leaf->next == nullptr) {
      ++path.slot;  // past the last value: the place of a key after them all
      return Entry{};
    }
    StepLeaf(path);
    return At(*path.leaf, 0);
  }
  // Moves a path from the last slot of its leaf to the first of the next
  // leaf, which exists: up to the lowest node with a child after the path's,
  // and down that child's first children.
  static void StepLeaf(Path& path) noexcept {
    int level = path.depth - 1;
    while (path.index[level] + 1 == path.nodes[level]->count) --level;
    Head* node = path.nodes[level]->children[++path.index[level]];
    for (++level; level < path.depth; ++level) {
      path.nodes[level] = static_cast<Inner*>(node);
      path.index[level] = 0;
      node = static_cast<Inner*>(node)->children[0];
    }
    path.leaf = static_cast<Leaf*>(node);
    path.slot = 0;
  }
  // What lies before a path's slot: the counts and sums of the children
  // before it at each level, and the values before it in its leaf.
  // The count alone of PrefixOf.
  uint32_t RankOf(const Path& path) const noexcept {
    if (path.leaf == m_tail && path.slot == m_tail->count) return static_cast<uint32_t>(m_size);
    uint32_t rank = path.slot;
    for (int level = 0; level < path.depth; ++level) rank += Sum(path.nodes[level]->counts, path.index[level]);
    return rank;
  }
  Prefix PrefixOf(const Path& path) const noexcept {
    // Past the last value every value is before: no sums to add up.
    if (path.leaf == m_tail && path.slot == m_tail->count) return Prefix{static_cast<uint32_t>(m_size), m_total};
    Prefix before;
    for (int level = 0; level < path.depth; ++level) {
      before = Plus(before, Sum(path.nodes[level]->counts, path.nodes[level]->sums, path.index[level]));
    }
    return Plus(before, Prefix{path.slot, Total(path.leaf->sums, path.slot)});
  }

  // The value at slot j of a leaf, or past its end of the next leaf.
  static void PrefetchSlot(const Leaf& leaf, uint32_t j) noexcept {
    if (j < leaf.count) return PrefetchValue(leaf.refs[j].get());
    if (leaf.next != nullptr && j - leaf.count < leaf.next->count) PrefetchValue(leaf.next->refs[j - leaf.count].get());
  }
  static void PrefetchValue(const Value* value) noexcept {
    if constexpr (requires { Traits::Prefetch(value); }) Traits::Prefetch(value);
  }
  // Asks for every cache line of the bytes at once.
  static void PrefetchLines(const void* from, size_t bytes) noexcept {
#if defined(__GNUC__)
    const uintptr_t first = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{63};
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    for (uintptr_t at = first; at < end; at += 64) PrefetchLine(reinterpret_cast<const void*>(at));
#else
    (void)from;
    (void)bytes;
#endif
  }

  // The bytes of an inner node that its descent reads: all but the first
  // values, which it reads only where tags agree.
  static size_t HotBytes(const Inner& n) noexcept {
    return static_cast<size_t>(reinterpret_cast<const char*>(&n.refs) - reinterpret_cast<const char*>(&n));
  }

  // The bytes of a leaf that a descent by tag reads: all but the aux keys.
  static size_t LeafBytes(const Leaf& leaf) noexcept {
    return static_cast<size_t>(reinterpret_cast<const char*>(&leaf.refs[kLeafSlots]) - reinterpret_cast<const char*>(&leaf));
  }

  static Entry At(const Leaf& leaf, uint32_t j) noexcept { return Entry{leaf.refs[j].get(), leaf.tags[j]}; }

  // The last value for which a leading-run predicate holds: its leaf, slot
  // and the prefix before it; no leaf when it holds for none.
  struct Where {
    const Leaf* leaf = nullptr;
    uint32_t slot = 0;
    Prefix before;
  };
  // A scan of each node on the path, cheap for a predicate that reads no
  // value.
  template <typename Pred>
  Where DescendWhere(Pred& notAfter) const {
    if (m_size == 0) return Where{};
    Prefix before;
    const Head* node = m_root;
    for (int level = 1; level < m_levels; ++level) {
      const Inner& n = *static_cast<const Inner*>(node);
      if (level == 1 && !notAfter(n.tags[0], *n.refs[0], before)) return Where{};
      uint32_t i = 0;
      for (; i + 1 < n.count; ++i) {
        const Prefix past{before.count + n.counts[i], before.total + n.sums[i]};
        if (!notAfter(n.tags[i + 1], *n.refs[i + 1], past)) break;
        before = past;
      }
      node = n.children[i];
    }
    const Leaf& leaf = *static_cast<const Leaf*>(node);
    if (m_levels == 1 && !notAfter(leaf.tags[0], *leaf.refs[0], before)) return Where{};
    uint32_t j = 0;
    for (; j + 1 < leaf.count; ++j) {
      const Prefix past{before.count + 1, before.total + leaf.sums[j]};
      if (!notAfter(leaf.tags[j + 1], *leaf.refs[j + 1], past)) break;
      before = past;
    }
    return Where{&leaf, j, before};
  }
  // FirstHolding below a node, from the prefix before it: true, with the
  // value's place, when one holds; otherwise before moves past the node.
  template <typename MayHold, typename Holds>
  bool FindHolding(const Head* node, size_t from, MayHold& mayHold, Holds& holds, Prefix& before, Where& where) const {
    if (node->leaf) {
      const Leaf& leaf = *static_cast<const Leaf*>(node);
      uint32_t j = from > before.count ? static_cast<uint32_t>(from - before.count) : 0;
      Prefix at = Plus(before, Prefix{j, Total(leaf.sums, j)});
      for (; j < leaf.count; ++j) {
        if (holds(leaf.aux[j], leaf.sums[j])) {
          where = Where{&leaf, j, at};
          return true;
        }
        at = Prefix{at.count + 1, at.total + leaf.sums[j]};
      }
      before = at;
      return false;
    }
    const Inner& n = *static_cast<const Inner*>(node);
    for (uint32_t i = 0; i < n.count; ++i) {
      const Prefix past{before.count + n.counts[i], before.total + n.sums[i]};
      if (past.count > from && mayHold(n.reaches[i])) {
        if (FindHolding(n.children[i], from, mayHold, holds, before, where)) return true;
      }
      before = past;
    }
    return false;
  }
  void RekeyNode(Head& node) noexcept {
    if (node.leaf) {
      Leaf& leaf = static_cast<Leaf&>(node);
      for (uint32_t j = 0; j < leaf.count; ++j) leaf.aux[j] = Traits::Aux(*leaf.refs[j]);
      return;
    }
    Inner& n = static_cast<Inner&>(node);
    for (uint32_t i = 0; i < n.count; ++i) {
      RekeyNode(*n.children[i]);
      Refresh(n, i);
    }
  }

  static Prefix Plus(Prefix a, Prefix b) noexcept { return Prefix{a.count + b.count, a.total + b.total}; }
  static uint32_t Sum(const uint32_t* values, uint32_t n) noexcept {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += values[k];
    return sum;
  }
  static uint64_t Total(const uint32_t* weights, uint32_t n) noexcept {
    uint64_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += weights[k];
    return sum;
  }
  static uint64_t Total(const uint64_t* values, uint32_t n) noexcept {
    uint64_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += values[k];
    return sum;
  }
  static Prefix Sum(const uint32_t* counts, const uint64_t* totals, uint32_t n) noexcept {
    return Prefix{Sum(counts, n), Total(totals, n)};
  }

  static void Grow(Inner& n, uint32_t i, int count, int64_t total) noexcept {
    n.counts[i] = static_cast<uint32_t>(static_cast<int64_t>(n.counts[i]) + count);
    n.sums[i] = static_cast<uint64_t>(static_cast<int64_t>(n.sums[i]) + total);
  }

  // The leaf at the path's end has a new first value: every inner node whose
  // child's first value it now is learns it.
  static void RaiseFirst(const Path& path, int level, Tag tag, Ref first) noexcept {
    while (level > 0) {
      --level;
      Inner& n = *path.nodes[level];
      n.tags[path.index[level]] = tag;
      n.refs[path.index[level]] = first;
      if (path.index[level] != 0) return;
    }
  }

  // Moves n entries of from, starting at from's slot, to to's slot: every
  // array the kind has.
  template <bool kLeaf>
  static void MoveEntries(Node<kLeaf>& to, uint32_t toSlot, Node<kLeaf>& from, uint32_t fromSlot, uint32_t n) noexcept {
    std::memmove(&to.tags[toSlot], &from.tags[fromSlot], n * sizeof(Tag));
    std::memmove(&to.sums[toSlot], &from.sums[fromSlot], n * sizeof(typename Node<kLeaf>::Sum));
    std::memmove(&to.refs[toSlot], &from.refs[fromSlot], n * sizeof(Ref));
    if constexpr (!kLeaf) {
      std::memmove(&to.children[toSlot], &from.children[fromSlot], n * sizeof(Head*));
      std::memmove(&to.counts[toSlot], &from.counts[fromSlot], n * sizeof(uint32_t));
    }
    if constexpr (kHasReach && kLeaf) std::memmove(&to.aux[toSlot], &from.aux[fromSlot], n * sizeof(uint32_t));
    if constexpr (kHasReach && !kLeaf) std::memmove(&to.reaches[toSlot], &from.reaches[fromSlot], n * sizeof(Reach));
  }
  // Makes room for an entry at slot j of a node that is not full.
  template <bool kLeaf>
  static void OpenSlot(Node<kLeaf>& n, uint32_t j) noexcept {
    if (const uint32_t after = n.count - j; after != 0) MoveEntries(n, j + 1, n, j, after);
    ++n.count;
  }
  template <bool kLeaf>
  static void CloseSlot(Node<kLeaf>& n, uint32_t j) noexcept {
    MoveEntries(n, j, n, j + 1, n.count - j - 1);
    --n.count;
  }
  static void PutValue(Leaf& leaf, uint32_t j, Tag tag, Ref value, uint32_t weight, uint32_t aux) noexcept {
    leaf.tags[j] = tag;
    leaf.sums[j] = weight;
    leaf.refs[j] = value;
    if constexpr (kHasReach) {
      leaf.aux[j] = aux;
    } else {
      (void)aux;
    }
  }

  // The one place that keeps an inner node's bookkeeping: child i's first
  // tag and value, count and sum, recomputed from the child itself. Every
  // split, borrow and merge calls it for each child it changed.
  static void Refresh(Inner& n, uint32_t i) noexcept {
    const Head* child = n.children[i];
    if (child->leaf) {
      Summarise(n, i, *static_cast<const Leaf*>(child));
    } else {
      Summarise(n, i, *static_cast<const Inner*>(child));
    }
  }
  template <bool kLeaf>
  static void Summarise(Inner& n, uint32_t i, const Node<kLeaf>& child) noexcept {
    n.tags[i] = child.tags[0];
    n.refs[i] = child.refs[0];
    if constexpr (kLeaf) {
      n.counts[i] = child.count;
    } else {
      n.counts[i] = Sum(child.counts, child.count);
    }
    n.sums[i] = Total(child.sums, child.count);
    if constexpr (kHasReach) n.reaches[i] = ReachOfAll(child);
  }
  // What the entries of a node may hold, joined: exact from a leaf's keys.
  template <bool kLeaf>
  static Reach ReachOfAll(const Node<kLeaf>& n) noexcept {
    Reach reach{};
    for (uint32_t k = 0; k < n.count; ++k) {
      if constexpr (kLeaf) {
        reach = Traits::Join(reach, Traits::ReachOf(n.aux[k], n.sums[k]));
      } else {
        reach = Traits::Join(reach, n.reaches[k]);
      }
    }
    return reach;
  }

  // The node of a path at a level: the inner nodes from the root at 0, the
  // leaf at the path's depth.
  template <bool kLeaf>
  static Node<kLeaf>& NodeAt(const Path& path, int level) noexcept {
    if constexpr (kLeaf) {
      (void)level;
      return *path.leaf;
    } else {
      return *path.nodes[level];
    }
  }
  template <bool kLeaf>
  static Node<kLeaf>& ChildOf(const Inner& n, uint32_t i) noexcept {
    return *static_cast<Node<kLeaf>*>(n.children[i]);
  }

  // The full node of the path at the given level takes a new entry at slot
  // j, which put writes once its slot is known: the node splits in two and
  // the right half, a new node, goes into the parent after it. A leaf splits
  // in the middle, or at the end when the entry goes after the last value
  // stored, so that values added in order fill their leaves; an inner node
  // always in the middle, so that every node above a leaf keeps a sibling
  // to merge with.
  template <bool kLeaf, typename Put>
  void Split(Path& path, int level, uint32_t j, Put put, Spares& spares) noexcept {
    constexpr uint32_t kSlots = Node<kLeaf>::kSlots;
    Node<kLeaf>& left = NodeAt<kLeaf>(path, level);
    Node<kLeaf>& right = *spares.template Take<kLeaf>();
    bool atEnd = false;
    if constexpr (kLeaf) atEnd = left.next == nullptr && j == left.count;
    const uint32_t keep = atEnd ? kSlots : (kSlots + 1) / 2;  // of the kSlots + 1
    const uint32_t stays = j < keep ? keep - 1 : keep;       // of the kSlots stored
    right.count = kSlots - stays;
    MoveEntries(right, 0, left, stays, right.count);
    left.count = stays;
    Node<kLeaf>& into = j < keep ? left : right;
    const uint32_t at = j < keep ? j : j - keep;
    OpenSlot(into, at);
    put(into, at);
    if constexpr (kLeaf) {
      right.prev = &left;
      right.next = left.next;
      (left.next != nullptr ? left.next->prev : m_tail) = &right;
      left.next = &right;
    } else {
      // An inner node's new entry is the right half of the child before it,
      // which the split shrank: in one node, or at the end of the left one.
      if (at > 0) {
        Refresh(into, at - 1);
      } else {
        Refresh(left, left.count - 1);
      }
    }
    AddChild(path, level, &right, spares);
  }

  // A new node, the right half of a split of the path's node at the given
  // level, goes into its parent after the node it came from; the parent
  // splits too when full, and a split root gets a new root over its halves.
  void AddChild(Path& path, int level, Head* child, Spares& spares) noexcept {
    const auto put = [child](Inner& n, uint32_t at) {
      n.children[at] = child;
      Refresh(n, at);
    };
    if (level == 0) {
      Inner& root = *spares.template Take<false>();
      root.children[0] = m_root;
      root.count = 1;
      Refresh(root, 0);
      OpenSlot(root, 1);
      put(root, 1);
      m_root = &root;
      ++m_levels;
      return;
    }
    Inner& n = *path.nodes[level - 1];
    const uint32_t i = path.index[level - 1];
    if (n.count == kInnerSlots) return Split<false>(path, level - 1, i + 1, put, spares);
    OpenSlot(n, i + 1);
    put(n, i + 1);
    Refresh(n, i);
  }

  // The path's node at the given level has lost an entry: a root inner node
  // with one child gives way to it; another node below half its slots takes
  // an entry from a sibling that can spare one, or merges with a sibling,
  // and its parent may then be below half in turn.
  template <bool kLeaf>
  void Rebalance(Path& path, int level) noexcept {
    constexpr uint32_t kHalf = Node<kLeaf>::kSlots / 2;
    Node<kLeaf>& n = NodeAt<kLeaf>(path, level);
    if (level == 0) {
      if constexpr (!kLeaf) {
        if (n.count == 1) {
          m_root = n.children[0];
          --m_levels;
          FreeNode(&n);
        }
      }
      return;
    }
    if (n.count >= kHalf) return;
    Inner& parent = *path.nodes[level - 1];
    const uint32_t i = path.index[level - 1];
    if (i + 1 < parent.count && parent.children[i + 1]->count > kHalf) return Borrow<kLeaf>(parent, i, true);
    if (i > 0 && parent.children[i - 1]->count > kHalf) return Borrow<kLeaf>(parent, i - 1, false);
    Merge<kLeaf>(parent, i + 1 < parent.count ? i : i - 1);
    Rebalance<false>(path, level - 1);
  }

  // One entry goes between siblings, children i and i + 1 of the parent:
  // the right one's first to the left one's end (toLeft), or the left one's
  // last to the right one's front.
  template <bool kLeaf>
  static void Borrow(Inner& parent, uint32_t i, bool toLeft) noexcept {
    Node<kLeaf>& left = ChildOf<kLeaf>(parent, i);
    Node<kLeaf>& right = ChildOf<kLeaf>(parent, i + 1);
    if (toLeft) {
      MoveEntries(left, left.count, right, 0, 1);
      ++left.count;
      CloseSlot(right, 0);
    } else {
      OpenSlot(right, 0);
      MoveEntries(right, 0, left, left.count - 1, 1);
      --left.count;
    }
    Refresh(parent, i);
    Refresh(parent, i + 1);
  }

  // Child i + 1 of the parent goes into child i, its left sibling.
  template <bool kLeaf>
  void Merge(Inner& parent, uint32_t i) noexcept {
    Node<kLeaf>& into = ChildOf<kLeaf>(parent, i);
    Node<kLeaf>& gone = ChildOf<kLeaf>(parent, i + 1);
    MoveEntries(into, into.count, gone, 0, gone.count);
    into.count += gone.count;
    if constexpr (kLeaf) {
      into.next = gone.next;
      (gone.next != nullptr ? gone.next->prev : m_tail) = &into;
    }
    CloseSlot(parent, i + 1);
    Refresh(parent, i);
    FreeNode(&gone);
  }

  template <typename... Args>
  Value* NewValue(Args&&... args) {
    void* slot = m_values.Allocate();
    try {
      Value* value = new (slot) Value(std::forward<Args>(args)...);
      ++m_unlinked;
      return value;
    } catch (...) {
      m_values.Release(slot);
      throw;
    }
  }
  void DropValue(Value* value) noexcept {
    value->~Value();
    m_values.Release(value);
    if (--m_unlinked == 0 && m_size == 0) m_values.ReleaseAll();
  }
  template <bool kLeaf>
  Node<kLeaf>* NewNode() {
    if constexpr (kLeaf) {
      return new (m_leaves.Allocate()) Leaf();
    } else {
      return new (m_inners.Allocate()) Inner();
    }
  }
  template <bool kLeaf>
  void FreeNode(Node<kLeaf>* n) noexcept {
    n->~Node();
    if constexpr (kLeaf) {
      m_leaves.Release(n);
    } else {
      m_inners.Release(n);
    }
  }
  // The tree holds no value: every node goes, and the node chunks with them.
  void FreeNodes() noexcept {
    ++m_version;
    if (m_reservations == 0) {
      m_leaves.ReleaseAll();
      m_inners.ReleaseAll();
    }
    m_root = nullptr;
    m_head = m_tail = nullptr;
    m_levels = 0;
  }

  struct Sub {
    uint32_t count = 0;
    uint64_t total = 0;
    const Leaf* leaf = nullptr;  // the subtree's first leaf
    Tag firstTag{};
    Ref first;
    Reach reach{};  // the values' own, joined
  };
  struct Check {
    const OrderTree& tree;
    const char* broken = "";
    size_t leaves = 0;
    size_t leavesInOrder = 0;
    bool Holds(bool invariant, const char* what) {
      if (!invariant && *broken == '\0') broken = what;
      return *broken == '\0';
    }
    // A subtree: whether its root is of the kind its level wants, then the
    // node's own entries.
    Sub Visit(const Head* node, int level) {
      if (!Holds(node->leaf == (level == tree.m_levels), "a node is a leaf exactly at the deepest level")) return Sub{};
      if (node->leaf) return Entries(*static_cast<const Leaf*>(node), level);
      return Entries(*static_cast<const Inner*>(node), level);
    }
    template <bool kLeaf>
    Sub Entries(const OrderTree::Node<kLeaf>& n, int level) {
      constexpr uint32_t kSlots = OrderTree::Node<kLeaf>::kSlots;
      const bool root = level == 1;
      bool last = false;
      if constexpr (kLeaf) last = n.next == nullptr;
      if (!Holds(n.count != 0 && n.count <= kSlots, "a node holds from one entry to its kind's slots") ||
          !Holds(root || last || n.count >= kSlots / 2,
                 "a node but the root and the last leaf holds at least half its slots") ||
          !Holds(kLeaf || !root || n.count >= 2, "an inner root holds at least two children")) {
        return Sub{};
      }
      Sub sub{0, 0, nullptr, n.tags[0], n.refs[0]};
      for (uint32_t i = 0; i < n.count; ++i) {
        if constexpr (kLeaf) {
          if (!Holds(n.tags[i] == Traits::TagOf(*n.refs[i]), "a leaf entry's tag is the traits' tag of its value") ||
              !Holds(n.sums[i] == Traits::Weight(*n.refs[i]), "a leaf entry's sum is the traits' weight of its value") ||
              !Holds(AuxOf(*n.refs[i]) == AuxKey(n, i), "a leaf entry's aux key is the traits' key of its value")) {
            return sub;
          }
          ++sub.count;
          sub.total += n.sums[i];
          if constexpr (kHasReach) sub.reach = Traits::Join(sub.reach, Traits::ReachOf(n.aux[i], n.sums[i]));
        } else {
          const Sub child = Visit(n.children[i], level + 1);
          if (!Holds(child.count == n.counts[i], "an inner entry's count is its child's values' count") ||
              !Holds(child.total == n.sums[i], "an inner entry's sum is its child's values' weight") ||
              !Holds(child.first == n.refs[i] && child.firstTag == n.tags[i],
                     "an inner entry's first value and tag are its child's first") ||
              !Holds(Covers(n, i, child.reach), "an inner entry's reach covers its child's values' reaches")) {
            return sub;
          }
          if constexpr (kHasReach) sub.reach = Traits::Join(sub.reach, child.reach);
          if (i == 0) sub.leaf = child.leaf;
          sub.count += child.count;
          sub.total += child.total;
        }
      }
      if constexpr (kLeaf) {
        sub.leaf = &n;
        ++leaves;
        if (n.next == nullptr ? tree.m_tail == &n : n.next->prev == &n) ++leavesInOrder;
      }
      return sub;
    }
  };

  static uint32_t AuxKey(const Leaf& leaf, uint32_t j) noexcept {
    if constexpr (kHasReach) {
      return leaf.aux[j];
    } else {
      (void)leaf;
      (void)j;
      return 0;
    }
  }
  static bool Covers(const Inner& n, uint32_t i, const Reach& reach) noexcept {
    if constexpr (kHasReach) {
      return Traits::Join(n.reaches[i], reach) == n.reaches[i];
    } else {
      (void)n;
      (void)i;
      (void)reach;
      return true;
    }
  }

  ValuePool m_values;  // before the nodes and the root: values outlive them
  LeafPool m_leaves;
  InnerPool m_inners;
  Head* m_root = nullptr;  // a leaf when m_levels is 1
  Leaf* m_head = nullptr;  // the first and the last leaf
  Leaf* m_tail = nullptr;
  int m_levels = 0;
  size_t m_size = 0;
  size_t m_unlinked = 0;  // unlinked values still alive, and the new one being stored
  int m_reservations = 0;  // Spares(tree) alive
  uint64_t m_total = 0;
  uint64_t m_version = 1;  // the change stamp: changes with every change of the tree
};
