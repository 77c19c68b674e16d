// Clip objects shared by the host, the library and the clip-control layer.
//
// A clip object is a CMasterClip (1968 bytes) or, for one EDL line, a plain
// CClip (416 bytes). Both have one byte layout on every compiler, the layout a
// Microsoft compiler gives `class CClip : public virtual CTCRange, public
// virtual HXCLIP`, so that a host built with any toolchain, in C or C++, and
// with its own classes if it likes, shares the objects:
//
//   offset 0    pointer to a table of signed 32-bit offsets:
//               entry 1 = offset of the CTCRange part, entry 2 = of HXCLIP
//   offset 8    CClip data (HXCLIPHEAD below): 8-byte value, mark flag at 20
//   offset 48   CMasterClip: 1552 spare bytes, where the names are kept
//   table[1]    CTCRange part: its operations table, timeline in and duration
//   table[2]    HXCLIP part: the clip record (names, source points, times)
//
//                 table   CTCRange  HXCLIP  size
//   CMasterClip   {0, 1600, 1776}   1600    1776    1968
//   CClip         {0,   48,  224}     48     224     416
//
// Nothing assumes where the parts are: every access reads the table at
// offset 0 (hxClipRange, hxClipRecord), so an object that a host built with
// real virtual inheritance is read and written correctly too.
//
// Names: the record's two name pointers point at storage the object manages.
// The layer keeps a name inside the object's spare bytes when it fits and on
// its own heap otherwise, frees only what it allocated for that very object,
// and never frees a pointer it did not set. A copy points its names at its
// own storage. Every allocation and free of name storage happens inside the
// layer, so no module frees memory another module allocated.
//
// A host's own clip classes (RBN_OWN_CLIP_CLASSES) share the objects on
// these terms:
// - Construct: bytes 8 to 47 zero (in particular 32 to 39, where the layer
//   notes which names are on its heap), both name pointers null or pointing
//   at the host's own strings, the creation time -1.
// - Copy through hxClipCopy, never member by member: a plain copy keeps name
//   pointers into the original's storage, which are read after the original
//   is gone or renamed.
// - Destroy through hxClipDestroy before the memory goes: a name the layer
//   put on its heap (every name of an object without spare bytes, and long
//   ones) is freed only there. Strings the host set itself stay the host's
//   to free; the layer never frees them, also when it replaces them.
// - The layer's bytes: every copy into the object (hxClipCopy, rbnGetClip,
//   rbnFindClip, rbnDelClip, the callbacks' copies) writes bytes 8 to 47 of
//   the head, the name area where names go (bytes 48 up to the first part,
//   when there are at least 128 of them: 48 to 111 the clip name, then the
//   file name), bytes 8 to 175 of the CTCRange part and the whole record
//   part. The table pointer at 0 and the CTCRange part's first 8 bytes (its
//   operations table) are never written; a host keeps its own data only
//   outside these ranges.
//
// The C functions below are the whole interface; the C++ classes at the end
// are inline wrappers over them, so a C++ host of any compiler links no
// mangled name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(HXCLIPCTL_BUILD)
#    define HXCLIPCTL_API __declspec(dllexport)
#  else
#    define HXCLIPCTL_API __declspec(dllimport)
#  endif
#else
#  define HXCLIPCTL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define HXCLIP_CAST(type, value) reinterpret_cast<type>(value)
#  define HXCLIP_CONVERT(type, value) static_cast<type>(value)
#  define HXCLIP_STATIC_ASSERT(cond, what) static_assert(cond, what)
#  define HXCLIP_NOEXCEPT noexcept
#else
#  define HXCLIP_CAST(type, value) ((type)(value))
#  define HXCLIP_CONVERT(type, value) ((type)(value))
#  define HXCLIP_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#  define HXCLIP_NOEXCEPT
#endif

// Sizes in bytes of the two clip classes and of the head they share.
#define HXCLIP_SIZE 416u
#define HXMASTERCLIP_SIZE 1968u
#define HXCLIP_HEAD_SIZE 48u
// Significant characters of a clip name: the clip classes compare and cut
// names to this many.
#define HXCLIP_NAME_LENGTH 8u

#if defined(RBN_OWN_CLIP_CLASSES)
// The host brings its own CMasterClip and HXCLIP of this layout, under those
// tags (class or struct CMasterClip, struct HXCLIP); this header then
// declares no type of its own and gives only the C functions below, over the
// host's types.
#  ifdef __cplusplus
class CMasterClip;
struct HXCLIP;
#  else
typedef struct CMasterClip CMasterClip;
typedef struct HXCLIP HXCLIP;
#  endif
#else

#ifdef __cplusplus
extern "C" {
#endif

// The clip record: 188 bytes at 4-byte alignment, so the name pointers sit at
// offsets 36 and 44. It is the HXCLIP part of a clip object and also travels
// on its own as one EDL line.
#pragma pack(push, 4)
typedef struct HXCLIP {
  uint32_t dwSrcIn;          // 0: first frame of the clip in its file
  uint32_t dwSrcOut;         // 4: out frame (exclusive); length is out - in, wrapping
  uint32_t dwRangeIn;        // 8: start of the enclosing range
  uint32_t dwRangeOut;       // 12: end of the enclosing range
  int32_t lOneFrame;         // 16: -1 makes the clip a one-frame EDL line
  uint32_t dwReserved20;     // 20
  uint32_t dwUser1;          // 24: host's first extra value
  uint32_t dwUser2;          // 28: host's second extra value
  uint32_t dwReserved32;     // 32
  char* pszClip;             // 36: clip name, the store's key
  char* pszFile;             // 44: path of the clip's media file
  uint8_t bReserved52[16];   // 52
  int64_t llCreated;         // 68: creation time, -1 when unset
  uint32_t dwLineFlags;      // 76: EDL line flags
  uint32_t dwReserved80;     // 80
  uint32_t dwRecIn;          // 84: EDL record in point
  uint32_t dwRecOut;         // 88: EDL record out point
  uint8_t bReserved92[96];   // 92 to 187
} HXCLIP;
#pragma pack(pop)

// The one slot of a CTCRange part's operations table: the destructor, called
// as a Microsoft host calls a virtual destructor (the part, and 1 when the
// memory is to be freed as well). Ours releases the clip's names; the
// object's own memory is its owner's to free.
typedef struct CTCRangeOps {
  void* (*pfnDestroy)(void* range, uint32_t flags);
} CTCRangeOps;

// A place on a timeline: in point plus duration is the exclusive end.
typedef struct CTCRange {
  const CTCRangeOps* pOps;   // part offset 0: operations table
  uint32_t dwIn;             // part offset 8: timeline in point
  uint32_t dwDur;            // part offset 12: timeline duration
  uint8_t bReserved[160];    // part offsets 16 to 175
} CTCRange;

// The first 48 bytes of every clip object.
typedef struct HXCLIPHEAD {
  const int32_t* pvbTable;   // 0: {0, CTCRange part, HXCLIP part}
  uint64_t qwValue;          // 8: opaque to the library
  uint32_t dwReserved16;     // 16
  uint32_t dwMark;           // 20: 1 marked, 0 not marked
  void* pUser;               // 24: the host's pointer of the record constructor
  uint32_t dwNameTag;        // 32: HXCLIP_NAME_TAG while the layer keeps a name on its heap
  uint32_t dwNameHeap;       // 36: which names are on the layer's heap (bit 0 clip, bit 1 file)
  uint8_t bReserved40[8];    // 40
} HXCLIPHEAD;

#define HXCLIP_NAME_TAG 0x4D4E5848u  /* "HXNM" */

#ifdef __cplusplus
}  // extern "C"
#endif

#ifndef __cplusplus
// The clip objects as C sees them: the head, then bytes reached only through
// the table.
typedef struct CClip {
  HXCLIPHEAD head;
  uint8_t bParts[368];
} CClip;
typedef struct CMasterClip {
  HXCLIPHEAD head;
  uint8_t bParts[1920];
} CMasterClip;
#endif

// The places the tables give, spelled out; for the offsets below and for code
// that lays an object out itself.
typedef struct HXCLIPLAYOUT {
  HXCLIPHEAD head;
  CTCRange range;
  HXCLIP record;
  uint32_t dwPad;
} HXCLIPLAYOUT;
typedef struct HXMASTERCLIPLAYOUT {
  HXCLIPHEAD head;
  uint8_t bSpare[1552];
  CTCRange range;
  HXCLIP record;
  uint32_t dwPad;
} HXMASTERCLIPLAYOUT;

HXCLIP_STATIC_ASSERT(sizeof(HXCLIP) == 188, "HXCLIP is 188 bytes");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwSrcOut) == 4, "dwSrcOut at 4");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwRangeIn) == 8, "dwRangeIn at 8");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwRangeOut) == 12, "dwRangeOut at 12");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, lOneFrame) == 16, "lOneFrame at 16");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwUser1) == 24, "dwUser1 at 24");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwUser2) == 28, "dwUser2 at 28");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, pszClip) == 36, "pszClip at 36");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, pszFile) == 44, "pszFile at 44");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, llCreated) == 68, "llCreated at 68");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwLineFlags) == 76, "dwLineFlags at 76");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwRecIn) == 84, "dwRecIn at 84");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIP, dwRecOut) == 88, "dwRecOut at 88");
HXCLIP_STATIC_ASSERT(sizeof(CTCRange) == 176, "CTCRange is 176 bytes");
HXCLIP_STATIC_ASSERT(offsetof(CTCRange, dwIn) == 8, "timeline in point at part offset 8");
HXCLIP_STATIC_ASSERT(offsetof(CTCRange, dwDur) == 12, "timeline duration at part offset 12");
HXCLIP_STATIC_ASSERT(sizeof(HXCLIPHEAD) == HXCLIP_HEAD_SIZE, "the head is 48 bytes");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIPHEAD, qwValue) == 8, "8-byte value at 8");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIPHEAD, dwMark) == 20, "mark flag at 20");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIPHEAD, pUser) == 24, "host pointer at 24");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIPLAYOUT, range) == 48, "CClip: CTCRange part at 48");
HXCLIP_STATIC_ASSERT(offsetof(HXCLIPLAYOUT, record) == 224, "CClip: HXCLIP part at 224");
HXCLIP_STATIC_ASSERT(sizeof(HXCLIPLAYOUT) == HXCLIP_SIZE, "CClip is 416 bytes");
HXCLIP_STATIC_ASSERT(offsetof(HXMASTERCLIPLAYOUT, range) == 1600, "CMasterClip: CTCRange part at 1600");
HXCLIP_STATIC_ASSERT(offsetof(HXMASTERCLIPLAYOUT, record) == 1776, "CMasterClip: HXCLIP part at 1776");
HXCLIP_STATIC_ASSERT(sizeof(HXMASTERCLIPLAYOUT) == HXMASTERCLIP_SIZE, "CMasterClip is 1968 bytes");
#ifndef __cplusplus
HXCLIP_STATIC_ASSERT(sizeof(CClip) == HXCLIP_SIZE, "CClip is 416 bytes");
HXCLIP_STATIC_ASSERT(sizeof(CMasterClip) == HXMASTERCLIP_SIZE, "CMasterClip is 1968 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- The two parts of any clip object ------------------------------------
// Every field of the timeline place and of the record is reached through
// these: the table at offset 0 says where the part is.
// A null clip has no parts: both answer null.
static inline uintptr_t hxClipPart(const void* clip, int entry) HXCLIP_NOEXCEPT {
  if (!clip) return 0;
  const int32_t offset = HXCLIP_CAST(const HXCLIPHEAD*, clip)->pvbTable[entry];
  return HXCLIP_CAST(uintptr_t, clip) + HXCLIP_CONVERT(uintptr_t, HXCLIP_CONVERT(intptr_t, offset));
}
static inline CTCRange* hxClipRange(const void* clip) HXCLIP_NOEXCEPT {
  return HXCLIP_CAST(CTCRange*, hxClipPart(clip, 1));
}
static inline HXCLIP* hxClipRecord(const void* clip) HXCLIP_NOEXCEPT {
  return HXCLIP_CAST(HXCLIP*, hxClipPart(clip, 2));
}

#ifdef __cplusplus
}  // extern "C"
#endif
#endif  // RBN_OWN_CLIP_CLASSES

#ifdef __cplusplus
extern "C" {
#endif

// ---- The C interface -----------------------------------------------------------
// Names: hx, then the class a function is for (Clip: any clip object,
// MasterClip: a CMasterClip only), then what it does; the name helpers and
// the members of the C++ classes keep their house names (padClip, termClip,
// strcmpClip, IsSpecialClip; SetClipName, SetName for the file name,
// GetClip, GetString, ResetIn).
//
// One rule for every function: a null pointer never crashes. A call that
// changes or fills anything returns int: 0 when done, -1 when refused (a
// null clip object, record or destination; a copy from a null clip) or out
// of memory, and a refused call changes nothing. A null text where a name is
// set means "no name". A getter answers for a null clip what it has no
// other way to say: null for a pointer, 0 for a value. Lengths are size_t.
//
// `clip` is the object's memory (HXCLIP_SIZE or HXMASTERCLIP_SIZE bytes, at
// 8-byte alignment); `from` any clip object, also a host's own.

// ---- Sizes and names for hosts without C headers
// An FFI host (ctypes, C#, Rust) allocates clip objects by these and reads
// names through the getters instead of the record's unaligned pointers.
// Sizes and alignments in bytes: HXMASTERCLIP_SIZE and HXCLIP_SIZE, both 8.
HXCLIPCTL_API uint32_t hxMasterClipSize(void);
HXCLIPCTL_API uint32_t hxMasterClipAlign(void);
HXCLIPCTL_API uint32_t hxClipSize(void);
HXCLIPCTL_API uint32_t hxClipAlign(void);
// The stored clip name or file name of any clip object: "" when it is unset,
// null for a null clip. The text is the clip's, valid while the clip lives
// and its name is not set again.
HXCLIPCTL_API const char* hxClipGetClipName(const void* clip);
HXCLIPCTL_API const char* hxClipGetFileName(const void* clip);

// ---- Construction and destruction
// An empty plain clip (no names, creation time -1).
HXCLIPCTL_API int hxClipInit(void* clip);
// A plain clip built from a record: the whole record is copied (names
// included; a null record gives an empty clip), the timeline place is `in`
// and `dur`, and `user` is kept as the host's pointer. Out of memory leaves
// an empty clip.
HXCLIPCTL_API int hxClipInitRecord(void* clip, const HXCLIP* record, uint32_t in, uint32_t dur, void* user);
// An empty CMasterClip.
HXCLIPCTL_API int hxMasterClipInit(void* clip);
// A lookup key: the clip name is `name`, everything else empty. Out of
// memory leaves an empty clip.
HXCLIPCTL_API int hxMasterClipInitKey(void* clip, const char* name);
// A CMasterClip that is a whole copy of `from` (null: an empty clip). Out of
// memory leaves an empty clip.
HXCLIPCTL_API int hxMasterClipInitFrom(void* clip, const void* from);
// Releases the names the layer keeps for the object; its memory stays.
HXCLIPCTL_API int hxClipDestroy(void* clip);

// ---- Changing a clip
// A whole copy: CClip data (mark flag, 8-byte value, host pointer), timeline
// place and record, with the names in the target's own storage. The target
// keeps its class and tables. Copying a clip onto itself keeps it.
HXCLIPCTL_API int hxClipCopy(void* clip, const void* from);
// SetClipName, SetName: the text becomes the clip name, or the file name
// (null clears it).
HXCLIPCTL_API int hxClipSetClipName(void* clip, const char* name);
HXCLIPCTL_API int hxClipSetName(void* clip, const char* name);
HXCLIPCTL_API int hxClipSetCreationTime(void* clip, int64_t created);
// ResetIn: timeline in point = in; the duration is kept.
HXCLIPCTL_API int hxClipResetIn(void* clip, uint32_t in);

// ---- Reading and writing fields
// For hosts that cannot use the inline accessors above. A getter's null
// output is skipped.
HXCLIPCTL_API int hxClipGetPoints(const void* clip, uint32_t* in, uint32_t* out);
HXCLIPCTL_API int hxClipSetPoints(void* clip, uint32_t in, uint32_t out);
HXCLIPCTL_API int hxClipGetPlace(const void* clip, uint32_t* in, uint32_t* dur);
HXCLIPCTL_API int hxClipSetPlace(void* clip, uint32_t in, uint32_t dur);
// The mark flag; 0 for a null clip.
HXCLIPCTL_API uint32_t hxClipGetMark(const void* clip);
HXCLIPCTL_API int hxClipSetMark(void* clip, uint32_t mark);
// GetClip: fills a record from the clip's record part, name pointers
// included: the record is valid only while the clip lives unchanged.
HXCLIPCTL_API int hxClipGetClip(const void* clip, HXCLIP* record);
// Writes every field of the record into the clip's record part except the
// two name pointers, which only the name setters change.
HXCLIPCTL_API int hxClipSetRecord(void* clip, const HXCLIP* record);
// GetString: copies the zero-terminated src into dst, writing at most n
// bytes: the terminating zero only if it fits. A null src copies the empty
// name; with n 0 nothing is written and a null dst is fine.
HXCLIPCTL_API int hxClipGetString(char* dst, const char* src, size_t n);

// ---- The name helpers
// A clip name has at most eight significant characters (RBN_NAME_LENGTH).
// padClip: in place, the name becomes n characters, padded with blanks or
// cut, and terminated (reads at most n bytes, writes n + 1 bytes).
HXCLIPCTL_API int padClip(char* name, size_t n);
// termClip: in place, the text is cut to at most n characters (reads at most
// n + 1 bytes, may write the byte at index n).
HXCLIPCTL_API int termClip(char* text, size_t n);
// strcmpClip: 0 when the two names are equal as clip names, that is over
// their first eight characters with a missing character counting as a blank
// (null is the empty name). Otherwise negative or positive as the first
// differing byte, unsigned, orders them.
HXCLIPCTL_API int strcmpClip(const unsigned char* a, const char* b);
// IsSpecialClip: nonzero for the reserved generator clip names, those that
// begin, letter case ignored, with "::Black", "::Bars", "::Test" or
// "::VTR_TC"; 0 for null.
HXCLIPCTL_API int IsSpecialClip(const char* name);

#ifdef __cplusplus
}  // extern "C"
#endif

#if defined(__cplusplus) && !defined(RBN_OWN_CLIP_CLASSES)
#if defined(__has_include)
#  if __has_include(<new>) && (defined(__cpp_exceptions) || defined(_CPPUNWIND))
#    include <new>
#    define HXCLIP_THROWS 1
#  endif
#endif

// ---- The C++ classes: inline wrappers over the C functions -----------------
// They carry no compiler-made table and no virtual function; a clip's parts
// are reached with Range() and Record(), never by converting the object.
// Where a name cannot be allocated, a constructor or copy throws
// std::bad_alloc when exceptions are on; otherwise the target stays as it was
// (a constructor: empty).
class CClip : public HXCLIPHEAD {
public:
  CClip() noexcept { hxClipInit(this); }
  CClip(const HXCLIP* record, uint32_t in, uint32_t dur, void* user) {
    Check(hxClipInitRecord(this, record, in, dur, user));
  }
  CClip(const CClip& other) {
    hxClipInit(this);
    Check(hxClipCopy(this, &other));
  }
  CClip& operator=(const CClip& other) {
    Check(hxClipCopy(this, &other));
    return *this;
  }
  ~CClip() { hxClipDestroy(this); }

  HXCLIP& Record() noexcept { return *hxClipRecord(this); }
  const HXCLIP& Record() const noexcept { return *hxClipRecord(this); }
  CTCRange& Range() noexcept { return *hxClipRange(this); }
  const CTCRange& Range() const noexcept { return *hxClipRange(this); }

  // The text becomes the clip name or the file name (null clears it); 0 on
  // success.
  int SetClipName(const char* name) noexcept { return hxClipSetClipName(this, name); }
  int SetName(const char* name) noexcept { return hxClipSetName(this, name); }
  int SetCreationTime(int64_t created) noexcept { return hxClipSetCreationTime(this, created); }
  int GetString(char* dst, const char* src, size_t n) const noexcept { return hxClipGetString(dst, src, n); }
  int GetClip(HXCLIP* record) const noexcept { return hxClipGetClip(this, record); }
  // The clip's length in its file: source out minus source in, wrapping.
  uint32_t ClipDur() const noexcept { return Record().dwSrcOut - Record().dwSrcIn; }

protected:
  // For CMasterClip, which sets the whole object up itself.
  struct Uninitialised {};
  explicit CClip(Uninitialised) noexcept {}
  static void Check(int result) {
#ifdef HXCLIP_THROWS
    if (result != 0) throw std::bad_alloc();
#else
    (void)result;
#endif
  }

public:
  // The parts of a plain clip, or spare bytes of a CMasterClip: reached only
  // through the table.
  uint8_t bParts[HXCLIP_SIZE - HXCLIP_HEAD_SIZE];
};

class CMasterClip : public CClip {
public:
  CMasterClip() noexcept : CClip(Uninitialised{}) { hxMasterClipInit(this); }
  // A lookup key: the clip name is `name`, everything else empty.
  explicit CMasterClip(const char* name) : CClip(Uninitialised{}) { Check(hxMasterClipInitKey(this, name)); }
  // A whole copy of any clip object; a null clip gives an empty clip.
  explicit CMasterClip(const CClip* clip) : CClip(Uninitialised{}) { Check(hxMasterClipInitFrom(this, clip)); }
  CMasterClip(const CMasterClip& other) : CClip(Uninitialised{}) { Check(hxMasterClipInitFrom(this, &other)); }
  CMasterClip& operator=(const CMasterClip& other) {
    Check(hxClipCopy(this, &other));
    return *this;
  }
  ~CMasterClip() = default;

  // A whole copy of another clip, mark flag and 8-byte value included.
  int SetClip(const CMasterClip& other) noexcept { return hxClipCopy(this, &other); }
  // Timeline in point = in; the duration is kept.
  void ResetIn(uint32_t in) noexcept { hxClipResetIn(this, in); }

  // Spare bytes and the parts: reached only through the table.
  uint8_t bMore[HXMASTERCLIP_SIZE - HXCLIP_SIZE];
};

static_assert(sizeof(CClip) == HXCLIP_SIZE, "CClip is 416 bytes");
static_assert(sizeof(CMasterClip) == HXMASTERCLIP_SIZE, "CMasterClip is 1968 bytes");
static_assert(alignof(CMasterClip) == 8, "clip objects are 8-byte aligned");

inline int padClip(unsigned char* name, size_t n) noexcept { return padClip(reinterpret_cast<char*>(name), n); }
inline int IsSpecialClip(const unsigned char* name) noexcept {
  return IsSpecialClip(reinterpret_cast<const char*>(name));
}
#endif  // __cplusplus && !RBN_OWN_CLIP_CLASSES
