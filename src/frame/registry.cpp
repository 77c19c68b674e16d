// The registry of open clip spaces, the library entry point, rbnOpen and
// rbnClose.
//
// The registry is a list of entries, one per open clip space, in the order
// the clip spaces were created; each entry counts how often its clip space is
// open. A lock of its own lets hosts open and close clip spaces from several
// threads. It is never held while a clip space is built or destroyed, nor
// while anything is logged, since delete callbacks and log sinks may call back
// into the library.
#include "frame/registry.h"

#include <mutex>
#include <new>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "hxwin.h"

namespace {

struct RegistryEntry {
  HXLISTNODE link;  // first: the list hands back the entry's own address
  int32_t openCount;
  CReelbin* instance;
};

HXLIST g_registry;
std::mutex g_registryLock;

// The entry of an open instance; call with the registry lock held.
RegistryEntry* FindEntry(const void* handle) noexcept {
  for (void* node = hxListHead(&g_registry); node != nullptr; node = hxListNext(node)) {
    auto* entry = static_cast<RegistryEntry*>(node);
    if (entry->instance == handle) return entry;
  }
  return nullptr;
}

}  // namespace

CReelbin* rbnInstance(void* handle) noexcept {
  if (handle == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_registryLock);
  RegistryEntry* entry = FindEntry(handle);
  return entry != nullptr ? entry->instance : nullptr;
}

CReelbin* rbnInstanceOrLog(void* handle, const char* format) noexcept {
  CReelbin* instance = rbnInstance(handle);
  if (instance == nullptr) ErrOut(format, RBN_E_NULL_HANDLE);
  return instance;
}

extern "C" RBN_API int32_t DllMain(void* instance, uint32_t reason, void*) {
  constexpr uint32_t kProcessDetach = 0;
  constexpr uint32_t kProcessAttach = 1;
  if (reason == kProcessAttach) {
    DisableThreadLibraryCalls(static_cast<HINSTANCE>(instance));
    std::lock_guard<std::mutex> lock(g_registryLock);
    hxListInit(&g_registry);
  } else if (reason == kProcessDetach) {
    // Clip spaces still open are left as they are: no callbacks at exit.
    std::lock_guard<std::mutex> lock(g_registryLock);
    hxListClose(&g_registry);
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
    if (RegistryEntry* entry = FindEntry(handle)) {
      ++entry->openCount;
      return handle;
    }
  }
  auto* entry = new (std::nothrow) RegistryEntry;
  if (entry == nullptr) return nullptr;
  hxListInitNode(entry);
  entry->openCount = 1;
  try {
    entry->instance = new CReelbin;
  } catch (...) {
    delete entry;
    return nullptr;
  }
  entry->instance->SetWatchedFile(path);
  CReelbin* instance = entry->instance;
  std::lock_guard<std::mutex> lock(g_registryLock);
  hxListAddTail(&g_registry, entry);
  return instance;
}

extern "C" RBN_API uint32_t rbnClose(void* handle) {
  if (handle == nullptr) return RBN_OK;
  RegistryEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    entry = FindEntry(handle);
    if (entry != nullptr && entry->openCount > 1) {
      --entry->openCount;
      return RBN_OK;
    }
    // Unlinked first: from here on the handle is no longer open, also for
    // callbacks that call back in while the clip space is emptied.
    if (entry != nullptr) hxListRemove(&g_registry, entry);
  }
  if (entry == nullptr) {
    // Logged without the registry lock: a log sink may call in.
    ErrOut("rbnClose(0x%lX)", RBN_E_NULL_HANDLE);
    return RBN_E_NULL_HANDLE;
  }
  entry->instance->Destroy();
  delete entry->instance;
  delete entry;
  return RBN_OK;
}
