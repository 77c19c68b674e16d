// Slots of one size, handed out from chunks that grow with their user: 16
// slots, then twice as many each time up to 8 MiB. A big store makes few
// allocations, a freed slot costs no search of the heap, and on Linux the
// chunks of 2 MiB and more are mapped on their own, aligned to the huge page
// and advised onto huge pages, where a descent through a big store misses
// the TLB less. A freed slot waits for the next Allocate; the chunks go back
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
  // The largest chunk fills 8 MiB: four huge pages.
  static constexpr size_t kMostSlots = ((size_t{8} << 20) - kHeader) / kSlotSize;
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
      void* memory = NewChunk(ChunkBytes(slots));
      m_chunk = new (memory) Chunk{m_chunk, slots};
      m_used = 0;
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
      const size_t bytes = ChunkBytes(m_chunk->slots);
      m_chunk->~Chunk();
      DeleteChunk(m_chunk, bytes);
      m_chunk = next;
    }
    m_free = nullptr;
    m_used = 0;
  }

private:
  static constexpr size_t ChunkBytes(size_t slots) { return kHeader + kSlotSize * slots; }

#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static constexpr size_t kHuge = size_t{2} << 20;
  static constexpr size_t Mapped(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

  static void* NewChunk(size_t bytes) {
    if (bytes < kHuge) return ::operator new(bytes);
    // Mapped with a huge page to spare, then trimmed to the aligned part.
    const size_t mapped = Mapped(bytes);
    void* raw = mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    if (begin > start) munmap(raw, begin - start);
    if (start + kHuge > begin) munmap(reinterpret_cast<void*>(begin + mapped), start + kHuge - begin);
    // A hint: its failure only costs speed.
    madvise(reinterpret_cast<void*>(begin), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(begin);
  }
  static void DeleteChunk(void* chunk, size_t bytes) noexcept {
    if (bytes < kHuge) {
      ::operator delete(chunk);
    } else {
      munmap(chunk, Mapped(bytes));
    }
  }
#else
  static void* NewChunk(size_t bytes) { return ::operator new(bytes); }
  static void DeleteChunk(void* chunk, size_t) noexcept { ::operator delete(chunk); }
#endif

  Chunk* m_chunk = nullptr;  // the newest chunk, linked to the older ones
  size_t m_used = 0;         // slots of the newest chunk handed out
  FreeSlot* m_free = nullptr;
};
