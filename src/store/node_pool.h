// Slots of one size, handed out from chunks that grow with their user: 16
// slots, then twice as many each time, below 128 KiB until the chunks hold
// 8 MiB, and up to 8 MiB after. A big store makes few allocations, a freed
// slot costs no search of the heap, a small store built anew reuses what the
// heap kept of the last one, and on Linux the large chunks sit on huge
// pages, where a descent through a big store misses the TLB less. A freed slot waits for the next Allocate; the chunks go back
// only all at once (ReleaseAll), when no slot is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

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
  // Until the slots fill 8 MiB, what 4 KiB pages cover in a TLB, chunks stay
  // below the size the heap would map on its own: the heap keeps and reuses
  // them, so that a store built anew takes no fresh pages. Past that the
  // large chunks pay off.
  static constexpr size_t kSmallFit = ((size_t{128} << 10) - 64 - kHeader) / kSlotSize;
  static constexpr size_t kSmallMostSlots = kSmallFit > kFirstSlots ? kSmallFit : kFirstSlots;
  static constexpr size_t kSmallReach = (size_t{8} << 20) / kSlotSize;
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
      const size_t most = m_slots < kSmallReach ? kSmallMostSlots : kMostSlots;
      const size_t slots = m_chunk == nullptr ? kFirstSlots : (m_chunk->slots * 2 < most ? m_chunk->slots * 2 : most);
      void* memory = ::operator new(ChunkBytes(slots));
      m_chunk = new (memory) Chunk{m_chunk, slots};
      m_used = 0;
      m_slots += slots;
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
    m_slots = 0;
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
  size_t m_slots = 0;        // slots in all the chunks
  FreeSlot* m_free = nullptr;
};
