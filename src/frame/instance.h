// One clip space: its store, the host's callbacks, the instance lock, the
// change stamps and the watched file.
//
// Every piece of work on the store goes through an instance operation, which
// puts one frame around one store operation: refresh the stamps (for the
// operations that change the store), take the lock, call the store inside a
// catch-all that logs and keeps a neutral result, release the lock. The lock
// is re-entrant: exported functions commonly hold it around these calls.
//
// The lock is the utility layer's critical section, taken once however
// deeply one thread nests: the instance counts its owner's nesting itself,
// so that the exported function's hold and the instance operation's inside
// it cost one trip through the system lock. The critical section is still
// what the thread holds, so that its log lines wait until it lets go.
//
// Stamps are 32-bit milliseconds on vsyncGetCurMs; the change poll compares
// them with signed 32-bit differences and looks at the watched file at most
// once every 10000 ms.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxutil.h>

#include "hxwin.h"
#include "store/master_lookup.h"

namespace instance_detail {
// Who holds an instance lock. On ELF systems a thread is the address of a
// byte of its own in the static TLS block, learnt without a call; elsewhere
// its thread id.
#if defined(__ELF__)
__attribute__((tls_model("initial-exec"))) inline thread_local char t_thread;
using ThreadId = const void*;
inline ThreadId ThisThread() noexcept { return &t_thread; }
#else
using ThreadId = std::thread::id;
inline ThreadId ThisThread() noexcept { return std::this_thread::get_id(); }
#endif
}  // namespace instance_detail

class CReelbin {
public:
  static constexpr int32_t kPollInterval = 10000;
  static constexpr size_t kPathSize = 260;

  CReelbin();
  ~CReelbin();
  CReelbin(const CReelbin&) = delete;
  CReelbin& operator=(const CReelbin&) = delete;

  // The watched file: 0, or -1 (and no watched file) for a null path or one
  // of kPathSize characters or more.
  int SetWatchedFile(const char* path);
  // Both stamps become the current time; the watched file's time is read anew.
  void RefreshStamps();
  // Both stamps become value; returns the last-change stamp.
  int32_t SetStamps(uint32_t value);
  // Looks at the watched file when more than 10000 ms have passed since the
  // last look; either out-parameter may be null. Returns the last-change stamp.
  int32_t PollChange(uint32_t* changed, uint32_t* count);

  // Instance operations. Each reports a failure (anything thrown inside the
  // store, logged) apart from every answer of the store: the store is then
  // as it was before the operation.
  enum class Added { kTaken, kRefused, kFailed };
  Added AddClip(CMasterClip* clip, StoreFlag flag);
  // Removes the clip that bears clip's name; false when it failed.
  bool DelClip(CMasterClip* clip, StoreFlag flag);
  // Finds the clip a key names and removes it in one step of the store
  // (CMasterLookup::DelNamed): clip gets it, as a find and a DelClip of it
  // would leave clip; the stamps are refreshed only when a clip goes.
  enum class Removed { kRemoved, kNotFound, kFailed };
  Removed DelNamed(const char* key, CMasterClip* clip, StoreFlag flag, bool unnamedOnly);
  // Finds the clip a key names and, when it bears the mark marked, marks it
  // unmark (CMasterLookup::UnmarkNamed); false when it failed.
  bool UnmarkNamed(const char* key, uint32_t marked, uint32_t unmark);
  // Marks the stored clip of clip's name (CMasterLookup::Remark); false when
  // it failed.
  bool Remark(const CMasterClip& clip, uint32_t mark);
  // Finds the clip a key names into work and, when edit makes a change of
  // it, swaps the stored clip for work as ChangeClip does, in one lookup
  // (CMasterLookup::ChangeNamed); found says whether the key found a clip.
  // The stamps are refreshed only when a change is made.
  Added ChangeNamed(const char* key, CMasterClip* work, StoreFlag flag, CMasterLookup::Edit edit, void* context,
                    bool* found);
  // Swaps the stored clip of that name for changed, or keeps it when the add
  // is refused or fails (CMasterLookup::ChangeClip).
  Added ChangeClip(const char* name, CMasterClip* changed, StoreFlag flag);
  uint32_t GetNumClips();
  // The finds answer whether a clip was found apart from the host's value;
  // after a failure they answer {0, not found, failed}.
  FindResult FindClips(const char* name, CMasterClip* clip, uint32_t flags);
  FindResult FindNextClip(const char* name, CMasterClip* clip, uint32_t flags);
  // What a step of a walk did: copied a clip, found none left, or failed
  // (the cursor then stays where it was).
  enum class Step { kClip, kEnd, kFailed };
  // One step of a walk in name order (CMasterLookup::StepAfter).
  Step StepAfter(const CMasterClip* after, CMasterClip* clip);
  // With lend, a file name that cannot be copied is lent (valid while the
  // lock is held): the step cannot fail.
  Step GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector, bool lend = false);
  FindResult Translate(uint32_t value, CMasterClip* clip);
  void Destroy();
  uint32_t SetClipSpacing(int32_t value);

  // Under the lock, so that a host may change a callback while another
  // thread works on the clip space: a call under way finishes with the pair
  // it began with.
  void SetAddCallback(intptr_t user, RBNCALLBACK fn) noexcept {
    Guard guard(*this);
    m_callbacks.add = {fn, user};
  }
  void SetDelCallback(intptr_t user, RBNCALLBACK fn) noexcept {
    Guard guard(*this);
    m_callbacks.del = {fn, user};
  }

  // The handle that the callbacks get: the registry's, which is not this
  // instance's address (the instance's own address until it is set).
  void SetHandle(void* handle) noexcept { m_store.SetOwner(handle, &m_callbacks); }

  void Lock() noexcept {
    const instance_detail::ThreadId self = instance_detail::ThisThread();
    // Only this thread ever stores its own id here, and clears it before it
    // lets go: any other value means another thread holds it, or none does.
    if (m_owner.load(std::memory_order_relaxed) == self) {
      ++m_depth;
      return;
    }
    hxOSEnterCriticalSection(&m_lock);
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
  }
  // Not noexcept: the lines logged under the lock go out here, and a sink
  // may end its thread.
  void Unlock() {
    if (--m_depth != 0) return;
    m_owner.store(instance_detail::ThreadId(), std::memory_order_relaxed);
    hxOSLeaveCriticalSection(&m_lock);
  }

  // Holds the instance lock for a scope; Release lets it go early, once.
  class Guard {
  public:
    explicit Guard(CReelbin& instance) noexcept : m_instance(&instance) { m_instance->Lock(); }
    ~Guard() noexcept(false) { Release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void Release() {
      if (m_instance != nullptr) {
        m_instance->Unlock();
        m_instance = nullptr;
      }
    }

  private:
    CReelbin* m_instance;
  };

  int32_t LastChange() const noexcept { return m_lastChange; }
  int32_t LastCheck() const noexcept { return m_lastCheck; }
  const char* WatchedFile() const noexcept { return m_watched; }

private:
  template <typename Result, typename Op>
  Result Frame(bool changes, Result neutral, const char* text, Op op);

  ClipCallbacks m_callbacks;
  CMasterLookup m_store;
  HXCRITICAL_SECTION m_lock;
  std::atomic<instance_detail::ThreadId> m_owner{};  // the thread that holds m_lock
  uint32_t m_depth = 0;                    // its holds, with m_lock held
  char m_watched[kPathSize];
  HANDLE m_system;
  int64_t m_watchedTime;
  int32_t m_lastChange;
  int32_t m_lastCheck;
};
