// An order-statistic AVL tree whose nodes hold their payload.
//
// Invariants, after every public operation:
//   - in-order is the Traits::Compare order, no two values equivalent;
//   - the heights of the two subtrees of a node differ by at most 1;
//   - every node carries its value's tag (Traits::TagOf) and weight
//     (Traits::Weight), both read once when the value is stored, and the
//     node count and wrapping 32-bit weight sum of its left subtree.
// The left-subtree totals are what a descent needs: the count and weight of
// everything before a node add up from the nodes on the way down, with no
// look at a node off the path. A node's links, tag and totals share its
// first bytes, so a descent reads one cache line per level. Insert and
// Unlink change the totals along their path; RotateLeft and RotateRight are
// the only other places that change them.
// Bounds: Insert, Unlink, the descents, Next, Prev and Before cost O(lg n);
// a node never moves in memory while it is stored, so a Node* names a value
// until that value is unlinked.
//
// Nodes live in a NodePool: chunks of slots that grow with the tree (16
// slots, then twice as many each time up to 8 MiB), so that a big tree makes
// few allocations, a freed node costs no search of the heap, and on Linux
// the large chunks sit on huge pages, where a descent through a big tree
// misses the TLB less. A freed slot waits for the next node; the chunks go
// back when the tree is cleared, or empty with no unlinked node alive.
//
// Traits supplies: Value; Tag; static Tag TagOf(const Value&); static uint32_t
// Weight(const Value&); static int Compare(const Node&, const Node&) (<0, 0,
// >0; it may read the tags and the values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#if defined(__linux__)
#  include <sys/mman.h>
#endif

// A free slot is poisoned for AddressSanitizer, so that a use after free of
// a node is caught as it would be with the heap.
#if defined(__SANITIZE_ADDRESS__)
#  define REELBIN_POOL_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define REELBIN_POOL_ASAN 1
#  endif
#endif
#if defined(REELBIN_POOL_ASAN)
#  include <sanitizer/asan_interface.h>
#  define REELBIN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#  define REELBIN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#  define REELBIN_POISON(p, n) ((void)(p), (void)(n))
#  define REELBIN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Slots of one size in chunks; see OrderTree.
template <size_t kSlotSize, size_t kAlign>
class NodePool {
  struct Chunk {
    Chunk* next;
    size_t slots;
  };
  struct FreeSlot {
    FreeSlot* next;
  };
  static constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

public:
  static constexpr size_t kFirstSlots = 16;
  // The largest chunk fills 8 MiB with the heap's own header: four huge
  // pages, and no page rounding to waste.
  static constexpr size_t kMostSlots = ((size_t{8} << 20) - 64 - kHeader) / kSlotSize;
  // What the first chunk allocates.
  static constexpr size_t kFirstChunkBytes = kHeader + kSlotSize * kFirstSlots;

  NodePool() = default;
  ~NodePool() { ReleaseAll(); }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  void* Allocate() {
    if (m_free != nullptr) {
      FreeSlot* slot = m_free;
      REELBIN_UNPOISON(slot, kSlotSize);
      m_free = slot->next;
      return slot;
    }
    if (m_chunk == nullptr || m_used == m_chunk->slots) {
      const size_t slots = m_chunk == nullptr ? kFirstSlots : (m_chunk->slots * 2 < kMostSlots ? m_chunk->slots * 2 : kMostSlots);
      void* memory = ::operator new(ChunkBytes(slots));
      m_chunk = new (memory) Chunk{m_chunk, slots};
      m_used = 0;
      Advise(memory, ChunkBytes(slots));
    }
    return reinterpret_cast<unsigned char*>(m_chunk) + kHeader + kSlotSize * m_used++;
  }
  void Release(void* slot) noexcept {
    m_free = new (slot) FreeSlot{m_free};
    REELBIN_POISON(slot, kSlotSize);
  }
  // Every slot is free: the chunks go back.
  void ReleaseAll() noexcept {
    while (m_chunk != nullptr) {
      REELBIN_UNPOISON(m_chunk, ChunkBytes(m_chunk->slots));
      Chunk* next = m_chunk->next;
      m_chunk->~Chunk();
      ::operator delete(m_chunk);
      m_chunk = next;
    }
    m_free = nullptr;
    m_used = 0;
  }

private:
  static constexpr size_t ChunkBytes(size_t slots) { return kHeader + kSlotSize * slots; }

  static void Advise(void* memory, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole huge pages inside the chunk; a hint, its failure harmless.
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
  }

  Chunk* m_chunk = nullptr;  // the newest chunk, linked to the older ones
  size_t m_used = 0;         // slots of the newest chunk handed out
  FreeSlot* m_free = nullptr;
};

template <typename Traits>
class OrderTree {
public:
  using Value = typename Traits::Value;
  using Tag = typename Traits::Tag;

  struct Node {
    template <typename... Args>
    explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}

    Tag tag{};
    Node* left = nullptr;
    Node* right = nullptr;
    uint32_t leftCount = 0;  // nodes in the left subtree
    uint32_t leftTotal = 0;  // wrapping weight sum of the left subtree
    uint32_t weight = 0;     // this value's weight
    uint8_t height = 1;
    Value value;
  };

  using Pool = NodePool<sizeof(Node), alignof(Node)>;

  // A node unlinked from the tree; dropping it gives its slot back.
  class Dropper {
  public:
    explicit Dropper(OrderTree* tree = nullptr) noexcept : m_tree(tree) {}
    void operator()(Node* n) const noexcept {
      n->~Node();
      m_tree->m_pool.Release(n);
      if (--m_tree->m_unlinked == 0 && m_tree->m_size == 0) m_tree->m_pool.ReleaseAll();
    }

  private:
    OrderTree* m_tree;
  };
  using Unlinked = std::unique_ptr<Node, Dropper>;

  // What lies before a node in order: how many values and their weights.
  struct Prefix {
    uint32_t count = 0;
    uint32_t total = 0;
  };

  OrderTree() = default;
  ~OrderTree() { Clear(); }
  OrderTree(const OrderTree&) = delete;
  OrderTree& operator=(const OrderTree&) = delete;

  size_t Size() const noexcept { return m_size; }
  bool Empty() const noexcept { return m_root == nullptr; }
  uint32_t Total() const noexcept { return m_total; }
  int Height() const noexcept { return HeightOf(m_root); }

  Node* First() const noexcept {
    Node* n = m_root;
    while (n != nullptr && n->left != nullptr) n = n->left;
    return n;
  }
  Node* Last() const noexcept {
    Node* n = m_root;
    while (n != nullptr && n->right != nullptr) n = n->right;
    return n;
  }
  // The stored node after (before) a stored one, or null.
  Node* Next(const Node* at) const noexcept {
    if (at->right != nullptr) return Leftmost(at->right);
    Node* found = nullptr;
    for (Node* n = m_root; n != at;) {
      if (Traits::Compare(*at, *n) < 0) {
        found = n;
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return found;
  }
  Node* Prev(const Node* at) const noexcept {
    if (at->left != nullptr) {
      Node* n = at->left;
      while (n->right != nullptr) n = n->right;
      return n;
    }
    Node* found = nullptr;
    for (Node* n = m_root; n != at;) {
      if (Traits::Compare(*at, *n) < 0) {
        n = n->left;
      } else {
        found = n;
        n = n->right;
      }
    }
    return found;
  }

  // How many values lie before a stored node, and their weights.
  Prefix Before(const Node* at) const noexcept {
    Prefix before;
    for (Node* n = m_root;;) {
      if (n == at) return Plus(before, *n);
      if (Traits::Compare(*at, *n) < 0) {
        n = n->left;
      } else {
        before = Past(before, *n);
        n = n->right;
      }
    }
  }

  // The last node for which notAfter(node, prefix before it) holds, where
  // notAfter is true for a leading run of the order and false after; null
  // when it holds for none.
  template <typename Pred>
  Node* LastWhere(Pred notAfter) const {
    Node* found = nullptr;
    Prefix before;
    for (Node* n = m_root; n != nullptr;) {
      if (notAfter(*n, Plus(before, *n))) {
        found = n;
        before = Past(before, *n);
        n = n->right;
      } else {
        n = n->left;
      }
    }
    return found;
  }

  // The node of the given rank, null past the end.
  Node* AtRank(size_t rank) const noexcept {
    for (Node* n = m_root; n != nullptr;) {
      if (rank < n->leftCount) {
        n = n->left;
      } else if (rank == n->leftCount) {
        return n;
      } else {
        rank -= n->leftCount + 1;
        n = n->right;
      }
    }
    return nullptr;
  }

  // Visits every node in order with the prefix before it while visit
  // returns true; O(n).
  template <typename Visit>
  void InOrder(Visit visit) const {
    Node* stack[kMaxHeight];
    int depth = 0;
    Prefix before;
    for (Node* n = m_root; n != nullptr || depth > 0;) {
      if (n != nullptr) {
        stack[depth++] = n;
        n = n->left;
        continue;
      }
      n = stack[--depth];
      if (!visit(*n, before)) return;
      before = Prefix{before.count + 1, before.total + n->weight};
      n = n->right;
    }
  }

  // Where a new node went: the prefix before it and its two neighbours.
  struct Place {
    Prefix before;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  // Stores a new node built from args. Returns it and true, with its place
  // when place is not null, or the stored node with an equivalent value and
  // false (the new one is dropped).
  template <typename... Args>
  std::pair<Node*, bool> Emplace(Place* place, Args&&... args) {
    void* slot = m_pool.Allocate();
    struct SlotGuard {
      Pool& pool;
      void* slot;
      ~SlotGuard() {
        if (slot != nullptr) pool.Release(slot);
      }
    } guard{m_pool, slot};
    Unlinked fresh(new (slot) Node(std::forward<Args>(args)...), Dropper(this));
    guard.slot = nullptr;
    ++m_unlinked;
    fresh->tag = Traits::TagOf(fresh->value);
    fresh->weight = Traits::Weight(fresh->value);
    Path path;
    Place found;
    for (Node* n = m_root; n != nullptr;) {
      const int order = Traits::Compare(*fresh, *n);
      if (order == 0) return {n, false};
      path.Push(n, order > 0);
      if (order > 0) {
        found.before = Past(found.before, *n);
        found.prev = n;
        n = n->right;
      } else {
        found.next = n;
        n = n->left;
      }
    }
    Node* added = fresh.release();
    --m_unlinked;
    for (int i = 0; i < path.depth; ++i) {
      if (!path.right[i]) Grow(*path.nodes[i], 1, added->weight);
    }
    Link(path, path.depth, added);
    ++m_size;
    m_total += added->weight;
    Rebalance(path, path.depth - 1);
    if (place != nullptr) *place = found;
    return {added, true};
  }

  // Takes a stored node out of the tree; the caller owns it from then on.
  Unlinked Unlink(Node* z) noexcept {
    // Every node whose left subtree holds z loses it.
    Path path;
    for (Node* n = m_root; n != z;) {
      const bool right = Traits::Compare(*z, *n) > 0;
      path.Push(n, right);
      if (!right) Grow(*n, -1, 0u - z->weight);
      n = right ? n->right : n->left;
    }
    const int at = path.depth;  // z's level
    if (z->left == nullptr || z->right == nullptr) {
      Link(path, at, z->left != nullptr ? z->left : z->right);
    } else {
      // The successor y takes z's place; the nodes between lose y.
      path.Push(z, true);
      Node* y = z->right;
      while (y->left != nullptr) {
        path.Push(y, false);
        y = y->left;
      }
      for (int i = at + 1; i < path.depth; ++i) Grow(*path.nodes[i], -1, 0u - y->weight);
      if (path.depth - 1 > at) {
        path.nodes[path.depth - 1]->left = y->right;
        y->right = z->right;
      }
      y->left = z->left;
      y->leftCount = z->leftCount;
      y->leftTotal = z->leftTotal;
      y->height = z->height;
      path.nodes[at] = y;
      Link(path, at, y);
    }
    --m_size;
    m_total -= z->weight;
    Rebalance(path, path.depth - 1);
    z->left = z->right = nullptr;
    ++m_unlinked;
    return Unlinked(z, Dropper(this));
  }

  void Erase(Node* n) noexcept { Unlink(n); }

  void Clear() noexcept {
    // Rotations to the right turn the tree into a list: no recursion, O(n).
    while (m_root != nullptr) {
      Node* n = m_root;
      if (n->left != nullptr) {
        m_root = n->left;
        n->left = m_root->right;
        m_root->right = n;
      } else {
        m_root = n->right;
        n->~Node();
        m_pool.Release(n);
      }
    }
    m_size = 0;
    m_total = 0;
    if (m_unlinked == 0) m_pool.ReleaseAll();
  }

  // Checks every invariant above; for the tests.
  bool Valid() const {
    Check check;
    const Sub whole = CheckSub(m_root, check);
    return check.ok && whole.count == m_size && whole.total == m_total;
  }

private:
  static constexpr int kMaxHeight = 64;  // an AVL tree of 2^32 nodes is below 47

  // The nodes from the root down to a place, and which way each step went.
  struct Path {
    Node* nodes[kMaxHeight];
    bool right[kMaxHeight];
    int depth = 0;
    void Push(Node* n, bool toRight) noexcept {
      nodes[depth] = n;
      right[depth] = toRight;
      ++depth;
    }
  };

  static Prefix Plus(Prefix p, const Node& n) noexcept { return Prefix{p.count + n.leftCount, p.total + n.leftTotal}; }
  static Prefix Past(Prefix p, const Node& n) noexcept {
    return Prefix{p.count + n.leftCount + 1, p.total + n.leftTotal + n.weight};
  }
  static void Grow(Node& n, int count, uint32_t total) noexcept {
    n.leftCount = static_cast<uint32_t>(static_cast<int64_t>(n.leftCount) + count);
    n.leftTotal += total;
  }
  static int HeightOf(const Node* n) noexcept { return n != nullptr ? n->height : 0; }
  static Node* Leftmost(Node* n) noexcept {
    while (n->left != nullptr) n = n->left;
    return n;
  }
  static void Heighten(Node* n) noexcept {
    const int l = HeightOf(n->left);
    const int r = HeightOf(n->right);
    n->height = static_cast<uint8_t>(1 + (l > r ? l : r));
  }

  // Hangs n where the path's step at level leads (the root for level 0).
  void Link(const Path& path, int level, Node* n) noexcept {
    if (level == 0) {
      m_root = n;
    } else if (path.right[level - 1]) {
      path.nodes[level - 1]->right = n;
    } else {
      path.nodes[level - 1]->left = n;
    }
  }

  // The left-subtree totals move with the nodes: y gains x and x's left
  // subtree; x loses y and y's left subtree.
  static Node* RotateLeft(Node* x) noexcept {
    Node* y = x->right;
    x->right = y->left;
    y->left = x;
    y->leftCount += x->leftCount + 1;
    y->leftTotal += x->leftTotal + x->weight;
    Heighten(x);
    Heighten(y);
    return y;
  }
  static Node* RotateRight(Node* x) noexcept {
    Node* y = x->left;
    x->left = y->right;
    y->right = x;
    x->leftCount -= y->leftCount + 1;
    x->leftTotal -= y->leftTotal + y->weight;
    Heighten(x);
    Heighten(y);
    return y;
  }

  // From the path's level up: heights anew, rotations where the heights of
  // two subtrees differ by 2; stops where a subtree's height stays.
  void Rebalance(Path& path, int level) noexcept {
    for (; level >= 0; --level) {
      Node* n = path.nodes[level];
      const int before = n->height;
      const int balance = HeightOf(n->left) - HeightOf(n->right);
      if (balance > 1) {
        if (HeightOf(n->left->left) < HeightOf(n->left->right)) n->left = RotateLeft(n->left);
        n = RotateRight(n);
      } else if (balance < -1) {
        if (HeightOf(n->right->right) < HeightOf(n->right->left)) n->right = RotateRight(n->right);
        n = RotateLeft(n);
      } else {
        Heighten(n);
      }
      if (n != path.nodes[level]) {
        path.nodes[level] = n;
        Link(path, level, n);
      }
      if (n->height == before) return;
    }
  }

  struct Check {
    bool ok = true;
  };
  struct Sub {
    uint32_t count = 0;
    uint32_t total = 0;
    int height = 0;
    const Node* first = nullptr;
    const Node* last = nullptr;
  };
  Sub CheckSub(const Node* n, Check& check) const {
    if (n == nullptr) return Sub{};
    const Sub l = CheckSub(n->left, check);
    const Sub r = CheckSub(n->right, check);
    const int diff = l.height - r.height;
    if (diff > 1 || diff < -1 || n->height != 1 + (l.height > r.height ? l.height : r.height)) check.ok = false;
    if (n->leftCount != l.count || n->leftTotal != l.total) check.ok = false;
    if (n->weight != Traits::Weight(n->value) || !(n->tag == Traits::TagOf(n->value))) check.ok = false;
    if (l.last != nullptr && Traits::Compare(*l.last, *n) >= 0) check.ok = false;
    if (r.first != nullptr && Traits::Compare(*n, *r.first) >= 0) check.ok = false;
    return Sub{l.count + 1 + r.count, l.total + n->weight + r.total, n->height,
               l.first != nullptr ? l.first : n, r.last != nullptr ? r.last : n};
  }

  Pool m_pool;  // before the root: nodes go before their chunks
  Node* m_root = nullptr;
  size_t m_size = 0;
  size_t m_unlinked = 0;  // unlinked nodes still alive, and the new one being stored
  uint32_t m_total = 0;
};
