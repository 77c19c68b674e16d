// The order-statistic tree on its own, with a small payload: random inserts
// and erases against a sorted model, every invariant checked after each.
// Small nodes make the splits, borrows and merges happen at a few values.
#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/order_tree.h"

namespace {

struct Item {
  int key;
  uint32_t weight;
};

// The tag is the key's low byte: the compare must fall back to the values
// when two tags agree, unless both keys are below 256, where the tag is the
// whole key.
struct ItemTraits {
  using Value = Item;
  using Tag = uint8_t;
  static Tag TagOf(const Item& item) noexcept { return static_cast<uint8_t>(item.key); }
  static bool Whole(const Item& item) noexcept { return item.key >= 0 && item.key < 256; }
  static uint32_t Weight(const Item& item) noexcept { return item.weight; }
  static int Compare(Tag ta, const Item& a, Tag tb, const Item& b) noexcept {
    if (ta != tb) return ta < tb ? -1 : 1;
    return a.key < b.key ? -1 : b.key < a.key ? 1 : 0;
  }
};

using Tree = OrderTree<ItemTraits, 4, 4>;

// The tags order like the keys only within one block of 256; the tree orders
// by (tag, key), and so does the model.
bool ModelLess(const Item& a, const Item& b) {
  const auto ta = static_cast<uint8_t>(a.key);
  const auto tb = static_cast<uint8_t>(b.key);
  return ta != tb ? ta < tb : a.key < b.key;
}

// Everything the tree answers, compared with the sorted model.
void ExpectMatches(const Tree& tree, const std::vector<Item>& model) {
  ASSERT_STREQ(tree.BrokenInvariant(), "");
  ASSERT_EQ(tree.Size(), model.size());
  uint64_t total = 0;
  size_t rank = 0;
  for (Tree::Entry n = tree.First(); n.value != nullptr; n = tree.Next(n), ++rank) {
    ASSERT_LT(rank, model.size());
    EXPECT_EQ(n->key, model[rank].key);
    const Tree::Prefix before = tree.Before(n);
    EXPECT_EQ(before.count, rank);
    EXPECT_EQ(before.total, total);
    EXPECT_EQ(tree.AtRank(rank), n);
    total += model[rank].weight;
  }
  EXPECT_EQ(rank, model.size());
  EXPECT_EQ(tree.Total(), total);
  EXPECT_EQ(tree.AtRank(model.size()).value, nullptr);
  // Backwards as well.
  rank = model.size();
  for (Tree::Entry n = tree.Last(); n.value != nullptr; n = tree.Prev(n)) EXPECT_EQ(n->key, model[--rank].key);
  EXPECT_EQ(rank, 0u);
  // And the O(n) walk.
  rank = 0;
  tree.InOrder([&](const Item& n, Tree::Prefix before) {
    EXPECT_EQ(n.key, model[rank].key);
    EXPECT_EQ(before.count, rank);
    ++rank;
    return true;
  });
  EXPECT_EQ(rank, model.size());
}

}  // namespace

TEST(OrderTree, RandomInsertsAndErasesKeepEveryInvariant) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Tree tree;
    std::vector<Item> model;
    for (int step = 0; step < 3000; ++step) {
      const int key = static_cast<int>(random() % 1000);
      const auto at = std::lower_bound(model.begin(), model.end(), Item{key, 0}, ModelLess);
      const bool stored = at != model.end() && at->key == key;
      if (random() % 3 != 0) {
        // Weights near 2^32: the totals pass 2^32 and must stay exact.
        const Item item{key, static_cast<uint32_t>(random())};
        Tree::Place place;
        const auto [node, taken] = tree.Emplace(&place, item);
        EXPECT_EQ(taken, !stored);
        EXPECT_EQ(node->key, key);
        if (!stored) {
          EXPECT_EQ(place.rank, static_cast<uint32_t>(at - model.begin()));
          model.insert(at, item);
        }
      } else if (stored) {
        const Tree::Entry n = tree.AtRank(static_cast<size_t>(at - model.begin()));
        ASSERT_NE(n.value, nullptr);
        ASSERT_EQ(n->key, key);
        Tree::Prefix before;
        const auto owned = tree.Unlink(n, &before);
        EXPECT_EQ(owned->key, key);
        EXPECT_EQ(before.count, static_cast<uint32_t>(at - model.begin()));
        model.erase(at);
      }
      if (step % 50 == 0 || tree.Size() < 20) ExpectMatches(tree, model);
      ASSERT_STREQ(tree.BrokenInvariant(), "") << "step " << step;
    }
    ExpectMatches(tree, model);
    // Emptied one node at a time from the front and the back: the tree stays balanced.
    while (!tree.Empty()) {
      const bool front = model.size() % 2 == 0;
      tree.Erase(front ? tree.First() : tree.Last());
      model.erase(front ? model.begin() : model.end() - 1);
      ASSERT_STREQ(tree.BrokenInvariant(), "");
    }
    ExpectMatches(tree, model);
  }
}

TEST(OrderTree, SortedInsertsFillTheirLeaves) {
  // Keys in order: every leaf split happens at the right end and leaves a
  // full leaf behind, so 2^14 values in leaves of 4 take 2^12 leaves, and
  // inner nodes of 2 to 4 children over them stay within 12 levels.
  OrderTree<ItemTraits, 4, 4> tree;
  for (int key = 0; key < 1 << 14; ++key) tree.Emplace(nullptr, Item{key << 8, 1});
  ASSERT_STREQ(tree.BrokenInvariant(), "");
  EXPECT_LE(tree.Height(), 13);
  // The same in reverse order splits in the middle.
  OrderTree<ItemTraits, 4, 4> reverse;
  for (int key = (1 << 14) - 1; key >= 0; --key) reverse.Emplace(nullptr, Item{key << 8, 1});
  ASSERT_STREQ(reverse.BrokenInvariant(), "");
  EXPECT_LE(reverse.Height(), 15);
}

TEST(OrderTree, AValueThatCannotBeBuiltLeavesTheTreeAsItWas) {
  // A value whose copy throws, at a full leaf and at an empty tree.
  struct Throws {};
  struct Fragile {
    int key;
    uint32_t weight;
    explicit Fragile(int k, bool fail) : key(k), weight(1) {
      if (fail) throw Throws{};
    }
  };
  struct FragileTraits {
    using Value = Fragile;
    using Tag = int;
    static Tag TagOf(const Fragile& f) noexcept { return f.key; }
    static uint32_t Weight(const Fragile& f) noexcept { return f.weight; }
    static int Compare(Tag ta, const Fragile&, Tag tb, const Fragile&) noexcept { return ta < tb ? -1 : ta > tb; }
  };
  OrderTree<FragileTraits, 4, 4> tree;
  EXPECT_THROW(tree.Emplace(nullptr, 1, true), Throws);
  EXPECT_STREQ(tree.BrokenInvariant(), "");
  for (int key = 0; key < 16; ++key) tree.Emplace(nullptr, key, false);
  EXPECT_THROW(tree.Emplace(nullptr, 100, true), Throws);
  ASSERT_STREQ(tree.BrokenInvariant(), "");
  EXPECT_EQ(tree.Size(), 16u);
  EXPECT_EQ(tree.Emplace(nullptr, 100, false).second, true);
  EXPECT_STREQ(tree.BrokenInvariant(), "");
}

TEST(OrderTree, DescentsSeeThePrefixBeforeEachNode) {
  Tree tree;
  for (int key : {10, 20, 30, 40}) tree.Emplace(nullptr, Item{key, static_cast<uint32_t>(key)});
  // The last node whose weight prefix stays below a bound: 10 + 20 = 30 < 35.
  const auto lastBelow = [&](uint32_t bound) {
    const Tree::Entry n = tree.LastWhere([&](uint8_t, const Item&, Tree::Prefix before) { return before.total < bound; });
    return n.value != nullptr ? n->key : -1;
  };
  EXPECT_EQ(lastBelow(0), -1);
  EXPECT_EQ(lastBelow(1), 10);
  EXPECT_EQ(lastBelow(30), 20);
  EXPECT_EQ(lastBelow(31), 30);
  EXPECT_EQ(lastBelow(1000), 40);
  // A stored equal value is found, not doubled.
  const auto [node, taken] = tree.Emplace(nullptr, Item{30, 99});
  EXPECT_FALSE(taken);
  EXPECT_EQ(node->weight, 30u);
  EXPECT_EQ(tree.Size(), 4u);
}

// The key of an item as LastNotAfter takes it, for a lookup that fills in
// a hint.
Tree::Entry LookUp(const Tree& tree, int key, Tree::Hint* hint = nullptr) {
  const auto tag = static_cast<uint8_t>(key);
  const bool whole = ItemTraits::Whole(Item{key, 0});
  return tree.LastNotAfter(
      tag, whole, [&](const Item& v) { return ItemTraits::Compare(tag, Item{key, 0}, tag, v); }, hint);
}

TEST(OrderTree, AHintIsTakenOnlyWhileTheTreeIsUnchanged) {
  // Each step looks a key up with a hint, often changes the tree elsewhere,
  // and then inserts or removes that key with the hint: a path taken across
  // the change would put the value in the wrong place or break the counts.
  // Keys of every block, so that tags agree and the values are compared.
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Tree tree;
    std::vector<Item> model;
    const auto stored = [&](int key) {
      const auto at = std::lower_bound(model.begin(), model.end(), Item{key, 0}, ModelLess);
      return std::pair{at, at != model.end() && at->key == key};
    };
    for (int step = 0; step < 3000; ++step) {
      const int key = static_cast<int>(random() % 1024);
      Tree::Hint hint;
      const Tree::Entry found = LookUp(tree, key, &hint);
      const int other = static_cast<int>(random() % 1024);
      if (other != key && random() % 2 == 0) {
        if (const auto [at, there] = stored(other); there) {
          tree.Erase(tree.AtRank(static_cast<size_t>(at - model.begin())));
          model.erase(at);
        } else {
          tree.Emplace(nullptr, Item{other, 1});
          model.insert(at, Item{other, 1});
        }
      }
      const auto [at, there] = stored(key);
      if (there) {
        // Unlinked by the entry the lookup found, which the change left alone.
        ASSERT_NE(found.value, nullptr);
        ASSERT_EQ(found->key, key);
        Tree::Prefix before;
        tree.Unlink(found, &before, &hint);
        EXPECT_EQ(before.count, static_cast<uint32_t>(at - model.begin()));
        model.erase(at);
      } else {
        Tree::Place place;
        const auto [node, taken] = tree.EmplaceHint(&hint, &place, Item{key, static_cast<uint32_t>(random())});
        ASSERT_TRUE(taken);
        EXPECT_EQ(place.rank, static_cast<uint32_t>(at - model.begin()));
        model.insert(at, *node);
      }
      ASSERT_STREQ(tree.BrokenInvariant(), "") << "step " << step;
      if (step % 100 == 0) ExpectMatches(tree, model);
    }
    ExpectMatches(tree, model);
  }
}

// Counts the compares of values, to tell a hint taken from a descent.
int g_compares = 0;
struct CountedTraits : ItemTraits {
  static int Compare(Tag ta, const Item& a, Tag tb, const Item& b) noexcept {
    ++g_compares;
    return ItemTraits::Compare(ta, a, tb, b);
  }
};
using CountedTree = OrderTree<CountedTraits, 4, 4>;

CountedTree::Entry LookUpCounted(const CountedTree& tree, int key, CountedTree::Hint* hint) {
  const auto tag = static_cast<uint8_t>(key);
  return tree.LastNotAfter(
      tag, false, [&](const Item& v) { return CountedTraits::Compare(tag, Item{key, 0}, tag, v); }, hint);
}

TEST(OrderTree, AFreshHintThatFitsSparesTheDescentAndAnyOtherIsIgnored) {
  // Every key of one tag (7, none whole): a descent compares values at every
  // level, a hint that is taken compares the new value with its neighbours
  // only, and an unlink by a hint compares none.
  const auto keyOf = [](int i) { return (i << 8) | 7; };
  const int stored = 200;  // the even i, below 400
  struct Case {
    const char* what;
    int lookedUp;  // the key whose lookup gives the hint
    bool change;   // an insert elsewhere after the lookup
    bool otherTree;
    int inserted;
    bool taken;  // whether the hint may be taken
  };
  for (const Case& c : std::vector<Case>{
           {"fresh, the key's own", 101, false, false, 101, true},
           {"fresh, after the value found by a step", 100, false, false, 101, true},
           {"fresh, another key's", 301, false, false, 101, false},
           {"stale: the tree changed", 101, true, false, 101, false},
           {"from another tree", 101, false, true, 101, false},
           {"never filled in", -1, false, false, 101, false},
       }) {
    SCOPED_TRACE(c.what);
    CountedTree tree;
    CountedTree other;
    for (int i = 0; i < 2 * stored; i += 2) {
      tree.Emplace(nullptr, Item{keyOf(i), 1});
      other.Emplace(nullptr, Item{keyOf(i), 1});
    }
    CountedTree::Hint hint;
    if (c.lookedUp >= 0) LookUpCounted(c.otherTree ? other : tree, keyOf(c.lookedUp), &hint);
    if (c.change) tree.Emplace(nullptr, Item{keyOf(1001), 1});
    g_compares = 0;
    CountedTree::Place place;
    const auto [node, taken] = tree.EmplaceHint(&hint, &place, Item{keyOf(c.inserted), 5});
    ASSERT_TRUE(taken);
    if (c.taken) {
      EXPECT_LE(g_compares, 3);
    } else {
      EXPECT_GT(g_compares, 3);
    }
    ASSERT_STREQ(tree.BrokenInvariant(), "");
    EXPECT_EQ(place.rank, static_cast<uint32_t>(c.inserted / 2 + 1));
    EXPECT_EQ(tree.Prev(node)->key, keyOf(c.inserted - 1));
    EXPECT_EQ(tree.Next(node)->key, keyOf(c.inserted + 1));
    EXPECT_EQ(tree.Before(node).total, uint64_t{static_cast<uint32_t>(c.inserted / 2 + 1)});
    // The value inserted, found again with a hint and unlinked by it.
    CountedTree::Hint again;
    ASSERT_EQ(LookUpCounted(tree, keyOf(c.inserted), &again), node);
    g_compares = 0;
    CountedTree::Prefix before;
    const auto owned = tree.Unlink(node, &before, &again);
    EXPECT_EQ(g_compares, 0);
    EXPECT_EQ(owned->key, keyOf(c.inserted));
    EXPECT_EQ(before.count, static_cast<uint32_t>(c.inserted / 2 + 1));
    ASSERT_STREQ(tree.BrokenInvariant(), "");
    // That hint is stale now: an unlink of a neighbour by it descends.
    const CountedTree::Entry neighbour = tree.AtRank(0);
    tree.Unlink(neighbour, &before, &again);
    EXPECT_EQ(before.count, 0u);
    ASSERT_STREQ(tree.BrokenInvariant(), "");
    EXPECT_EQ(tree.Size(), static_cast<size_t>(stored - 1 + (c.change ? 1 : 0)));
  }
}

TEST(OrderTree, ConstLookupsFromTwoThreadsAtOnceAnswerRight) {
  // Const operations keep nothing of their own in the tree: two threads
  // that look up, step and rank on one tree at once each get the answers
  // one thread alone gets (under ThreadSanitizer, and no race is reported).
  Tree tree;
  std::vector<Item> model;
  for (int key = 0; key < 2000; key += 2) model.push_back(Item{key, static_cast<uint32_t>(key % 7)});
  std::sort(model.begin(), model.end(), ModelLess);
  for (const Item& item : model) tree.Emplace(nullptr, item);
  ASSERT_STREQ(tree.BrokenInvariant(), "");
  const auto run = [&](uint32_t seed, int* wrong) {
    std::mt19937 random(seed);
    for (int step = 0; step < 20000; ++step) {
      const int key = static_cast<int>(random() % 2000);
      const auto at = std::lower_bound(model.begin(), model.end(), Item{key, 0}, ModelLess);
      const bool there = at != model.end() && at->key == key;
      Tree::Hint hint;
      const Tree::Entry found = LookUp(tree, key, random() % 2 == 0 ? &hint : nullptr);
      // The last value not after the key.
      const Item* expected = there ? &*at : at != model.begin() ? &*(at - 1) : nullptr;
      if ((found.value == nullptr) != (expected == nullptr) || (expected != nullptr && found->key != expected->key)) {
        ++*wrong;
        continue;
      }
      if (found.value == nullptr) continue;
      const auto rank = static_cast<size_t>(expected - model.data());
      const Tree::Entry next = tree.Next(found, &hint);
      if (tree.Before(found, &hint).count != rank || tree.AtRank(rank) != found ||
          (rank + 1 < model.size() ? next.value == nullptr || next->key != model[rank + 1].key : next.value != nullptr)) {
        ++*wrong;
      }
    }
  };
  int wrong[2] = {0, 0};
  std::thread first(run, 1u, &wrong[0]);
  std::thread second(run, 2u, &wrong[1]);
  first.join();
  second.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
}

namespace {

// Values with a second key, an interval [start, start + weight), whose
// reach is the lowest start and the highest end: a search for the first
// interval, in key order, that holds a point.
struct alignas(8) Span {  // the pool keeps its free list in the slots
  int key;
  uint32_t weight;
  uint32_t start;
};
struct SpanReach {
  uint32_t low = UINT32_MAX;
  uint64_t high = 0;
  friend bool operator==(const SpanReach&, const SpanReach&) = default;
};
struct SpanTraits {
  using Value = Span;
  using Tag = int;
  using Reach = SpanReach;
  static Tag TagOf(const Span& span) noexcept { return span.key; }
  static bool Whole(const Span&) noexcept { return true; }
  static uint32_t Weight(const Span& span) noexcept { return span.weight; }
  static int Compare(Tag ta, const Span&, Tag tb, const Span&) noexcept { return ta < tb ? -1 : ta > tb ? 1 : 0; }
  static uint32_t Aux(const Span& span) noexcept { return span.start; }
  static SpanReach ReachOf(uint32_t start, uint32_t weight) noexcept {
    return weight == 0 ? SpanReach{} : SpanReach{start, uint64_t{start} + weight};
  }
  static SpanReach Join(const SpanReach& a, const SpanReach& b) noexcept {
    return SpanReach{std::min(a.low, b.low), std::max(a.high, b.high)};
  }
};
using SpanTree = OrderTree<SpanTraits, 4, 4>;

bool Holds(uint32_t start, uint32_t weight, uint64_t point) { return start <= point && point < uint64_t{start} + weight; }

}  // namespace

TEST(OrderTree, ASearchByReachFindsTheFirstValueHoldingAPoint) {
  // Intervals of every shape (nested, far apart, empty), inserted and
  // erased at random; each step asks for the first interval at or after a
  // rank that holds a point and compares with a scan of the model. Erases
  // leave the reaches on their path covering more than is left, which the
  // invariant allows and the answers must not show; then every start moves
  // in place and Rekey brings the tree up to date.
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    SpanTree tree;
    std::vector<Span> model;
    const auto expectSearches = [&](int queries) {
      for (int q = 0; q < queries; ++q) {
        const uint64_t point = random() % 1100;
        const size_t from = model.empty() ? 0 : random() % (model.size() + 1);
        size_t want = from;
        while (want < model.size() && !Holds(model[want].start, model[want].weight, point)) ++want;
        const auto [at, before] = tree.FirstHolding(
            from, [&](const SpanReach& r) { return r.low <= point && point < r.high; },
            [&](uint32_t start, uint32_t weight) { return Holds(start, weight, point); });
        if (want == model.size()) {
          ASSERT_EQ(at.value, nullptr) << "point " << point << " from " << from;
        } else {
          ASSERT_NE(at.value, nullptr) << "point " << point << " from " << from;
          ASSERT_EQ(at->key, model[want].key);
          ASSERT_EQ(before.count, want);
        }
      }
    };
    const auto byKey = [](const Span& a, const Span& b) { return a.key < b.key; };
    for (int step = 0; step < 2000; ++step) {
      const int key = static_cast<int>(random() % 300);
      const auto at = std::lower_bound(model.begin(), model.end(), Span{key, 0, 0}, byKey);
      const bool stored = at != model.end() && at->key == key;
      if (random() % 3 != 0) {
        const Span span{key, random() % 5 == 0 ? 0u : static_cast<uint32_t>(random() % 200),
                        static_cast<uint32_t>(random() % 1000)};
        if (tree.Emplace(nullptr, span).second) model.insert(at, span);
      } else if (stored) {
        tree.Erase(tree.AtRank(static_cast<size_t>(at - model.begin())));
        model.erase(at);
      }
      ASSERT_STREQ(tree.BrokenInvariant(), "") << "step " << step;
      expectSearches(3);
    }
    // Every start moves in place: the tree holds stale keys until Rekey.
    tree.InOrder([&](Span& span, SpanTree::Prefix) {
      span.start = (span.start * 7 + 13) % 1000;
      return true;
    });
    for (Span& span : model) span.start = (span.start * 7 + 13) % 1000;
    EXPECT_STRNE(tree.BrokenInvariant(), "");
    tree.Rekey();
    ASSERT_STREQ(tree.BrokenInvariant(), "");
    expectSearches(500);
  }
}

TEST(OrderTree, AWalkThatCarriesItsHintCountsEveryPrefixWithoutADescent) {
  // Every key of one tag, so that any descent compares values; tiny nodes,
  // so that the walk crosses leaves under inner nodes of every level. The
  // prefix the hint carries must be the one a descent finds, step by step,
  // forwards, backwards and across a leaf, and an unlink by the walk's hint
  // must take the value the walk stands on.
  const auto keyOf = [](int i) { return (i << 8) | 7; };
  constexpr int kStored = 300;
  struct Case {
    const char* what;
    int forward;   // steps forward from the first value
    int backward;  // then steps back
  };
  for (const Case& c : std::vector<Case>{
           {"the whole walk forward", kStored - 1, 0},
           {"forward, then back to the first", kStored - 1, kStored - 1},
           {"a few forward and one back", 5, 1},
       }) {
    SCOPED_TRACE(c.what);
    CountedTree tree;
    std::vector<uint64_t> prefix{0};  // the weights before rank i
    for (int i = 0; i < kStored; ++i) {
      const auto weight = static_cast<uint32_t>(i * 7 % 13 + 1);
      tree.Emplace(nullptr, Item{keyOf(i), weight});
      prefix.push_back(prefix.back() + weight);
    }
    ASSERT_GE(tree.Height(), 3);
    CountedTree::Hint hint;
    CountedTree::Entry at = tree.First();
    tree.Before(at, &hint);  // the one descent: the walk's start
    g_compares = 0;
    int rank = 0;
    const auto expectCounted = [&] {
      ASSERT_NE(at.value, nullptr);
      EXPECT_EQ(at->key, keyOf(rank));
      const CountedTree::Prefix before = tree.Before(at, &hint);
      EXPECT_EQ(before.count, static_cast<uint32_t>(rank));
      EXPECT_EQ(before.total, prefix[static_cast<size_t>(rank)]);
    };
    for (int k = 0; k < c.forward; ++k) {
      at = tree.Next(at, &hint);
      ++rank;
      expectCounted();
    }
    for (int k = 0; k < c.backward; ++k) {
      at = tree.Prev(at, &hint);
      --rank;
      expectCounted();
    }
    // Backwards a step back into the leaf before loses the hint's place
    // (it then descends once); no other step may descend.
    if (c.backward == 0) {
      EXPECT_EQ(g_compares, 0);
    }
    CountedTree::Prefix before;
    const auto owned = tree.Unlink(at, &before, &hint);
    EXPECT_EQ(owned->key, keyOf(rank));
    EXPECT_EQ(before.count, static_cast<uint32_t>(rank));
    EXPECT_EQ(before.total, prefix[static_cast<size_t>(rank)]);
    ASSERT_STREQ(tree.BrokenInvariant(), "");
    // Past the last value the walk ends, and its hint still names the last.
    if (c.forward == kStored - 1 && c.backward == 0) continue;
    const CountedTree::Entry last = tree.Last();
    CountedTree::Hint end;
    tree.Before(last, &end);
    EXPECT_EQ(tree.Next(last, &end).value, nullptr);
    EXPECT_EQ(tree.Before(last, &end).count, static_cast<uint32_t>(kStored - 2));
  }
}
