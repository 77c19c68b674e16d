// CReelbin: the frame of every instance operation, the stamps and the poll.
#include "frame/instance.h"

#include <cstring>

#include <reelbin/hxsync.h>

#include "store/log_text.h"
#include "forced_unwind.h"

CReelbin::CReelbin()
    : m_system(INVALID_HANDLE_VALUE), m_watchedTime(0), m_lastChange(0), m_lastCheck(0) {
  // Has to come before the first Guard, which enters this critical section.
  hxOSInitializeCriticalSection(&m_lock);
  hxOSZeroMemory(m_watched, sizeof m_watched);
  {
    Guard guard(*this);
    try {
      m_store.Destroy();
    } HX_PASS_FORCED_UNWIND catch (...) {
      LogMapError("exception-CReelbin::CReelbin() ");
    }
  }
  m_store.SetOwner(this, &m_callbacks);
}

// Lock and Unlock are called by hand here: a Guard would let go only at the end of the body, after
// the critical section it holds had been deleted.
CReelbin::~CReelbin() {
  Lock();
  if (m_system != INVALID_HANDLE_VALUE) {
    CloseHandle(m_system);
    m_system = INVALID_HANDLE_VALUE;
  }
  // rbnClose has already called Destroy by now, so this is a second pass that catches what a
  // failed first one left behind.
  try {
    m_store.Destroy();
  } catch (...) {
    LogMapError("exception-CReelbin::~CReelbin() ");
  }
  Unlock();
  hxOSDeleteCriticalSection(&m_lock);
}

// Takes no lock: rbnOpen calls it before the instance has a handle, so no other thread can reach
// it yet. A null path leaves the field as it is, which on a new instance is empty.
int CReelbin::SetWatchedFile(const char* path) {
  if (path == nullptr) return -1;
  // The count stops at 260, so a path without a terminator in that range is refused without being
  // read further; 259 characters still pass.
  const size_t length = strnlen(path, kPathSize);
  if (length >= kPathSize) {
    // The field holds 259 characters; a longer path would be a different file.
    LogMapWarning("watched file path too long ");
    hxOSZeroMemory(m_watched, sizeof m_watched);
    return -1;
  }
  hxOSCopyMemory(m_watched, path, length + 1);
  // The baseline that PollChange compares with: the file counts as changed only once its time
  // differs from this one.
  m_watchedTime = hxOSFileTimeModified(m_watched);
  return 0;
}

// Reads the watched file's time again as well, so a file change that no poll has reported yet is
// taken as known once the clip space itself changes.
void CReelbin::RefreshStamps() { SetStamps(vsyncGetCurMs()); }

int32_t CReelbin::SetStamps(uint32_t value) {
  const Guard guard(*this);
  // Values above 2147483647 become negative here (3000000000 is kept as -1294967296); StampDiff
  // undoes this by subtracting unsigned.
  m_lastChange = m_lastCheck = static_cast<int32_t>(value);
  m_watchedTime = hxOSFileTimeModified(m_watched);
  return m_lastChange;
}

namespace {
// Signed 32-bit difference of two stamps on the wrapping clock.
int32_t StampDiff(uint32_t now, int32_t stamp) noexcept {
  // Unsigned subtraction wraps without undefined behaviour: a stamp of -10, taken just before the
  // clock wrapped, and a clock of 5 give 15.
  return static_cast<int32_t>(now - static_cast<uint32_t>(stamp));
}
}  // namespace

// The return value is the last-change stamp whether or not this call looked at the file, so a host
// can compare it with the one it got before.
int32_t CReelbin::PollChange(uint32_t* changed, uint32_t* count) {
  const Guard guard(*this);
  if (changed != nullptr) *changed = 0;
  int32_t elapsed = StampDiff(vsyncGetCurMs(), m_lastCheck);
  if (elapsed >= 0) {
    elapsed = StampDiff(vsyncGetCurMs(), m_lastCheck);
  } else {
    // SetStamps can put the stamp ahead of the clock, so the distance is taken the other way
    // round. With a stamp of 50000 and a clock of 20000 it is 30000, which is over the interval:
    // the file is looked at and the stamp comes back to the clock.
    elapsed = static_cast<int32_t>(static_cast<uint32_t>(m_lastCheck) - vsyncGetCurMs());
  }
  // Exactly 10000 ms is not enough. A poll that skips the look leaves changed at 0, even if an
  // earlier one reported the file.
  if (elapsed > kPollInterval) {
    m_lastCheck = static_cast<int32_t>(vsyncGetCurMs());
    // The new time is not recorded: a changed file is reported by every poll
    // until the next stamp refresh.
    if (hxOSFileTimeModified(m_watched) != m_watchedTime) {
      m_lastChange = m_lastCheck;
      if (changed != nullptr) *changed = 1;
    }
  }
  // Takes the lock a second time, which only nests. A count that fails gives 0.
  if (count != nullptr) *count = GetNumClips();
  return m_lastChange;
}

// Runs one store operation under the lock and turns anything it throws into a log line and the
// neutral result. The operation is a lambda, so its return value must convert to Result.
template <typename Result, typename Op>
Result CReelbin::Frame(bool changes, Result neutral, const char* text, Op op) {
  // The stamps are the clip space's state like its clips: written under its
  // lock, so that two threads changing one clip space do not race on them.
  Guard guard(*this);
  // Done before the operation and whatever its outcome: a refused or failed change moves the
  // stamps too.
  if (changes) RefreshStamps();
  Result result = neutral;
  try {
    result = op();
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogMapError(text);
    result = neutral;
  }
  return result;
}

CReelbin::Added CReelbin::AddClip(CMasterClip* clip, StoreFlag flag) {
  return Frame<Added>(true, Added::kFailed, "exception-AddClip() ",
                      [&] { return m_store.AddClip(clip, flag) == 0 ? Added::kTaken : Added::kRefused; });
}

// True says only that nothing was thrown, not that a clip of that name was there to remove.
bool CReelbin::DelClip(CMasterClip* clip, StoreFlag flag) {
  return Frame<bool>(true, false, "exception-DelClip() ", [&] {
    m_store.DelClip(clip, flag);
    return true;
  });
}

// Passes false for changes because the store calls refresh itself, and only when a clip goes; a
// key that finds nothing leaves the stamps alone.
CReelbin::Removed CReelbin::DelNamed(const char* key, CMasterClip* clip, StoreFlag flag, bool unnamedOnly) {
  // Only the find's copy can throw: the removal after it cannot fail.
  return Frame<Removed>(false, Removed::kFailed, "exception-FindClips() ", [&] {
    uint32_t ignored = 0;
    // Captures nothing; the instance reaches it through the context argument that follows it in
    // the call.
    const auto refresh = [](void* instance) { static_cast<CReelbin*>(instance)->RefreshStamps(); };
    return m_store.DelNamed(key, clip, flag, unnamedOnly, refresh, this, &ignored) ? Removed::kRemoved
                                                                                 : Removed::kNotFound;
  });
}

// Does without Frame because the text to log is known only once the failure has happened. True
// also covers a key that found no clip and a clip with another mark.
bool CReelbin::UnmarkNamed(const char* key, uint32_t marked, uint32_t unmark) {
  // The stamps are refreshed only for a clip that is marked anew; a failure
  // is the find's until the clip found has been copied, the mark's after.
  Guard guard(*this);
  // Declared outside the try so that the handler can still read how far the store got.
  bool copied = false;
  try {
    const auto refresh = [](void* instance) { static_cast<CReelbin*>(instance)->RefreshStamps(); };
    m_store.UnmarkNamed(key, marked, unmark, refresh, this, &copied);
    return true;
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogMapError(copied ? "exception-Remark() " : "exception-FindClips() ");
    return false;
  }
}

bool CReelbin::Remark(const CMasterClip& clip, uint32_t mark) {
  return Frame<bool>(true, false, "exception-Remark() ", [&] {
    m_store.Remark(clip, mark);
    return true;
  });
}

// Logs under AddClip's name, as ChangeNamed does for a failure after the copy.
CReelbin::Added CReelbin::ChangeClip(const char* name, CMasterClip* changed, StoreFlag flag) {
  return Frame<Added>(true, Added::kFailed, "exception-AddClip() ", [&] {
    return m_store.ChangeClip(name, changed, flag) == 0 ? Added::kTaken : Added::kRefused;
  });
}

CReelbin::Added CReelbin::ChangeNamed(const char* key, CMasterClip* work, StoreFlag flag, CMasterLookup::Edit edit,
                                      void* context, bool* found) {
  // A failure is the find's until the clip found has been copied, the
  // change's after.
  Guard guard(*this);
  // Both flags start false, so a failure before the store sets them is logged as the find's and
  // reads as no clip found.
  bool copied = false;
  *found = false;
  try {
    const auto refresh = [](void* instance) { static_cast<CReelbin*>(instance)->RefreshStamps(); };
    return m_store.ChangeNamed(key, work, flag, edit, context, refresh, this, found, &copied) == 0 ? Added::kTaken
                                                                                                  : Added::kRefused;
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogMapError(copied ? "exception-AddClip() " : "exception-FindClips() ");
    return Added::kFailed;
  }
}

// An answer of 0 means an empty store or a logged failure; callers cannot tell the two apart.
uint32_t CReelbin::GetNumClips() {
  return Frame<uint32_t>(false, 0, "exception-GetNumClips() ",
                         [&] { return static_cast<uint32_t>(m_store.Count()); });
}

namespace {
// Not found alone would look like a search that ran and missed; the last field sets the failure
// apart.
constexpr FindResult kFindFailed{0, false, true};
}  // namespace

FindResult CReelbin::FindClips(const char* name, CMasterClip* clip, uint32_t flags) {
  return Frame<FindResult>(false, kFindFailed, "exception-FindClips() ",
                           [&] { return m_store.Find(name, clip, flags); });
}

FindResult CReelbin::FindNextClip(const char* name, CMasterClip* clip, uint32_t flags) {
  return Frame<FindResult>(false, kFindFailed, "exception-FindNextClip() ",
                           [&] { return m_store.FindNext(name, clip, flags); });
}

CReelbin::Step CReelbin::StepAfter(const CMasterClip* after, CMasterClip* clip) {
  return Frame<Step>(false, Step::kFailed, "exception-FindNextClip() ",
                     [&] { return m_store.StepAfter(after, clip) ? Step::kClip : Step::kEnd; });
}

// Frame's own hold ends on return, so a caller that passes lend must already hold the lock and
// keep it while it uses the file name, as rbnWriteEdl does when its first try answers kFailed.
CReelbin::Step CReelbin::GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector, bool lend) {
  return Frame<Step>(false, Step::kFailed, "exception-GetClip() ",
                     [&] { return m_store.GetClip(clip, restart, selector, lend) != 0 ? Step::kClip : Step::kEnd; });
}

FindResult CReelbin::Translate(uint32_t value, CMasterClip* clip) {
  return Frame<FindResult>(false, kFindFailed, "exception-Translate() ",
                           [&] { return m_store.TranslateAt(value, clip); });
}

// The 0 is there only because Frame has to return a value. A failure is logged and not reported to
// the caller.
void CReelbin::Destroy() {
  Frame<int>(true, 0, "exception-Destroy() ", [&] {
    m_store.Destroy();
    return 0;
  });
}

uint32_t CReelbin::SetClipSpacing(int32_t value) {
  return Frame<uint32_t>(true, 0, "exception-SetClipSpacing() ",
                         [&] { return m_store.SetClipSpacing(value); });
}
