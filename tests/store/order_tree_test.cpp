// The order-statistic tree on its own, with a small payload: random inserts
// and erases against a sorted model, every invariant checked after each.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "store/order_tree.h"

namespace {

struct Item {
  int key;
  uint32_t weight;
};

struct ItemTraits {
  using Value = Item;
  static bool Less(const Item& a, const Item& b) noexcept { return a.key < b.key; }
  static uint32_t Weight(const Item& item) noexcept { return item.weight; }
};

using Tree = OrderTree<ItemTraits>;

// Everything the tree answers, compared with the sorted model.
void ExpectMatches(const Tree& tree, const std::vector<Item>& model) {
  ASSERT_TRUE(tree.Valid());
  ASSERT_EQ(tree.Size(), model.size());
  uint32_t total = 0;
  size_t rank = 0;
  for (Tree::Node* n = tree.First(); n != nullptr; n = Tree::Next(n), ++rank) {
    ASSERT_LT(rank, model.size());
    EXPECT_EQ(n->value.key, model[rank].key);
    const Tree::Prefix before = Tree::Before(n);
    EXPECT_EQ(before.count, rank);
    EXPECT_EQ(before.total, total);
    EXPECT_EQ(tree.AtRank(rank), n);
    total += model[rank].weight;
  }
  EXPECT_EQ(rank, model.size());
  EXPECT_EQ(tree.Total(), total);
  EXPECT_EQ(tree.AtRank(model.size()), nullptr);
  // Backwards as well.
  rank = model.size();
  for (Tree::Node* n = tree.Last(); n != nullptr; n = Tree::Prev(n)) EXPECT_EQ(n->value.key, model[--rank].key);
  EXPECT_EQ(rank, 0u);
}

}  // namespace

TEST(OrderTree, RandomInsertsAndErasesKeepEveryInvariant) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Tree tree;
    std::vector<Item> model;
    for (int step = 0; step < 3000; ++step) {
      const int key = static_cast<int>(random() % 400);
      const auto at = std::lower_bound(model.begin(), model.end(), key,
                                       [](const Item& item, int k) { return item.key < k; });
      const bool stored = at != model.end() && at->key == key;
      if (random() % 3 != 0) {
        // Weights near 2^32 make the totals wrap.
        const Item item{key, static_cast<uint32_t>(random())};
        const auto [node, taken] = tree.Emplace(item);
        EXPECT_EQ(taken, !stored);
        EXPECT_EQ(node->value.key, key);
        if (!stored) model.insert(at, item);
      } else if (stored) {
        Tree::Node* n = tree.UpperBound(key - 1, [](int k, const Item& item) { return k < item.key; });
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->value.key, key);
        const auto owned = tree.Unlink(n);
        EXPECT_EQ(owned->value.key, key);
        model.erase(at);
      }
      if (step % 50 == 0 || tree.Size() < 20) ExpectMatches(tree, model);
      ASSERT_TRUE(tree.Valid()) << "step " << step;
    }
    ExpectMatches(tree, model);
    // Emptied one node at a time from the front: the tree stays balanced.
    while (!tree.Empty()) {
      tree.Erase(tree.First());
      model.erase(model.begin());
      ASSERT_TRUE(tree.Valid());
    }
    ExpectMatches(tree, model);
  }
}

TEST(OrderTree, SortedInsertsStayLogarithmic) {
  Tree tree;
  for (int key = 0; key < 1 << 14; ++key) tree.Emplace(Item{key, 1});
  ASSERT_TRUE(tree.Valid());
  // An AVL tree of n nodes is at most 1.44 lg n tall.
  EXPECT_LE(tree.Root()->height, 21);
}

TEST(OrderTree, BoundsAndDescents) {
  Tree tree;
  for (int key : {10, 20, 30, 40}) tree.Emplace(Item{key, static_cast<uint32_t>(key)});
  const auto upper = [&](int key) {
    Tree::Node* n = tree.UpperBound(key, [](int k, const Item& item) { return k < item.key; });
    return n != nullptr ? n->value.key : -1;
  };
  EXPECT_EQ(upper(5), 10);
  EXPECT_EQ(upper(10), 20);
  EXPECT_EQ(upper(39), 40);
  EXPECT_EQ(upper(40), -1);
  // The last node whose weight prefix stays below a bound: 10 + 20 = 30 < 35.
  const auto lastBelow = [&](uint32_t bound) {
    Tree::Node* n = tree.LastWhere([&](const Tree::Node&, Tree::Prefix before) { return before.total < bound; });
    return n != nullptr ? n->value.key : -1;
  };
  EXPECT_EQ(lastBelow(0), -1);
  EXPECT_EQ(lastBelow(1), 10);
  EXPECT_EQ(lastBelow(30), 20);
  EXPECT_EQ(lastBelow(31), 30);
  EXPECT_EQ(lastBelow(1000), 40);
}
