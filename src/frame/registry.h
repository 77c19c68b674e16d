// The process-wide registry of open clip spaces.
//
// The handle check is here, inline, as every exported function but rbnOpen
// and rbnClose makes it before anything else: a few loads of registry
// memory, without a call. The registry's rules are in frame/registry.cpp.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

class CReelbin;

namespace registry_detail {

// A handle: the top bit set (no host object lives there on the platforms the
// library runs on, so a stray pointer is never taken for a handle), then the
// generation, then the slot index.
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr unsigned kHandleBits = sizeof(uintptr_t) * 8;
constexpr uintptr_t kHandleTag = uintptr_t{1} << (kHandleBits - 1);
constexpr uintptr_t kLastGeneration = (kHandleTag >> kIndexBits) - 1;

struct Slot {
  // The handle of the clip space open in this slot, 0 when none is.
  std::atomic<uintptr_t> handle;
  std::atomic<CReelbin*> instance;
  // Below: only with the registry lock held.
  uintptr_t generation;  // of the last open; the next open takes the next
  int32_t openCount;
  uint32_t nextFree;  // index + 1 of the next free slot, 0 for none
};

// Chunk k holds kFirstChunk << k slots; together they cover every index.
constexpr unsigned kFirstChunkBits = 6;
constexpr uintptr_t kFirstChunk = uintptr_t{1} << kFirstChunkBits;
constexpr unsigned kChunks = kIndexBits - kFirstChunkBits + 1;

struct Place {
  unsigned chunk;
  uintptr_t offset;
};

constexpr Place PlaceOf(uintptr_t index) noexcept {
  const uintptr_t biased = index + kFirstChunk;
  const unsigned chunk = static_cast<unsigned>(std::bit_width(biased)) - 1 - kFirstChunkBits;
  return {chunk, biased - (kFirstChunk << chunk)};
}
static_assert(PlaceOf(kIndexMask).chunk < kChunks);
static_assert(PlaceOf(kFirstChunk).chunk == 1 && PlaceOf(kFirstChunk).offset == 0);

// Defined once across the library, as an inline variable.
inline std::atomic<Slot*> g_chunks[kChunks];

inline Slot* SlotAt(uintptr_t index) noexcept {
  const Place place = PlaceOf(index);
  Slot* chunk = g_chunks[place.chunk].load(std::memory_order_acquire);
  return chunk != nullptr ? chunk + place.offset : nullptr;
}

// The slot a handle names while it is open, else null. Reads nothing that the
// handle points at.
inline Slot* OpenSlot(const void* handle) noexcept {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & kHandleTag) == 0) return nullptr;
  Slot* slot = SlotAt(value & kIndexMask);
  if (slot == nullptr || slot->handle.load(std::memory_order_acquire) != value) return nullptr;
  return slot;
}

}  // namespace registry_detail

// The instance behind a handle that is open, or null for a null handle or one
// that is not open. Every exported function but rbnOpen and rbnClose starts
// here and answers null as it answers a null handle. Any pointer may be
// passed: it is never dereferenced, only compared, in constant time and
// without a lock.
inline CReelbin* rbnInstance(void* handle) noexcept {
  registry_detail::Slot* slot = registry_detail::OpenSlot(handle);
  if (slot == nullptr) return nullptr;
  CReelbin* instance = slot->instance.load(std::memory_order_acquire);
  // Read again: a slot closed and opened again meanwhile holds another handle.
  return slot->handle.load(std::memory_order_acquire) == reinterpret_cast<uintptr_t>(handle) ? instance : nullptr;
}

// As rbnInstance, and logs format (one "%lX") with RBN_E_NULL_HANDLE when
// the handle is not open.
inline CReelbin* rbnInstanceOrLog(void* handle, const char* format) {
  CReelbin* instance = rbnInstance(handle);
  if (instance == nullptr) ErrOut(format, RBN_E_NULL_HANDLE);
  return instance;
}
