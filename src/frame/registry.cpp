// The registry of open clip spaces, the library entry point, rbnOpen and
// rbnClose.
//
// The registry is a table of slots, one per clip space open at a time. A
// handle is not an address: it names a slot and the generation of that slot
// at the open, and the slot keeps the handle of the clip space open in it.
// Every close moves the slot to its next generation, so a closed handle never
// matches again, whatever is opened later; a slot whose generations run out
// is retired instead of reused. Telling an open handle from any other pointer
// thus reads only registry memory, never the instance (freed at the last
// close) nor whatever a stray pointer points at: O(1), and without a lock.
//
// Slots live in chunks that double in size and stay until the library is
// detached, so that a lock-free reader never meets freed memory. A slot is
// 32 bytes; the table grows to the most clip spaces ever open at once.
//
// A lock of its own lets hosts open and close clip spaces from several
// threads. It is never held while a clip space is built or destroyed, nor
// while anything is logged, since delete callbacks and log sinks may call back
// into the library.
#include "frame/registry.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "hxwin.h"
#include "forced_unwind.h"

using namespace registry_detail;

namespace {

std::mutex g_registryLock;
// With the registry lock held: slots never used yet start at g_unused, and
// closed ones wait in a list from g_free (index + 1).
uintptr_t g_unused = 0;
uint32_t g_free = 0;

// A slot for a new clip space, with its handle and instance not yet set; null
// when no memory is left for one. Call with the registry lock held.
Slot* TakeSlot(uintptr_t* index) noexcept {
  if (g_free != 0) {
    *index = g_free - 1;
    Slot* slot = SlotAt(*index);
    g_free = slot->nextFree;
    return slot;
  }
  if (g_unused > kIndexMask) return nullptr;
  const Place place = PlaceOf(g_unused);
  if (g_chunks[place.chunk].load(std::memory_order_relaxed) == nullptr) {
    Slot* chunk = new (std::nothrow) Slot[kFirstChunk << place.chunk]();
    if (chunk == nullptr) return nullptr;
    g_chunks[place.chunk].store(chunk, std::memory_order_release);
  }
  *index = g_unused++;
  return SlotAt(*index);
}

// Puts a slot whose clip space is closed back for a later open, unless its
// generations are spent. Call with the registry lock held.
void GiveSlot(Slot* slot, uintptr_t index) noexcept {
  if (slot->generation == kLastGeneration) return;
  slot->nextFree = g_free;
  g_free = static_cast<uint32_t>(index + 1);
}

}  // namespace

extern "C" RBN_API int32_t DllMain(void* instance, uint32_t reason, void*) {
  constexpr uint32_t kProcessDetach = 0;
  constexpr uint32_t kProcessAttach = 1;
  if (reason == kProcessAttach) {
    DisableThreadLibraryCalls(static_cast<HINSTANCE>(instance));
  } else if (reason == kProcessDetach) {
    // Clip spaces still open are left as they are: no callbacks at exit. The
    // table goes with the library; a call that still comes finds no handle
    // open.
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (std::atomic<Slot*>& chunk : g_chunks) delete[] chunk.exchange(nullptr, std::memory_order_acq_rel);
    g_unused = 0;
    g_free = 0;
  }
  return 1;
}

#if !defined(_WIN32)
// Elsewhere the loader knows no DllMain: call it as Windows would.
__attribute__((constructor)) static void ReelbinAttach() { DllMain(nullptr, 1, nullptr); }
__attribute__((destructor)) static void ReelbinDetach() { DllMain(nullptr, 0, nullptr); }
#endif

extern "C" RBN_API void* rbnOpen(void* handle, void*, const char* path) {
  if (handle != nullptr) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (Slot* slot = OpenSlot(handle)) {
      ++slot->openCount;
      return handle;
    }
  }
  CReelbin* instance = nullptr;
  try {
    instance = new CReelbin;
  } HX_PASS_FORCED_UNWIND catch (...) {
    return nullptr;
  }
  instance->SetWatchedFile(path);
  void* opened = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    uintptr_t index = 0;
    if (Slot* slot = TakeSlot(&index)) {
      ++slot->generation;
      slot->openCount = 1;
      opened = reinterpret_cast<void*>(kHandleTag | slot->generation << kIndexBits | index);
      // Callbacks get the handle, not the instance's address.
      instance->SetHandle(opened);
      slot->instance.store(instance, std::memory_order_relaxed);
      slot->handle.store(reinterpret_cast<uintptr_t>(opened), std::memory_order_release);
    }
  }
  if (opened == nullptr) delete instance;
  return opened;
}

extern "C" RBN_API uint32_t rbnClose(void* handle) {
  if (handle == nullptr) return RBN_OK;
  CReelbin* instance = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    Slot* slot = OpenSlot(handle);
    if (slot != nullptr && slot->openCount > 1) {
      --slot->openCount;
      return RBN_OK;
    }
    // Closed first: from here on the handle is not open, also for callbacks
    // that call back in while the clip space is emptied.
    if (slot != nullptr) {
      instance = slot->instance.load(std::memory_order_relaxed);
      slot->handle.store(0, std::memory_order_release);
      slot->instance.store(nullptr, std::memory_order_relaxed);
      GiveSlot(slot, reinterpret_cast<uintptr_t>(handle) & kIndexMask);
    }
  }
  if (instance == nullptr) {
    // Logged without the registry lock: a log sink may call in.
    ErrOut("rbnClose(0x%lX)", RBN_E_NULL_HANDLE);
    return RBN_E_NULL_HANDLE;
  }
  instance->Destroy();
  delete instance;
  return RBN_OK;
}
