// House utility layer: the log sink, memory helpers, file times, the
// intrusive list and the re-entrant critical section. Depends on nothing but
// the C++ run time and the operating system.
//
// File times are counts of 100 ns since 1601-01-01 UTC, the Windows FILETIME
// scale, on every platform, so that a creation time stored in a clip record
// means the same wherever it was taken.
#include <reelbin/hxutil.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "forced_unwind.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <pthread.h>
#  include <sys/stat.h>
#endif

namespace {

// ---- Critical section --------------------------------------------------------------

// The system's own re-entrant lock lives in the caller's lock area: a
// CRITICAL_SECTION on Windows, a recursive pthread mutex elsewhere. Both
// report errors by value, so nothing is thrown through the C interface.
#if defined(_WIN32)
using SystemLock = CRITICAL_SECTION;
#else
using SystemLock = pthread_mutex_t;
#endif
static_assert(sizeof(SystemLock) <= sizeof(HXCRITICAL_SECTION), "the system lock must fit the lock area");
static_assert(alignof(SystemLock) <= alignof(HXCRITICAL_SECTION), "the lock area is aligned for the system lock");

SystemLock* Section(HXCRITICAL_SECTION* cs) {
  return static_cast<SystemLock*>(static_cast<void*>(cs->opaque.bytes));
}

// The system lock alone, for the log lock, which is not counted as held.
void Enter(HXCRITICAL_SECTION* cs) {
#if defined(_WIN32)
  EnterCriticalSection(Section(cs));
#else
  pthread_mutex_lock(Section(cs));
#endif
}
void Leave(HXCRITICAL_SECTION* cs) {
#if defined(_WIN32)
  LeaveCriticalSection(Section(cs));
#else
  pthread_mutex_unlock(Section(cs));
#endif
}

// ---- Logging -----------------------------------------------------------------

// The sink and its user value are one pair, swapped and used under one lock.
// The lock is held while a line is delivered, so that once hxSetLogSink
// returns the old sink is no longer running on any thread; it is re-entrant
// so that a sink may itself log or change the sink.
//
// A thread never waits for the log lock while it holds a critical section
// of this layer (a clip space's lock): its lines wait instead, in order,
// and are delivered as soon as it holds none. So a sink that waits for a
// clip space's lock never waits on a thread that waits for the sink.
class LogLock {
public:
  LogLock() { Enter(Area()); }
  ~LogLock() { Leave(Area()); }
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

private:
  // Made on first use and never deleted: logging may still happen while the
  // process runs its exit handlers.
  static HXCRITICAL_SECTION* Area() {
    static HXCRITICAL_SECTION* const section = [] {
      static HXCRITICAL_SECTION area;
      hxOSInitializeCriticalSection(&area);
      return &area;
    }();
    return section;
  }
};

HXLOGSINK g_sink = nullptr;
void* g_sinkUser = nullptr;

void DefaultSink(const char* text) {
  // One write per line, so that lines from several threads do not interleave.
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void DeliverNow(uint32_t level, const char* text) {
  const LogLock guard;
  if (g_sink != nullptr) {
    g_sink(g_sinkUser, level, text);
  } else {
    DefaultSink(text);
  }
}

// Critical sections this thread holds (the log lock is not one of them),
// and the lines logged meanwhile.
struct Waiting {
  uint32_t level;
  std::string text;
};
// Every lock and unlock of a clip space touches these, so on ELF systems
// they sit in the static TLS block: one load at a fixed offset from the
// thread pointer, where the general model calls the loader each time. The
// sixteen bytes fit the surplus that the loader keeps for libraries opened
// later (a Python host's ctypes), so the library still loads that way.
#if defined(__ELF__)
#  define HX_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#  define HX_FAST_TLS
#endif
HX_FAST_TLS thread_local size_t t_held = 0;
HX_FAST_TLS thread_local std::vector<Waiting>* t_waiting = nullptr;

void Deliver(uint32_t level, const char* text) {
  if (t_held == 0) {
    DeliverNow(level, text);
    return;
  }
  if (t_waiting == nullptr) t_waiting = new std::vector<Waiting>();
  t_waiting->push_back(Waiting{level, text});
}

// The thread holds no critical section any more: the lines that waited go
// out, and any that they log in turn.
void DeliverWaiting() {
  while (t_held == 0 && t_waiting != nullptr) {
    std::vector<Waiting>* lines = std::exchange(t_waiting, nullptr);
    for (const Waiting& line : *lines) {
      try {
        DeliverNow(line.level, line.text.c_str());
      } HX_PASS_FORCED_UNWIND catch (...) {
        // A sink that throws loses its line, as in ErrOut.
      }
    }
    delete lines;
  }
}

// The formats are the library's own literals; the callers pass exactly the
// one argument their conversion takes.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
template <typename Arg>
std::string FormatLine(const char* format, Arg arg) {
  // Measured first, then written whole: a line of any length arrives intact.
  const int needed = std::snprintf(nullptr, 0, format, arg);
  if (needed <= 0) return std::string();
  std::string line(static_cast<size_t>(needed) + 1, '\0');
  const int written = std::snprintf(line.data(), line.size(), format, arg);
  line.resize(written > 0 && written <= needed ? static_cast<size_t>(written) : 0);
  return line;
}
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif

// ---- File times ----------------------------------------------------------------

#if !defined(_WIN32)
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000;
constexpr int64_t kTicksPerSecond = 10000000;

// Seconds and nanoseconds since 1970 on the 1601 scale; saturates instead of
// overflowing for times no file system really holds.
int64_t TicksFromUnix(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (seconds > (kMax - kUnixEpochTicks) / kTicksPerSecond - 1) return kMax;
  if (seconds < (kMin + kUnixEpochTicks) / kTicksPerSecond + 1) return kMin;
  return kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100;
}

bool StatPath(const char* path, struct stat* info) {
  return path != nullptr && path[0] != '\0' && ::stat(path, info) == 0;
}
#endif

#if defined(_WIN32)
bool FileTimes(const char* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return path != nullptr && path[0] != '\0' && GetFileAttributesExA(path, GetFileExInfoStandard, data) != 0;
}

int64_t Ticks(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks);
}
#endif

// ---- Lists -----------------------------------------------------------------------

HXLISTNODE* Header(void* node) { return static_cast<HXLISTNODE*>(node); }

void Detach(HXLISTNODE* node) {
  node->next = nullptr;
  node->prev = nullptr;
  node->list = nullptr;
}

}  // namespace

extern "C" {

// ---- Logging -------------------------------------------------------------------------

HXUTIL_API void hxSetLogSink(HXLOGSINK sink, void* user) {
  const LogLock guard;
  g_sink = sink;
  g_sinkUser = sink != nullptr ? user : nullptr;
}

HXUTIL_API void ErrOut(const char* format, uint32_t code) {
  if (format == nullptr) return;
  try {
    Deliver(HX_LEVEL_ERROR, FormatLine(format, static_cast<unsigned long>(code)).c_str());
  } HX_PASS_FORCED_UNWIND catch (...) {
    // Out of memory for the line: it is dropped, the caller goes on.
  }
}

HXUTIL_API void ErrFmtOut(uint32_t level, uint32_t, uint32_t, const char* format, const char* text) {
  if (format == nullptr) return;
  try {
    Deliver(level, FormatLine(format, text != nullptr ? text : "(null)").c_str());
  } HX_PASS_FORCED_UNWIND catch (...) {
    // As in ErrOut.
  }
}

// ---- Memory ----------------------------------------------------------------------------

HXUTIL_API void hxOSZeroMemory(void* dst, size_t n) {
  if (dst == nullptr || n == 0) return;
  std::memset(dst, 0, n);
}

HXUTIL_API void hxOSCopyMemory(void* dst, const void* src, size_t n) {
  if (dst == nullptr || src == nullptr || n == 0) return;
  std::memmove(dst, src, n);
}

HXUTIL_API char* strStripEnd(char* text, size_t n) {
  if (text == nullptr) return text;
  // Counted no further than both the n characters and the string itself.
  // The callers strip name fields of eight: a few bytes are read in a loop
  // for less than a call of strnlen costs, which then takes any rest.
  constexpr size_t kShort = 16;
  size_t length = 0;
  while (length < n && length < kShort && text[length] != '\0') ++length;
  if (length == kShort && length < n) length += strnlen(text + kShort, n - kShort);
  while (length > 0 && text[length - 1] == ' ') {
    text[--length] = '\0';
  }
  return text;
}

// ---- File times ------------------------------------------------------------------------

HXUTIL_API int64_t hxOSFileTimeModified(const char* path) {
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!FileTimes(path, &data)) return 0;
  return Ticks(data.ftLastWriteTime);
#else
  struct stat info;
  if (!StatPath(path, &info)) return 0;
  return TicksFromUnix(static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec));
#endif
}

HXUTIL_API int64_t hxOSFileTimeCreated(const char* path) {
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!FileTimes(path, &data)) return -1;
  return Ticks(data.ftCreationTime);
#else
  if (path == nullptr || path[0] == '\0') return -1;
#  if defined(__linux__) && defined(STATX_BTIME)
  struct statx info;
  if (::statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
    // Not every file system keeps a birth time; the modification time is the
    // nearest thing it has.
    const struct statx_timestamp& when = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    return TicksFromUnix(static_cast<int64_t>(when.tv_sec), static_cast<int64_t>(when.tv_nsec));
  }
  // A kernel or sandbox without statx still answers stat below.
#  endif
  struct stat stat_info;
  if (!StatPath(path, &stat_info)) return -1;
  return TicksFromUnix(static_cast<int64_t>(stat_info.st_mtim.tv_sec),
                       static_cast<int64_t>(stat_info.st_mtim.tv_nsec));
#endif
}

// ---- Lists ------------------------------------------------------------------------------

HXUTIL_API void hxListInit(HXLIST* list) {
  if (list == nullptr) return;
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
}

HXUTIL_API void hxListClose(HXLIST* list) {
  if (list == nullptr) return;
  // The nodes stay the caller's; they are only unlinked, so that none of them
  // still claims a list that no longer knows it.
  HXLISTNODE* node = list->head;
  while (node != nullptr) {
    HXLISTNODE* next = node->next;
    Detach(node);
    node = next;
  }
  hxListInit(list);
}

HXUTIL_API void hxListInitNode(void* node) {
  if (node == nullptr) return;
  Detach(Header(node));
}

HXUTIL_API void hxListAddTail(HXLIST* list, void* node) {
  if (list == nullptr || node == nullptr) return;
  HXLISTNODE* link = Header(node);
  // A node already linked stays where it is: linking it twice would tie the
  // list into a loop.
  if (link->list != nullptr) return;
  link->next = nullptr;
  link->prev = list->tail;
  link->list = list;
  if (list->tail != nullptr) {
    list->tail->next = link;
  } else {
    list->head = link;
  }
  list->tail = link;
  ++list->count;
}

HXUTIL_API void hxListRemove(HXLIST* list, void* node) {
  if (list == nullptr || node == nullptr) return;
  HXLISTNODE* link = Header(node);
  if (link->list != list) return;
  // A header that claims this list but whose neighbours disagree is not one of
  // ours (stale or overwritten): leave everything as it is.
  if ((link->prev != nullptr ? link->prev->next : list->head) != link) return;
  if ((link->next != nullptr ? link->next->prev : list->tail) != link) return;
  if (link->prev != nullptr) {
    link->prev->next = link->next;
  } else {
    list->head = link->next;
  }
  if (link->next != nullptr) {
    link->next->prev = link->prev;
  } else {
    list->tail = link->prev;
  }
  if (list->count > 0) --list->count;
  Detach(link);
}

HXUTIL_API void* hxListHead(HXLIST* list) { return list != nullptr ? list->head : nullptr; }

HXUTIL_API void* hxListNext(void* node) { return node != nullptr ? Header(node)->next : nullptr; }

// ---- Critical section ------------------------------------------------------------------------

HXUTIL_API void hxOSInitializeCriticalSection(HXCRITICAL_SECTION* cs) {
  if (cs == nullptr) return;
#if defined(_WIN32)
  InitializeCriticalSection(Section(cs));
#else
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(Section(cs), &attributes);
  pthread_mutexattr_destroy(&attributes);
#endif
}

HXUTIL_API void hxOSEnterCriticalSection(HXCRITICAL_SECTION* cs) {
  if (cs == nullptr) return;
#if defined(_WIN32)
  EnterCriticalSection(Section(cs));
#else
  pthread_mutex_lock(Section(cs));
#endif
  ++t_held;
}

HXUTIL_API void hxOSLeaveCriticalSection(HXCRITICAL_SECTION* cs) {
  if (cs == nullptr) return;
#if defined(_WIN32)
  LeaveCriticalSection(Section(cs));
#else
  pthread_mutex_unlock(Section(cs));
#endif
  if (t_held > 0 && --t_held == 0 && t_waiting != nullptr) DeliverWaiting();
}

HXUTIL_API void hxOSDeleteCriticalSection(HXCRITICAL_SECTION* cs) {
  if (cs == nullptr) return;
#if defined(_WIN32)
  DeleteCriticalSection(Section(cs));
#else
  pthread_mutex_destroy(Section(cs));
#endif
}

}  // extern "C"
