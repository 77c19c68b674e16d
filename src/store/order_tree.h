// An order-statistic B+ tree over values kept at stable addresses.
//
// Each value lives in a slot of its own pool and never moves while it is
// stored, so an Entry names a stored value until that value is unlinked. The
// tree over them is made of leaves and inner nodes whose arrays hold what a
// descent reads, so that one node is a few consecutive cache lines:
//   - a leaf: for up to kLeafSlots values in order, their tags
//     (Traits::TagOf), weights (Traits::Weight) and addresses, and links to
//     the leaves before and after it;
//   - an inner node: for up to kInnerSlots children in order, the tag and
//     address of each child's first value, and each child's value count and
//     64-bit weight sum, exact for any 2^32 values of 32-bit weights.
// A descent compares a key with the tags and reads a value only where the
// tags agree; the counts and sums before the path add up to the rank and the
// weight before any value, with no look off the path.
//
// Invariants, after every public operation:
//   - the leaves, left to right, hold the values in Traits::Compare order, no
//     two equivalent; every leaf is at the same depth;
//   - every node holds at least one entry; every node but the root and the
//     last leaf holds at least half its slots (a leaf split at the right end
//     leaves the left leaf full, so that values added in order fill their
//     leaves), and the root, when inner, at least two children;
//   - an inner node's first tag and address, count and sum of a child are
//     exactly those of the child's values; a stored tag and weight are what
//     the traits gave when the value was stored.
// Splits, borrows and merges move entries between nodes; each then has
// Refresh recompute, from the child itself, every parent entry it changed.
// An insert or a removal without one adjusts the counts and sums along its
// path (Grow) and carries a new first value up (RaiseFirst).
// Bounds: Emplace, Unlink, Next, Prev, Before and the descents cost O(lg n)
// compares, each node scanned in O(slots); First and Last are O(1); InOrder
// and Clear are O(n). The tree keeps the path of its last descent, so that
// the next one to the same place (the insert after the lookup of its key,
// the removal or the rank of the value just found) does no search; the tree
// is therefore used by one thread at a time, even through const operations.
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
// A stored value is handed out as an Entry: its address and its tag, which
// is all that a later descent to it needs, so that none reads the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "store/node_pool.h"

// The tail of an insert, shared by Emplace and Link, is the hot path of
// every add: kept inline where the compiler would call it.
#if defined(__GNUC__)
#  define REELBIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#  define REELBIN_ALWAYS_INLINE inline
#endif

template <typename Traits, uint32_t kLeafSlots = 64, uint32_t kInnerSlots = 16>
class OrderTree {
  static_assert(kLeafSlots >= 4 && kInnerSlots >= 4, "a node splits into two halves of at least two");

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
  // The stored value after (before) a stored one, or the end.
  Entry Next(Entry at) const noexcept {
    Path path;
    Locate<false>(at, path);
    if (path.slot + 1 < path.leaf->count) return At(*path.leaf, path.slot + 1);
    return path.leaf->next != nullptr ? At(*path.leaf->next, 0) : Entry{};
  }
  Entry Prev(Entry at) const noexcept {
    Path path;
    Locate<false>(at, path);
    if (path.slot > 0) return At(*path.leaf, path.slot - 1);
    const Leaf* prev = path.leaf->prev;
    return prev != nullptr ? At(*prev, prev->count - 1) : Entry{};
  }
  // How many values lie before a stored one, and their weights.
  Prefix Before(Entry at) const noexcept {
    Path path;
    Locate<true>(at, path);
    return path.before;
  }

  // The last value not after a key; the end when every value is after it.
  // The key is its tag, whether that tag is whole, and tie(value), which
  // compares the key with a stored value of the same tag (<0, 0, >0).
  template <typename Tie>
  Entry LastNotAfter(Tag tag, bool whole, Tie tie) const noexcept {
    if (m_size == 0) return Entry{};
    Path path;
    if (Descend<false>(tag, whole, tie, path) == 0) return At(*path.leaf, path.slot);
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
    const Where where = DescendWhere<false>(notAfter);
    if (where.leaf == nullptr) return {Entry{}, Prefix{}};
    return {At(*where.leaf, where.slot), where.before};
  }
  // The first value for which such a notAfter fails, with the prefix
  // before it; the end when it holds for every value. For a notAfter that
  // reads the values: it is asked about O(lg n) of them.
  template <typename Pred>
  std::pair<Entry, Prefix> FirstPast(Pred notAfter) const {
    if (m_size == 0) return {Entry{}, Prefix{}};
    const Where where = DescendWhere<true>(notAfter);
    if (where.leaf == nullptr) return {First(), Prefix{}};
    const Leaf& leaf = *where.leaf;
    const Prefix past{where.before.count + 1, where.before.total + leaf.weights[where.slot]};
    if (where.slot + 1 < leaf.count) return {At(leaf, where.slot + 1), past};
    return {leaf.next != nullptr ? At(*leaf.next, 0) : Entry{}, past};
  }

  // The value of the given rank, the end past the last.
  Entry AtRank(size_t rank) const noexcept {
    if (rank >= m_size) return Entry{};
    const void* node = m_root;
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
        if (!visit(*leaf->values[j], before)) return;
        before = Prefix{before.count + 1, before.total + leaf->weights[j]};
      }
    }
  }

  class Spares;

  // Where a new value went: the prefix before it and its two neighbours.
  struct Place {
    Prefix before;
    Value* prev = nullptr;
    Value* next = nullptr;
  };

  // Stores a new value built from args. Returns it and true, with its place
  // when place is not null, or the stored equivalent value and false (the new
  // one is dropped). When an allocation throws, the tree is as it was.
  template <typename... Args>
  std::pair<Entry, bool> Emplace(Place* place, Args&&... args) {
    Unlinked fresh(NewValue(std::forward<Args>(args)...), Dropper(this));
    const Tag tag = Traits::TagOf(*fresh);
    const bool whole = WholeOf(*fresh);
    const uint32_t weight = Traits::Weight(*fresh);
    Path path;
    if (Seek(*fresh, tag, whole, path, [this] { return NewLeaf(); })) return {At(*path.leaf, path.slot), false};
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
  // equivalent stored value leaves value with the caller.
  std::pair<Entry, bool> Link(Place* place, Unlinked& value, Spares& spares) noexcept {
    const Tag tag = Traits::TagOf(*value);
    const bool whole = WholeOf(*value);
    const uint32_t weight = Traits::Weight(*value);
    Path path;
    if (Seek(*value, tag, whole, path, [&spares] { return spares.TakeLeaf(); })) {
      return {At(*path.leaf, path.slot), false};
    }
    return {LinkAt(path, place, value, tag, whole, weight, spares), true};
  }

  // Takes a stored value out of the tree; the caller owns it from then on.
  // before, when not null, gets the prefix the value had.
  Unlinked Unlink(Entry at, Prefix* before = nullptr) noexcept {
    Path path;
    Locate<true>(at, path);
    if (before != nullptr) *before = path.before;
    Leaf& leaf = *path.leaf;
    const uint32_t weight = leaf.weights[path.slot];
    for (int level = 0; level < path.depth; ++level) {
      Grow(*path.nodes[level], path.index[level], -1, -int64_t{weight});
    }
    LeafErase(leaf, path.slot);
    --m_size;
    m_total -= weight;
    ++m_unlinked;
    if (m_size == 0) {
      FreeNodes();
    } else {
      if (path.slot == 0 && leaf.count > 0) RaiseFirst(path, path.depth, leaf.tags[0], leaf.values[0]);
      if (path.depth > 0 && leaf.count < kLeafSlots / 2) FixLeaf(path);
    }
    ++m_version;
    return Unlinked(at.value, Dropper(this));
  }

  void Erase(Entry at) noexcept { Unlink(at); }

  void Clear() noexcept {
    for (Leaf* leaf = m_head; leaf != nullptr; leaf = leaf->next) {
      for (uint32_t j = 0; j < leaf->count; ++j) {
        leaf->values[j]->~Value();
        m_values.Release(leaf->values[j].get());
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
    const Sub whole = check.Node(m_root, 1, true);
    if (*check.broken != '\0') return check.broken;
    // The leaves in order, each value after the one before it.
    const Leaf* prev = nullptr;
    const Value* last = nullptr;
    Tag lastTag{};
    size_t seen = 0;
    for (const Leaf* leaf = m_head; leaf != nullptr && seen <= m_size; prev = leaf, leaf = leaf->next) {
      if (leaf->prev != prev) return "a leaf links back to the leaf before it";
      for (uint32_t j = 0; j < leaf->count; ++j, ++seen) {
        if (last != nullptr && Traits::Compare(lastTag, *last, leaf->tags[j], *leaf->values[j]) >= 0) {
          return "the values rise in order, no two equivalent";
        }
        if (leaf->values[j].whole() != WholeOf(*leaf->values[j])) return "a stored whole mark is the traits' own";
        last = leaf->values[j].get();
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
  static constexpr int kMaxLevels = 24;  // 2^32 values need fewer than 12 at half-full nodes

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

  static bool WholeOf(const Value& value) noexcept {
    if constexpr (requires { Traits::Whole(value); }) {
      return Traits::Whole(value);
    } else {
      return false;
    }
  }

  struct Leaf {
    uint32_t count = 0;
    Leaf* prev = nullptr;
    Leaf* next = nullptr;
    Tag tags[kLeafSlots];
    uint32_t weights[kLeafSlots];
    Ref values[kLeafSlots];
  };
  struct Inner {
    uint32_t count = 0;  // children
    Tag tags[kInnerSlots];
    void* children[kInnerSlots];  // Inner below the last inner level, Leaf on it
    uint32_t counts[kInnerSlots];
    uint64_t totals[kInnerSlots];
    Ref firsts[kInnerSlots];  // read only where tags agree
  };
  // The nodes of a store of 10^4 clips take about 300 KiB: past that they
  // go on huge pages, with the values, so that a descent and the value it
  // finds miss the TLB no more than the caches.
  static constexpr size_t kNodeSmallReach = size_t{256} << 10;
  using LeafPool = NodePool<sizeof(Leaf), alignof(Leaf), kNodeSmallReach>;
  using InnerPool = NodePool<sizeof(Inner), alignof(Inner), kNodeSmallReach>;

  // The inner nodes from the root down to a leaf, the child taken at each,
  // and the slot in the leaf.
  struct Path {
    Inner* nodes[kMaxLevels];
    uint32_t index[kMaxLevels];
    int depth = 0;
    Leaf* leaf = nullptr;
    uint32_t slot = 0;
    Prefix before;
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
      m_leaf = tree.NewLeaf();
      try {
        for (; m_count < inners; ++m_count) m_inners[m_count] = tree.NewInner();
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
    Leaf* TakeLeaf() noexcept { return std::exchange(m_leaf, nullptr); }
    Inner* TakeInner() noexcept { return m_inners[--m_count]; }

  private:
    void Release() noexcept {
      if (m_leaf != nullptr) m_tree.FreeLeaf(m_leaf);
      while (m_count > 0) m_tree.FreeInner(m_inners[--m_count]);
      m_leaf = nullptr;
    }
    OrderTree& m_tree;
    Leaf* m_leaf = nullptr;
    Inner* m_inners[kMaxLevels + 1];
    int m_count = 0;
    bool m_held = false;
  };

private:
  // The rest of an insert once the path is known and the nodes it splits
  // are at hand: the value goes in at the path's slot.
  REELBIN_ALWAYS_INLINE Entry LinkAt(Path& path, Place* place, Unlinked& fresh, Tag tag, bool whole, uint32_t weight,
               Spares& spares) noexcept {
    const Ref added(fresh.release(), whole);
    --m_unlinked;
    Leaf* leaf = path.leaf;
    const uint32_t j = path.slot;
    if (place != nullptr) {
      place->before = path.before;
      place->prev = (j > 0 ? At(*leaf, j - 1) : leaf->prev != nullptr ? At(*leaf->prev, leaf->prev->count - 1) : Entry{}).value;
      place->next = (j < leaf->count ? At(*leaf, j) : leaf->next != nullptr ? At(*leaf->next, 0) : Entry{}).value;
    }
    for (int level = 0; level < path.depth; ++level) Grow(*path.nodes[level], path.index[level], 1, weight);
    if (j == 0) RaiseFirst(path, path.depth, tag, added);
    if (leaf->count < kLeafSlots) {
      LeafInsert(*leaf, j, tag, added, weight);
    } else {
      SplitLeaf(path, tag, added, weight, spares);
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
  template <typename NewLeafFn>
  bool Seek(const Value& key, Tag tag, bool whole, Path& path, NewLeafFn newLeaf) {
    if (m_root == nullptr) {
      m_root = m_head = m_tail = newLeaf();
      m_levels = 1;
      ++m_version;
    }
    return Descend<true>(tag, whole, [&](const Value& v) { return Traits::Compare(tag, key, tag, v); }, path) == 0;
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
    int order = 0;
    // Two whole keys of one tag are one key: their place is the same.
    if (whole && m_recent.whole && m_recent.tag == tag && m_recent.version == m_version) {
      order = Recall(path);
    } else {
      order = Search(tag, whole, tie, path);
      Remember(path, order, tag, whole);
    }
    if constexpr (kPrefix) path.before = PrefixOf(path);
    return order;
  }
  template <typename Tie>
  int Search(Tag tag, bool whole, Tie tie, Path& path) const noexcept {
    bool append = false;
    if (m_size != 0) {
      const uint32_t last = m_tail->count - 1;
      append = tag != m_tail->tags[last] ? m_tail->tags[last] < tag : Order(whole, m_tail->values[last], tie) > 0;
    }
    void* node = m_root;
    for (int level = 1; level < m_levels; ++level) {
      Inner& n = *static_cast<Inner*>(node);
      // The last child whose first value is not after the key; the first child when none.
      const uint32_t i = append ? n.count - 1 : Count(n.tags, n.firsts, 1, n.count, tag, whole, tie, true) - 1;
      path.nodes[path.depth] = &n;
      path.index[path.depth] = i;
      ++path.depth;
      node = n.children[i];
      // The first values of an inner node are read only where tags agree;
      // the rightmost path of an append is in the caches already.
      if (!append) PrefetchLines(node, level + 1 < m_levels ? offsetof(Inner, firsts) : sizeof(Leaf));
    }
    Leaf& leaf = *static_cast<Leaf*>(node);
    const uint32_t j = append ? leaf.count : Count(leaf.tags, leaf.values, 0, leaf.count, tag, whole, tie, false);
    path.leaf = &leaf;
    path.slot = j;
    if (j == leaf.count) return 1;
    if (leaf.tags[j] != tag) return -1;
    // The value of the key's own tag is what the caller reads next, most
    // likely: asked for now, it comes while the descent returns.
    PrefetchValue(leaf.values[j].get());
    return Order(whole, leaf.values[j], tie);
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
  static uint32_t Count(const Tag* tags, const Ref* values, uint32_t from, uint32_t n, Tag tag, bool whole, Tie tie,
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

  // The path to a stored value. Its own slot answers the compare by its
  // address, so that the value is not read.
  template <bool kPrefix>
  void Locate(Entry at, Path& path) const noexcept {
    if (m_recent.version == m_version && m_recent.path.slot < m_recent.path.leaf->count &&
        m_recent.path.leaf->values[m_recent.path.slot].get() == at.value) {
      Recall(path);
      if constexpr (kPrefix) path.before = PrefixOf(path);
      return;
    }
    const Tag tag = at.tag;
    const Value* value = at.value;
    Descend<kPrefix>(tag, false, [&](const Value& v) { return &v == value ? 0 : Traits::Compare(tag, *value, tag, v); },
                     path);
  }

  // The last descent, kept for the next one to the same place, which takes
  // its path with no search: the insert after the lookup of its name, or the
  // removal, the rank or the step from the value just found. Any change of
  // the tree makes it stale (m_version).
  void Remember(const Path& path, int order, Tag tag, bool whole) const noexcept {
    CopyPath(path, m_recent.path);
    m_recent.order = order;
    m_recent.tag = tag;
    m_recent.whole = whole;
    m_recent.version = m_version;
  }
  // The kept path; returns the compare that its descent returned.
  int Recall(Path& path) const noexcept {
    CopyPath(m_recent.path, path);
    return m_recent.order;
  }
  // The levels a path uses and its slot, with no prefix.
  static void CopyPath(const Path& from, Path& to) noexcept {
    for (int level = 0; level < from.depth; ++level) {
      to.nodes[level] = from.nodes[level];
      to.index[level] = from.index[level];
    }
    to.depth = from.depth;
    to.leaf = from.leaf;
    to.slot = from.slot;
  }
  // What lies before a path's slot: the counts and sums of the children
  // before it at each level, and the values before it in its leaf.
  Prefix PrefixOf(const Path& path) const noexcept {
    // Past the last value every value is before: no sums to add up.
    if (path.leaf == m_tail && path.slot == m_tail->count) return Prefix{static_cast<uint32_t>(m_size), m_total};
    Prefix before;
    for (int level = 0; level < path.depth; ++level) {
      before = Plus(before, Sum(path.nodes[level]->counts, path.nodes[level]->totals, path.index[level]));
    }
    return Plus(before, Prefix{path.slot, Total(path.leaf->weights, path.slot)});
  }

  static void PrefetchValue(const Value* value) noexcept {
    if constexpr (requires { Traits::Prefetch(value); }) Traits::Prefetch(value);
  }
  // Asks for every cache line of the bytes at once.
  static void PrefetchLines(const void* from, size_t bytes) noexcept {
#if defined(__GNUC__)
    const uintptr_t first = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{63};
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    for (uintptr_t at = first; at < end; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(at));
#else
    (void)from;
    (void)bytes;
#endif
  }

  static Entry At(const Leaf& leaf, uint32_t j) noexcept { return Entry{leaf.values[j].get(), leaf.tags[j]}; }

  // The last value for which a leading-run predicate holds: its leaf, slot
  // and the prefix before it; no leaf when it holds for none.
  struct Where {
    const Leaf* leaf = nullptr;
    uint32_t slot = 0;
    Prefix before;
  };
  // kBinary: a binary search in each node over the entries, whose prefixes
  // the node holds, for a predicate that reads the values it is given, so
  // that it reads a few; otherwise a scan, cheaper where it reads none.
  template <bool kBinary, typename Pred>
  Where DescendWhere(Pred& notAfter) const {
    if (m_size == 0) return Where{};
    Prefix before;
    const void* node = m_root;
    for (int level = 1; level < m_levels; ++level) {
      const Inner& n = *static_cast<const Inner*>(node);
      if (level == 1 && !notAfter(n.tags[0], *n.firsts[0], before)) return Where{};
      uint32_t i = 0;
      if constexpr (kBinary) {
        i = LastHolding(n.count, [&](uint32_t k) {
          return notAfter(n.tags[k], *n.firsts[k], Plus(before, Sum(n.counts, n.totals, k)));
        });
        before = Plus(before, Sum(n.counts, n.totals, i));
      } else {
        for (; i + 1 < n.count; ++i) {
          const Prefix past{before.count + n.counts[i], before.total + n.totals[i]};
          if (!notAfter(n.tags[i + 1], *n.firsts[i + 1], past)) break;
          before = past;
        }
      }
      node = n.children[i];
    }
    const Leaf& leaf = *static_cast<const Leaf*>(node);
    if (m_levels == 1 && !notAfter(leaf.tags[0], *leaf.values[0], before)) return Where{};
    uint32_t j = 0;
    if constexpr (kBinary) {
      j = LastHolding(leaf.count, [&](uint32_t k) {
        return notAfter(leaf.tags[k], *leaf.values[k], Plus(before, Prefix{k, Total(leaf.weights, k)}));
      });
      before = Plus(before, Prefix{j, Total(leaf.weights, j)});
    } else {
      for (; j + 1 < leaf.count; ++j) {
        const Prefix past{before.count + 1, before.total + leaf.weights[j]};
        if (!notAfter(leaf.tags[j + 1], *leaf.values[j + 1], past)) break;
        before = past;
      }
    }
    return Where{&leaf, j, before};
  }
  // The last of n entries for which holds(k) is true, where it is true for
  // entry 0 and for a leading run.
  template <typename Holds>
  static uint32_t LastHolding(uint32_t n, Holds holds) {
    uint32_t low = 0;  // holds
    uint32_t high = n;  // the first known not to, or n
    while (high - low > 1) {
      const uint32_t mid = low + (high - low) / 2;
      if (holds(mid)) {
        low = mid;
      } else {
        high = mid;
      }
    }
    return low;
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
    n.totals[i] = static_cast<uint64_t>(static_cast<int64_t>(n.totals[i]) + total);
  }

  // The leaf at the path's end has a new first value: every inner node whose
  // child's first value it now is learns it.
  static void RaiseFirst(const Path& path, int level, Tag tag, Ref first) noexcept {
    while (level > 0) {
      --level;
      Inner& n = *path.nodes[level];
      n.tags[path.index[level]] = tag;
      n.firsts[path.index[level]] = first;
      if (path.index[level] != 0) return;
    }
  }

  static void LeafInsert(Leaf& leaf, uint32_t j, Tag tag, Ref value, uint32_t weight) noexcept {
    if (const uint32_t after = leaf.count - j; after != 0) {
      std::memmove(&leaf.tags[j + 1], &leaf.tags[j], after * sizeof(Tag));
      std::memmove(&leaf.weights[j + 1], &leaf.weights[j], after * sizeof(uint32_t));
      std::memmove(&leaf.values[j + 1], &leaf.values[j], after * sizeof(Ref));
    }
    leaf.tags[j] = tag;
    leaf.weights[j] = weight;
    leaf.values[j] = value;
    ++leaf.count;
  }
  static void LeafErase(Leaf& leaf, uint32_t j) noexcept {
    const uint32_t after = leaf.count - j - 1;
    std::memmove(&leaf.tags[j], &leaf.tags[j + 1], after * sizeof(Tag));
    std::memmove(&leaf.weights[j], &leaf.weights[j + 1], after * sizeof(uint32_t));
    std::memmove(&leaf.values[j], &leaf.values[j + 1], after * sizeof(Ref));
    --leaf.count;
  }
  // Moves count entries of from, starting at from's slot, to to's slot.
  static void LeafMove(Leaf& to, uint32_t toSlot, Leaf& from, uint32_t fromSlot, uint32_t count) noexcept {
    std::memmove(&to.tags[toSlot], &from.tags[fromSlot], count * sizeof(Tag));
    std::memmove(&to.weights[toSlot], &from.weights[fromSlot], count * sizeof(uint32_t));
    std::memmove(&to.values[toSlot], &from.values[fromSlot], count * sizeof(Ref));
  }
  static void InnerMove(Inner& to, uint32_t toSlot, Inner& from, uint32_t fromSlot, uint32_t count) noexcept {
    std::memmove(&to.tags[toSlot], &from.tags[fromSlot], count * sizeof(Tag));
    std::memmove(&to.firsts[toSlot], &from.firsts[fromSlot], count * sizeof(Ref));
    std::memmove(&to.children[toSlot], &from.children[fromSlot], count * sizeof(void*));
    std::memmove(&to.counts[toSlot], &from.counts[fromSlot], count * sizeof(uint32_t));
    std::memmove(&to.totals[toSlot], &from.totals[fromSlot], count * sizeof(uint64_t));
  }
  // The one place that keeps an inner node's bookkeeping: child i's first
  // tag and value, count and sum, recomputed from the child itself. Every
  // split, borrow and merge calls it for each child it changed.
  static void Refresh(Inner& n, uint32_t i, bool leafChild) noexcept {
    if (leafChild) {
      const Leaf& child = *static_cast<const Leaf*>(n.children[i]);
      n.tags[i] = child.tags[0];
      n.firsts[i] = child.values[0];
      n.counts[i] = child.count;
      n.totals[i] = Total(child.weights, child.count);
    } else {
      const Inner& child = *static_cast<const Inner*>(n.children[i]);
      n.tags[i] = child.tags[0];
      n.firsts[i] = child.firsts[0];
      n.counts[i] = Sum(child.counts, child.count);
      n.totals[i] = Total(child.totals, child.count);
    }
  }

  // The full leaf at the path's end takes a new value at the path's slot:
  // it splits in two, in the middle, or at the end when the value goes after
  // the last one stored.
  void SplitLeaf(Path& path, Tag tag, Ref value, uint32_t weight, Spares& spares) noexcept {
    Leaf& left = *path.leaf;
    Leaf& right = *spares.TakeLeaf();
    const uint32_t j = path.slot;
    const bool atEnd = left.next == nullptr && j == left.count;
    const uint32_t keep = atEnd ? kLeafSlots : (kLeafSlots + 1) / 2;  // of the kLeafSlots + 1
    if (j < keep) {
      right.count = kLeafSlots - (keep - 1);
      LeafMove(right, 0, left, keep - 1, right.count);
      left.count = keep - 1;
      LeafInsert(left, j, tag, value, weight);
    } else {
      right.count = kLeafSlots - keep;
      LeafMove(right, 0, left, keep, right.count);
      left.count = keep;
      LeafInsert(right, j - keep, tag, value, weight);
    }
    right.prev = &left;
    right.next = left.next;
    (left.next != nullptr ? left.next->prev : m_tail) = &right;
    left.next = &right;
    AddChild(path, path.depth, &right, spares);
  }

  // A new node, the right half of a split of the path's node at the given
  // level, goes into its parent after the node it came from; the parent
  // splits too when full.
  void AddChild(Path& path, int level, void* child, Spares& spares) noexcept {
    const bool leafChild = level == path.depth;
    if (level == 0) {
      // The root split: a new root over the two halves.
      Inner& root = *spares.TakeInner();
      root.children[0] = m_root;
      root.children[1] = child;
      root.count = 2;
      Refresh(root, 0, leafChild);
      Refresh(root, 1, leafChild);
      m_root = &root;
      ++m_levels;
      return;
    }
    Inner& n = *path.nodes[level - 1];
    const uint32_t i = path.index[level - 1];
    if (n.count < kInnerSlots) {
      InnerInsert(n, i + 1, child);
      Refresh(n, i, leafChild);
      Refresh(n, i + 1, leafChild);
      return;
    }
    Inner& right = *spares.TakeInner();
    // Inner nodes split in the middle, even at the right end: every node
    // above a leaf keeps a sibling to merge with.
    const uint32_t keep = (kInnerSlots + 1) / 2;
    const uint32_t k = i + 1;  // where the new child goes among the kInnerSlots + 1
    Inner& into = k < keep ? n : right;
    const uint32_t at = k < keep ? k : k - keep;
    if (k < keep) {
      right.count = kInnerSlots - (keep - 1);
      InnerMove(right, 0, n, keep - 1, right.count);
      n.count = keep - 1;
    } else {
      right.count = kInnerSlots - keep;
      InnerMove(right, 0, n, keep, right.count);
      n.count = keep;
    }
    InnerInsert(into, at, child);
    // The node that split is just before its new half, in one node or at
    // the end of the left one.
    Refresh(into, at, leafChild);
    if (at > 0) {
      Refresh(into, at - 1, leafChild);
    } else {
      Refresh(n, n.count - 1, leafChild);
    }
    AddChild(path, level - 1, &right, spares);
  }

  static void InnerInsert(Inner& n, uint32_t i, void* child) noexcept {
    InnerMove(n, i + 1, n, i, n.count - i);
    n.children[i] = child;
    ++n.count;
  }
  static void InnerErase(Inner& n, uint32_t i) noexcept {
    InnerMove(n, i, n, i + 1, n.count - i - 1);
    --n.count;
  }

  // The leaf at the path's end holds fewer than half its slots: it takes an
  // entry from a sibling that can spare one, or merges with a sibling.
  void FixLeaf(Path& path) noexcept {
    Leaf& leaf = *path.leaf;
    Inner& parent = *path.nodes[path.depth - 1];
    const uint32_t i = path.index[path.depth - 1];
    Leaf* right = i + 1 < parent.count ? static_cast<Leaf*>(parent.children[i + 1]) : nullptr;
    Leaf* left = i > 0 ? static_cast<Leaf*>(parent.children[i - 1]) : nullptr;
    if (right != nullptr && right->count > kLeafSlots / 2) {
      LeafInsert(leaf, leaf.count, right->tags[0], right->values[0], right->weights[0]);
      LeafErase(*right, 0);
      Refresh(parent, i, true);
      Refresh(parent, i + 1, true);
      return;
    }
    if (left != nullptr && left->count > kLeafSlots / 2) {
      const uint32_t last = left->count - 1;
      LeafInsert(leaf, 0, left->tags[last], left->values[last], left->weights[last]);
      LeafErase(*left, last);
      Refresh(parent, i - 1, true);
      Refresh(parent, i, true);
      return;
    }
    const auto [into, gone, goneAt] = MergePair(leaf, left, right, i);
    LeafMove(into, into.count, gone, 0, gone.count);
    into.count += gone.count;
    into.next = gone.next;
    (gone.next != nullptr ? gone.next->prev : m_tail) = &into;
    InnerErase(parent, goneAt);
    Refresh(parent, goneAt - 1, true);
    FreeLeaf(&gone);
    FixInner(path, path.depth - 1);
  }

  // The inner node at the path's level may hold too few children: the root
  // with one child gives way to it; another below half takes a child from a
  // sibling, or merges with one.
  void FixInner(Path& path, int level) noexcept {
    Inner& n = *path.nodes[level];
    if (level == 0) {
      if (n.count == 1) {
        m_root = n.children[0];
        --m_levels;
        FreeInner(&n);
      }
      return;
    }
    if (n.count >= kInnerSlots / 2) return;
    Inner& parent = *path.nodes[level - 1];
    const uint32_t i = path.index[level - 1];
    Inner* right = i + 1 < parent.count ? static_cast<Inner*>(parent.children[i + 1]) : nullptr;
    Inner* left = i > 0 ? static_cast<Inner*>(parent.children[i - 1]) : nullptr;
    if (right != nullptr && right->count > kInnerSlots / 2) {
      InnerMove(n, n.count, *right, 0, 1);
      ++n.count;
      InnerErase(*right, 0);
      Refresh(parent, i, false);
      Refresh(parent, i + 1, false);
      return;
    }
    if (left != nullptr && left->count > kInnerSlots / 2) {
      InnerMove(n, 1, n, 0, n.count);
      InnerMove(n, 0, *left, left->count - 1, 1);
      ++n.count;
      --left->count;
      Refresh(parent, i - 1, false);
      Refresh(parent, i, false);
      return;
    }
    const auto [into, gone, goneAt] = MergePair(n, left, right, i);
    InnerMove(into, into.count, gone, 0, gone.count);
    into.count += gone.count;
    InnerErase(parent, goneAt);
    Refresh(parent, goneAt - 1, false);
    FreeInner(&gone);
    FixInner(path, level - 1);
  }

  // The two siblings a merge joins, child i of its parent and its right
  // sibling or its left sibling and child i; the right one of the two goes
  // into the left one.
  template <typename NodeType>
  struct Merge {
    NodeType& into;
    NodeType& gone;
    uint32_t goneAt;
  };
  template <typename NodeType>
  static Merge<NodeType> MergePair(NodeType& node, NodeType* left, NodeType* right, uint32_t i) noexcept {
    return right != nullptr ? Merge<NodeType>{node, *right, i + 1} : Merge<NodeType>{*left, node, i};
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
  Leaf* NewLeaf() { return new (m_leaves.Allocate()) Leaf(); }
  Inner* NewInner() { return new (m_inners.Allocate()) Inner(); }
  void FreeLeaf(Leaf* leaf) noexcept {
    leaf->~Leaf();
    m_leaves.Release(leaf);
  }
  void FreeInner(Inner* n) noexcept {
    n->~Inner();
    m_inners.Release(n);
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
    Sub Node(const void* node, int level, bool root) {
      if (level == tree.m_levels) {
        const Leaf& leaf = *static_cast<const Leaf*>(node);
        ++leaves;
        if (!Holds(leaf.count != 0 && leaf.count <= kLeafSlots, "a leaf holds 1 to kLeafSlots values") ||
            !Holds(root || leaf.next == nullptr || leaf.count >= kLeafSlots / 2,
                   "a leaf but the root and the last holds at least half its slots")) {
          return Sub{};
        }
        Sub sub{leaf.count, 0, &leaf, leaf.tags[0], leaf.values[0]};
        for (uint32_t j = 0; j < leaf.count; ++j) {
          if (!Holds(leaf.tags[j] == Traits::TagOf(*leaf.values[j]), "a stored tag is the traits' tag of its value") ||
              !Holds(leaf.weights[j] == Traits::Weight(*leaf.values[j]),
                     "a stored weight is the traits' weight of its value")) {
            return sub;
          }
          sub.total += leaf.weights[j];
        }
        if (leaf.next == nullptr ? tree.m_tail == &leaf : leaf.next->prev == &leaf) ++leavesInOrder;
        return sub;
      }
      const Inner& n = *static_cast<const Inner*>(node);
      if (!Holds(n.count != 0 && n.count <= kInnerSlots, "an inner node holds 1 to kInnerSlots children") ||
          !Holds(!root || n.count >= 2, "an inner root holds at least two children") ||
          !Holds(root || n.count >= kInnerSlots / 2, "an inner node but the root holds at least half its slots")) {
        return Sub{};
      }
      Sub sub;
      for (uint32_t i = 0; i < n.count; ++i) {
        const Sub child = Node(n.children[i], level + 1, false);
        if (!Holds(child.count == n.counts[i], "a child's count in its parent is its values' count") ||
            !Holds(child.total == n.totals[i], "a child's sum in its parent is its values' weight") ||
            !Holds(child.first == n.firsts[i] && child.firstTag == n.tags[i],
                   "a child's first value and tag in its parent are its own first")) {
          return sub;
        }
        if (i == 0) sub = Sub{0, 0, child.leaf, child.firstTag, child.first};
        sub.count += child.count;
        sub.total += child.total;
      }
      return sub;
    }
  };

  ValuePool m_values;  // before the nodes and the root: values outlive them
  LeafPool m_leaves;
  InnerPool m_inners;
  void* m_root = nullptr;  // a Leaf when m_levels is 1, otherwise an Inner
  Leaf* m_head = nullptr;  // the first and the last leaf
  Leaf* m_tail = nullptr;
  int m_levels = 0;
  size_t m_size = 0;
  size_t m_unlinked = 0;  // unlinked values still alive, and the new one being stored
  int m_reservations = 0;  // Spares(tree) alive
  uint64_t m_total = 0;
  // The last descent (Remember). The tree is used by one thread at a time:
  // a const operation may keep its path.
  struct Recent {
    Path path;  // with no prefix
    int order = 0;
    Tag tag{};
    bool whole = false;
    uint64_t version = 0;  // m_version when kept; the tree's starts at 1
  };
  mutable Recent m_recent;
  uint64_t m_version = 1;  // changes with every change of the tree
};
