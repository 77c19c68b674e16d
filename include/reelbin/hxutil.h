// House utility layer: logging, memory helpers, file times, lists and the
// re-entrant critical section. Plain C interface, shared by the host and the
// library so that both log through one sink.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(HXUTIL_BUILD)
#    define HXUTIL_API __declspec(dllexport)
#  else
#    define HXUTIL_API __declspec(dllimport)
#  endif
#else
#  define HXUTIL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Logging -------------------------------------------------------------
// Levels of ErrFmtOut; ErrOut lines are errors.
#define HX_LEVEL_ERROR 0xC0000000u
#define HX_LEVEL_WARNING 0x80000000u

// A sink receives each line with its level and the exact text the format
// gives. A null sink restores the default, which writes to standard error.
// Sinks are called one at a time, on the thread that logged, under the log
// lock; a sink may log (its lines come after) and change the sink, and may
// call into reelbin.h's clip spaces: a line logged while the thread holds a
// critical section of this layer (a clip space's lock) waits, in order,
// until the thread holds none, so no sink runs while its caller holds such
// a lock and nothing waits for the log lock while holding one. Once
// hxSetLogSink returns, the old sink runs on no thread. The sink is not to
// wait for another thread that is logging.
typedef void (*HXLOGSINK)(void* user, uint32_t level, const char* text);
HXUTIL_API void hxSetLogSink(HXLOGSINK sink, void* user);

// One error line from a format with one "%lX" and a status code.
HXUTIL_API void ErrOut(const char* format, uint32_t code);
// One line at a level from a format with one "%s" and a text.
HXUTIL_API void ErrFmtOut(uint32_t level, uint32_t reserved1, uint32_t reserved2,
                          const char* format, const char* text);

// ---- Memory ----------------------------------------------------------------
HXUTIL_API void hxOSZeroMemory(void* dst, size_t n);
HXUTIL_API void hxOSCopyMemory(void* dst, const void* src, size_t n);
// In place: trailing blanks removed from the first n characters of text.
// Never writes past the string's terminator. Returns text.
HXUTIL_API char* strStripEnd(char* text, size_t n);

// ---- File times -----------------------------------------------------------
// 100 ns ticks since 1601-01-01 UTC on every platform.
// Modification time; 0 for a missing file.
HXUTIL_API int64_t hxOSFileTimeModified(const char* path);
// Creation (birth) time where the file system keeps one, else the
// modification time; -1 for a missing file.
HXUTIL_API int64_t hxOSFileTimeCreated(const char* path);

// ---- Lists -----------------------------------------------------------------
// A node header of 24 bytes sits at the start of the caller's node; the list
// functions hand back the node's own address.
typedef struct HXLISTNODE {
  struct HXLISTNODE* next;
  struct HXLISTNODE* prev;
  struct HXLIST* list;
} HXLISTNODE;

typedef struct HXLIST {
  HXLISTNODE* head;
  HXLISTNODE* tail;
  size_t count;
} HXLIST;

HXUTIL_API void hxListInit(HXLIST* list);
// Forgets the nodes still linked; it frees nothing, the nodes are the caller's.
HXUTIL_API void hxListClose(HXLIST* list);
HXUTIL_API void hxListInitNode(void* node);
HXUTIL_API void hxListAddTail(HXLIST* list, void* node);
// Unlinks a node of this list; a node that is not in it is left alone.
HXUTIL_API void hxListRemove(HXLIST* list, void* node);
HXUTIL_API void* hxListHead(HXLIST* list);
HXUTIL_API void* hxListNext(void* node);

// ---- Critical section --------------------------------------------------------
// A re-entrant lock in a 40-byte area: the thread that holds it may take it
// again and releases it as often as it took it. While a thread holds any of
// these, the lines it logs wait for it to hold none (Logging above).
typedef struct HXCRITICAL_SECTION {
  union {
    unsigned char bytes[40];
    void* align;
  } opaque;
} HXCRITICAL_SECTION;

HXUTIL_API void hxOSInitializeCriticalSection(HXCRITICAL_SECTION* cs);
HXUTIL_API void hxOSEnterCriticalSection(HXCRITICAL_SECTION* cs);
HXUTIL_API void hxOSLeaveCriticalSection(HXCRITICAL_SECTION* cs);
HXUTIL_API void hxOSDeleteCriticalSection(HXCRITICAL_SECTION* cs);

// ---- Status names -------------------------------------------------------------
// The name of a status code of reelbin.h ("RBN_E_NOT_ADDED"), or null for a
// value that is not one. Exported here, so that hosts without C headers (FFI
// hosts) can name statuses while libreelbin exports only its rbn functions.
HXUTIL_API const char* hxStatusName(uint32_t status);

#ifdef __cplusplus
}
#endif
