// Slots of one size, handed out from chunks that grow with their user. A
// big store makes few allocations, a freed slot costs no search of the heap,
// and a small store built anew reuses what the heap kept of the last one:
//   - small chunks first: 16 slots, then twice as many each time, below
//     128 KiB, which the heap keeps and hands out again, until the pool holds
//     kSmallReach bytes;
//   - then big chunks of 2, 4 and then 8 MiB, aligned to 2 MiB and, on
//     Linux, asked for huge pages before they are first touched. A store far
//     bigger than the caches misses on every clip and leaf it reads; on
//     huge pages those misses seldom miss the TLB as well. The tree's node
//     pools turn to big chunks early (a smaller kSmallReach) for that.
// A freed slot waits for the next Allocate; the chunks go back only all at
// once (ReleaseAll), when no slot is in use.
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

template <size_t kSlotSize, size_t kAlign, size_t kSmallReach = size_t{8} << 20>
class NodePool {
  struct Chunk {
    Chunk* next;
    size_t slots;
    size_t bytes;
  };
  struct FreeSlot {
    FreeSlot* next;
  };
  static constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

public:
  static constexpr size_t kFirstSlots = 16;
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
      const size_t bytes = NextChunkBytes();
      void* memory = bytes >= kHuge ? ::operator new(bytes, std::align_val_t{kHuge}) : ::operator new(bytes);
      // Before the header is written: a page touched first is a small one.
      if (bytes >= kHuge) AdviseHuge(memory, bytes);
      m_chunk = new (memory) Chunk{m_chunk, (bytes - kHeader) / kSlotSize, bytes};
      m_used = 0;
      m_bytes += bytes;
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
      const size_t bytes = m_chunk->bytes;
      REELBIN_UNPOISON(m_chunk, bytes);
      Chunk* next = m_chunk->next;
      m_chunk->~Chunk();
      if (bytes >= kHuge) {
        ::operator delete(m_chunk, std::align_val_t{kHuge});
      } else {
        ::operator delete(m_chunk);
      }
      m_chunk = next;
    }
    m_free = nullptr;
    m_used = 0;
    m_bytes = 0;
  }

private:
  static constexpr size_t kHuge = size_t{2} << 20;
  static constexpr size_t kMostBytes = size_t{8} << 20;
  static constexpr size_t kSmallBytes = size_t{128} << 10;  // below what the heap maps on its own
  static constexpr size_t kHeapHeader = 64;  // room for the heap's own header within kSmallBytes
  static constexpr size_t kSmallSlots = (kSmallBytes - kHeapHeader - kHeader) / kSlotSize;
  static_assert(kSmallSlots >= kFirstSlots && (kHuge - kHeader) / kSlotSize >= 1, "slots fit the chunks");

  // Small chunks double in slots up to their bound; big ones double in bytes.
  size_t NextChunkBytes() const noexcept {
    if (m_chunk == nullptr) return kFirstChunkBytes;
    if (m_bytes < kSmallReach) {
      const size_t slots = m_chunk->slots * 2 < kSmallSlots ? m_chunk->slots * 2 : kSmallSlots;
      return kHeader + kSlotSize * slots;
    }
    if (m_chunk->bytes < kHuge) return kHuge;
    return m_chunk->bytes * 2 < kMostBytes ? m_chunk->bytes * 2 : kMostBytes;
  }

  static void AdviseHuge(void* memory, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: its failure is harmless
#else
    (void)memory;
    (void)bytes;
#endif
  }

  Chunk* m_chunk = nullptr;  // the newest chunk, linked to the older ones
  size_t m_used = 0;         // slots of the newest chunk handed out
  size_t m_bytes = 0;        // bytes in all the chunks
  FreeSlot* m_free = nullptr;
};
