// An order-statistic AVL tree whose nodes hold their payload.
//
// Invariants, after every public operation:
//   - in-order is the Traits::Less order, no two values equivalent;
//   - every node's parent link names the node that links to it (the root's
//     is null), and heights of the two subtrees of a node differ by at most 1;
//   - every node carries, for its subtree, the node count and the wrapping
//     32-bit sum of the values' weights. Update() is the one place that
//     keeps these totals and the height; every link change calls it.
// Bounds: Insert, Erase, the bounds, Before (rank and weight prefix) and the
// descents cost O(lg n); Next and Prev O(lg n) at worst, O(1) on average.
// A node never moves in memory while it is stored: a Node* names a value
// until that value is erased, whatever else is inserted or erased.
//
// Traits supplies: Value; static bool Less(const Value&, const Value&);
// static uint32_t Weight(const Value&), read once when the value is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

template <typename Traits>
class OrderTree {
public:
  using Value = typename Traits::Value;

  struct Node {
    template <typename... Args>
    explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}

    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    uint32_t count = 1;   // nodes in this subtree
    uint32_t total = 0;   // wrapping sum of the weights in this subtree
    uint32_t weight = 0;  // this value's weight
    uint8_t height = 1;
    Value value;
  };

  // What lies before a node in order: how many values and their weights.
  struct Prefix {
    uint32_t count = 0;
    uint32_t total = 0;
  };

  OrderTree() = default;
  ~OrderTree() { Clear(); }
  OrderTree(const OrderTree&) = delete;
  OrderTree& operator=(const OrderTree&) = delete;

  size_t Size() const noexcept { return m_root != nullptr ? m_root->count : 0; }
  bool Empty() const noexcept { return m_root == nullptr; }
  uint32_t Total() const noexcept { return m_root != nullptr ? m_root->total : 0; }
  Node* Root() const noexcept { return m_root; }

  Node* First() const noexcept { return m_root != nullptr ? Leftmost(m_root) : nullptr; }
  Node* Last() const noexcept {
    Node* n = m_root;
    while (n != nullptr && n->right != nullptr) n = n->right;
    return n;
  }
  static Node* Next(Node* n) noexcept {
    if (n->right != nullptr) return Leftmost(n->right);
    while (n->parent != nullptr && n->parent->right == n) n = n->parent;
    return n->parent;
  }
  static Node* Prev(Node* n) noexcept {
    if (n->left != nullptr) {
      n = n->left;
      while (n->right != nullptr) n = n->right;
      return n;
    }
    while (n->parent != nullptr && n->parent->left == n) n = n->parent;
    return n->parent;
  }

  // The first node whose value the key sorts before (less(key, value)), or null.
  template <typename Key, typename KeyLess>
  Node* UpperBound(const Key& key, KeyLess less) const {
    Node* found = nullptr;
    for (Node* n = m_root; n != nullptr;) {
      if (less(key, n->value)) {
        found = n;
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return found;
  }

  // The last node for which notAfter(node, prefix before it) holds, where
  // notAfter is true for a leading run of the order and false after; null
  // when it holds for none.
  template <typename Pred>
  Node* LastWhere(Pred notAfter) const {
    Node* found = nullptr;
    Prefix before;
    for (Node* n = m_root; n != nullptr;) {
      const Prefix here = Plus(before, n->left);
      if (notAfter(*n, here)) {
        found = n;
        before = Prefix{here.count + 1, here.total + n->weight};
        n = n->right;
      } else {
        n = n->left;
      }
    }
    return found;
  }

  // Stores a new node built from args. Returns it and true, or the stored
  // node with an equivalent value and false (the new one is dropped).
  template <typename... Args>
  std::pair<Node*, bool> Emplace(Args&&... args) {
    auto fresh = std::make_unique<Node>(std::forward<Args>(args)...);
    Node* parent = nullptr;
    Node** link = &m_root;
    while (*link != nullptr) {
      parent = *link;
      if (Traits::Less(fresh->value, parent->value)) {
        link = &parent->left;
      } else if (Traits::Less(parent->value, fresh->value)) {
        link = &parent->right;
      } else {
        return {parent, false};
      }
    }
    Node* n = fresh.release();
    n->weight = Traits::Weight(n->value);
    n->total = n->weight;
    n->parent = parent;
    *link = n;
    Rebalance(parent);
    return {n, true};
  }

  // Takes a node out of the tree; the caller owns it from then on.
  std::unique_ptr<Node> Unlink(Node* z) noexcept {
    Node* fix;
    if (z->left != nullptr && z->right != nullptr) {
      Node* y = Leftmost(z->right);
      if (y->parent != z) {
        fix = y->parent;
        Replace(y, y->right);
        y->right = z->right;
        y->right->parent = y;
      } else {
        fix = y;
      }
      Replace(z, y);
      y->left = z->left;
      y->left->parent = y;
    } else {
      fix = z->parent;
      Replace(z, z->left != nullptr ? z->left : z->right);
    }
    Rebalance(fix);
    z->left = z->right = z->parent = nullptr;
    return std::unique_ptr<Node>(z);
  }

  void Erase(Node* n) noexcept { Unlink(n); }

  // How many values lie before the node, and their weights.
  static Prefix Before(const Node* n) noexcept {
    Prefix p = Plus(Prefix{}, n->left);
    for (; n->parent != nullptr; n = n->parent) {
      if (n->parent->right == n) p = Plus(Prefix{p.count + 1, p.total + n->parent->weight}, n->parent->left);
    }
    return p;
  }

  // The node of the given rank, null past the end.
  Node* AtRank(size_t rank) const noexcept {
    for (Node* n = m_root; n != nullptr;) {
      const size_t left = Count(n->left);
      if (rank < left) {
        n = n->left;
      } else if (rank == left) {
        return n;
      } else {
        rank -= left + 1;
        n = n->right;
      }
    }
    return nullptr;
  }

  void Clear() noexcept {
    // Iterative, post-order: no recursion as deep as the tree is tall.
    Node* n = m_root;
    while (n != nullptr) {
      if (n->left != nullptr) {
        n = n->left;
      } else if (n->right != nullptr) {
        n = n->right;
      } else {
        Node* parent = n->parent;
        if (parent != nullptr) (parent->left == n ? parent->left : parent->right) = nullptr;
        delete n;
        n = parent;
      }
    }
    m_root = nullptr;
  }

  // Checks every invariant above; for the tests.
  bool Valid() const {
    size_t seen = 0;
    return Check(m_root, nullptr, seen) >= 0 && seen == Size();
  }

private:
  static uint32_t Count(const Node* n) noexcept { return n != nullptr ? n->count : 0; }
  static uint32_t TotalOf(const Node* n) noexcept { return n != nullptr ? n->total : 0; }
  static int Height(const Node* n) noexcept { return n != nullptr ? n->height : 0; }
  static Prefix Plus(Prefix p, const Node* subtree) noexcept {
    return Prefix{p.count + Count(subtree), p.total + TotalOf(subtree)};
  }
  template <typename N>
  static N* Leftmost(N* n) noexcept {
    while (n->left != nullptr) n = n->left;
    return n;
  }

  // The augment hook: height, count and weight total from the children.
  static void Update(Node* n) noexcept {
    const int l = Height(n->left);
    const int r = Height(n->right);
    n->height = static_cast<uint8_t>(1 + (l > r ? l : r));
    n->count = 1 + Count(n->left) + Count(n->right);
    n->total = n->weight + TotalOf(n->left) + TotalOf(n->right);
  }

  // Puts v where u hangs (v may be null); u's own links are left alone.
  void Replace(Node* u, Node* v) noexcept {
    if (u->parent == nullptr) {
      m_root = v;
    } else if (u->parent->left == u) {
      u->parent->left = v;
    } else {
      u->parent->right = v;
    }
    if (v != nullptr) v->parent = u->parent;
  }

  Node* RotateLeft(Node* x) noexcept {
    Node* y = x->right;
    x->right = y->left;
    if (y->left != nullptr) y->left->parent = x;
    Replace(x, y);
    y->left = x;
    x->parent = y;
    Update(x);
    Update(y);
    return y;
  }

  Node* RotateRight(Node* x) noexcept {
    Node* y = x->left;
    x->left = y->right;
    if (y->right != nullptr) y->right->parent = x;
    Replace(x, y);
    y->right = x;
    x->parent = y;
    Update(x);
    Update(y);
    return y;
  }

  // From n up to the root: totals anew, rotations where heights differ by 2.
  void Rebalance(Node* n) noexcept {
    for (; n != nullptr; n = n->parent) {
      Update(n);
      const int balance = Height(n->left) - Height(n->right);
      if (balance > 1) {
        if (Height(n->left->left) < Height(n->left->right)) RotateLeft(n->left);
        n = RotateRight(n);
      } else if (balance < -1) {
        if (Height(n->right->right) < Height(n->right->left)) RotateRight(n->right);
        n = RotateLeft(n);
      }
    }
  }

  // The subtree's height, or -1 when an invariant fails; counts nodes.
  int Check(const Node* n, const Node* parent, size_t& seen) const {
    if (n == nullptr) return 0;
    if (n->parent != parent) return -1;
    ++seen;
    const int l = Check(n->left, n, seen);
    const int r = Check(n->right, n, seen);
    if (l < 0 || r < 0 || l - r > 1 || r - l > 1 || n->height != 1 + (l > r ? l : r)) return -1;
    if (n->count != 1 + Count(n->left) + Count(n->right)) return -1;
    if (n->weight != Traits::Weight(n->value)) return -1;
    if (n->total != n->weight + TotalOf(n->left) + TotalOf(n->right)) return -1;
    if (n->left != nullptr && !Traits::Less(Rightmost(n->left)->value, n->value)) return -1;
    if (n->right != nullptr && !Traits::Less(n->value, Leftmost(n->right)->value)) return -1;
    return n->height;
  }
  static const Node* Rightmost(const Node* n) noexcept {
    while (n->right != nullptr) n = n->right;
    return n;
  }

  Node* m_root = nullptr;
};
