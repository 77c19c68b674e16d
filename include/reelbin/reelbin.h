// Reelbin: the clip lists of a video server.
//
// A clip space is an ordered store of clips keyed by their clip names (at most
// eight significant characters), laid end to end on a virtual timeline with a
// gap, the clip spacing, between one clip and the next. A host opens clip
// spaces by handle, works on them through the functions below, and learns of
// additions and removals through its add and delete callbacks.
//
// Every function returns at once on a handle that is not open (never opened,
// or closed) as it does on a null handle. Clip objects stay the host's: the
// library copies them in and copies stored clips out; no pointer into a clip
// space ever leaves it. Clip objects are those of hxclipctl.h, in C or C++; a
// host with clip classes of its own of the same layout (a Microsoft-compiled
// house header, say) defines RBN_OWN_CLIP_CLASSES before including this
// header, and its own CMasterClip and HXCLIP are then the ones meant below.
//
// Threads: any thread may call any function. Calls on one clip space are
// serialised by its lock, which is re-entrant: a thread that holds it (in a
// callback) may call into the same clip space again. Different clip spaces
// have different locks and do not wait for each other.
//
// Out of memory: an operation that cannot get memory reports a failure
// (RBN_FAILED, or RBN_E_NOT_ADDED from rbnAddClip) and leaves the clip space
// as it was: its clips, marks, order, cursors, and no callback for what did
// not happen. The add callback may have approved an add that then failed.
// A walk over many clips (rbnMarkAllClips, rbnDeleteMarkedClips, delete-all
// and trim) that cannot go on stops there, with the clips it passed done and
// the others as they were, reports RBN_FAILED and logs how far it got.
//
// Caveats: what a host must never do, or must know.
// - Emptying a clip space (the last rbnClose) sleeps 1 ms per clip, with the
//   clip space's lock held: other threads using it wait that long.
// - Callbacks run on the calling thread with the clip space's lock held.
//   From a callback a host may:
//   - read its own clip space (find, step, translate), but not change it (no
//     add, delete, mark, spacing, command or EDL export);
//   - call another clip space only when no thread calls back the other way:
//     a callback of X that calls Y holds X's lock while it waits for Y's, and
//     one of Y that calls X at the same time waits the other way; both stall
//     for good. The host keeps one order of its clip spaces (X before Y) and
//     calls from a callback only into clip spaces later in that order;
//   - log (hxutil.h).
//   A delete callback sees the clip gone and every other clip where it stood
//   before the removal; the timeline is laid out anew after it returns.
// - A log sink (hxutil.h) may call any function of this header, on any clip
//   space: the library never waits for the log while it holds a clip space's
//   lock (a line logged under a lock goes out once the thread lets go of it).
// - No handle may be closed while another thread is using it, and no call may
//   overlap the last rbnClose of its handle.
// - A clip object handed to a callback is the library's, valid only during the
//   call; it is never to be kept or freed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(RBN_OWN_CLIP_CLASSES)
#  ifdef __cplusplus
class CMasterClip;
struct HXCLIP;
#  else
typedef struct CMasterClip CMasterClip;
typedef struct HXCLIP HXCLIP;
#  endif
#else
#  include <reelbin/hxclipctl.h>
#endif

#if defined(_WIN32)
#  if defined(REELBIN_BUILD)
#    define RBN_API __declspec(dllexport)
#  else
#    define RBN_API __declspec(dllimport)
#  endif
#else
#  define RBN_API __attribute__((visibility("default")))
#endif

// ---- Status codes ------------------------------------------------------------
#define RBN_OK                 0x00000000u /* success */
#define RBN_NO_MORE_CLIPS      0x08090000u /* rbnGetClip: store empty or cursor past the last clip */
#define RBN_NOT_FOUND          0x80000001u /* no such clip: a store value passed on */
#define RBN_E_EDL_LINE         0xA8092005u /* EDL-line request without handle or record */
#define RBN_E_NULL_HANDLE      0xE8090004u /* null handle, or one that is not open */
#define RBN_E_MISSING_ARG      0xE8090005u /* missing argument */
#define RBN_E_BAD_PACKET       0xE8097004u /* command packet refused: tag or size */
#define RBN_E_BAD_COMMAND      0xE8097013u /* add or delete command without its flags or name */
#define RBN_E_NOT_ADDED        0xE809E01Au /* clip not added: no name, refused, or failed */
#define RBN_E_DELETE_NOT_FOUND 0xE809E01Cu /* clip to delete not found */
#define RBN_FAILED             0xFFFFFFFFu /* other refusals */

// The largest timeline in point the library produces; the clip spacing that
// switches the timeline layout off.
#define RBN_MAX_TIMELINE_IN    10692000u
#define RBN_SPACING_OFF        10692000
#define RBN_SPACING_READ       (-1)

// ---- Find and translate flags --------------------------------------------------
// Bit 0 of the flags of rbnFindClip and rbnTranslate asks for the first clip
// when nothing is found; the bits RBN_SELECT_MASK choose the value returned.
// No other bit is looked at.
#define RBN_FIND_FIRST_IF_MISSING 0x01u
#define RBN_SELECT_MASK           0x70u
#define RBN_SELECT_SOURCE_OUT     0x00u /* the source out point */
#define RBN_SELECT_SOURCE_IN      0x10u /* the source in point */
#define RBN_SELECT_OUT_PLUS_ONE   0x20u /* the source out point + 1 */
#define RBN_SELECT_LENGTH         0x30u /* source out - source in, wrapping */
#define RBN_SELECT_SOURCE_IN_TOO  0x40u /* the source in point, as 0x10 */
#define RBN_SELECT_TIMELINE_IN    0x50u /* the timeline in point (also 0x60, 0x70) */

// ---- Command packet ------------------------------------------------------------
// One command of rbnSetMode: inputs and results travel in the same host-owned
// packet of dwSize bytes (at least 85); szFile runs from offset 85 to dwSize.
// The library never reads or writes outside those dwSize bytes.
#define MODECMD_TAG        0xFA250200u
#define MODECMD_MIN_SIZE   85u
#define MODECMD_SNAPSHOT   4188u

typedef struct MODECMD {
  uint8_t bHost0[24];   /* 0: the host's */
  uint32_t dwTag;       /* 24: MODECMD_TAG */
  uint32_t dwSize;      /* 28: size of the whole packet, szFile included */
  uint8_t bHost32[4];   /* 32: the host's */
  uint32_t dwClass;     /* 36: command class, MC_* */
  uint32_t dwFlags;     /* 40: MCF_* bits */
  uint32_t dwSrcIn;     /* 44: find query: the clip's source in point */
  uint32_t dwUser1;     /* 48: set points with MCF_EXTRA: first extra value */
  uint32_t dwUser2;     /* 52: set points with MCF_EXTRA: second extra value */
  uint8_t bHost56[4];   /* 56: the host's */
  uint32_t dwCode;      /* 60: sub-command code, MC_CODE_*; add: position */
  int32_t lResult;      /* 64: result; input of add, trim and stamp */
  uint32_t dwIn;        /* 68: source in point; changed flag of the poll */
  uint32_t dwOut;       /* 72: source out point; duration in answers; clip count of the poll */
  char szClip[9];       /* 76: clip name, up to 8 characters and a zero */
  char szFile[1];       /* 85: file name, or a new clip name, to dwSize */
} MODECMD;

#ifdef __cplusplus
static_assert(offsetof(MODECMD, dwTag) == 24);
static_assert(offsetof(MODECMD, dwSize) == 28);
static_assert(offsetof(MODECMD, dwClass) == 36);
static_assert(offsetof(MODECMD, dwFlags) == 40);
static_assert(offsetof(MODECMD, dwSrcIn) == 44);
static_assert(offsetof(MODECMD, dwUser1) == 48);
static_assert(offsetof(MODECMD, dwUser2) == 52);
static_assert(offsetof(MODECMD, dwCode) == 60);
static_assert(offsetof(MODECMD, lResult) == 64);
static_assert(offsetof(MODECMD, dwIn) == 68);
static_assert(offsetof(MODECMD, dwOut) == 72);
static_assert(offsetof(MODECMD, szClip) == 76);
static_assert(offsetof(MODECMD, szFile) == 85);
#endif

/* Command classes (dwClass). */
#define MC_ADD       7u   /* add a clip built from the packet */
#define MC_DELETE    8u   /* delete one named clip, or all unprotected clips */
#define MC_DELETE2   9u   /* the same as MC_DELETE */
#define MC_GET       14u  /* queries, chosen by dwCode */
#define MC_SET       15u  /* edits, chosen by dwCode */
#define MC_ACK       16u  /* sets lResult to 1 and returns 1 */

/* Flag bits (dwFlags). */
#define MCF_EXTRA    0x00020u /* set points: copy dwUser1 and dwUser2 */
#define MCF_POS      0x00040u /* add: a timeline position is given */
#define MCF_IN       0x00100u /* dwIn carries a source in point */
#define MCF_OUT      0x00400u /* dwOut carries a source out point */
#define MCF_ALL      0x01000u /* delete: all clips but the protected ones */
#define MCF_NAME     0x02000u /* a name is given */
#define MCF_POS_CODE 0x10000u /* add: the position is in dwCode */
#define MCF_ANSWER   0x02540u /* set by every query answer */

/* Sub-command codes (dwCode) of MC_GET and MC_SET. */
#define MC_CODE_AFTER    90u
#define MC_CODE_FIRST    91u
#define MC_CODE_NEXT     92u
#define MC_CODE_POINTS   95u
#define MC_CODE_NAME     96u
#define MC_CODE_TRIM     50020u
#define MC_CODE_STAMP    0x10004u
#define MC_CODE_STAMP_IN 0x10008u
#define MC_CODE_CLEAR    0x10009u

// The name of a status code ("RBN_E_NULL_HANDLE"), or null for a value that
// is not one (rbnFindClip and rbnTranslate also return clip values).
static inline const char* rbnStatusName(uint32_t status) {
  switch (status) {
    case RBN_OK: return "RBN_OK";
    case RBN_NO_MORE_CLIPS: return "RBN_NO_MORE_CLIPS";
    case RBN_NOT_FOUND: return "RBN_NOT_FOUND";
    case RBN_E_EDL_LINE: return "RBN_E_EDL_LINE";
    case RBN_E_NULL_HANDLE: return "RBN_E_NULL_HANDLE";
    case RBN_E_MISSING_ARG: return "RBN_E_MISSING_ARG";
    case RBN_E_BAD_PACKET: return "RBN_E_BAD_PACKET";
    case RBN_E_BAD_COMMAND: return "RBN_E_BAD_COMMAND";
    case RBN_E_NOT_ADDED: return "RBN_E_NOT_ADDED";
    case RBN_E_DELETE_NOT_FOUND: return "RBN_E_DELETE_NOT_FOUND";
    case RBN_FAILED: return "RBN_FAILED";
    default: return 0;
  }
}

#ifdef __cplusplus
extern "C" {
#endif

// The host's callbacks: the user value it registered, the handle and a clip.
// What a callback may call, and the lock order: the Caveats above.
// The add callback gets the host's own clip object; a nonzero low 32 bits
// refuse the add. The delete callback gets a copy of the removed clip, valid
// only during the call; its result is not used.
typedef intptr_t (*RBNCALLBACK)(intptr_t user, void* handle, CMasterClip* clip);

// Library entry point: reason 1 attaches the library to a process, 0 detaches
// it (open clip spaces are left alone). Returns 1.
RBN_API int32_t DllMain(void* instance, uint32_t reason, void* reserved);

// Opens a clip space. An open handle is shared (counted up) and returned; a
// null or unknown handle makes a new, empty clip space that watches the file
// at path (null: none). Returns the handle, or null when out of memory.
RBN_API void* rbnOpen(void* handle, void* unused, const char* path);

// Counts a handle down; the last close removes every clip (delete callback for
// each, in name order) and destroys the clip space.
// RBN_OK (also for a null handle), RBN_E_NULL_HANDLE for a handle not open.
RBN_API uint32_t rbnClose(void* handle);

// Adds a copy of the clip. A taken name is replaced when both clips come from
// the same file (or the name is special) and renamed otherwise; names longer
// than eight characters are cut. The clip object carries back the name and
// timeline place it was stored under.
// RBN_OK; RBN_FAILED without a name pointer; RBN_E_NOT_ADDED for an empty or
// blank-led name, a refusal by the add callback or a failure; RBN_E_NULL_HANDLE;
// RBN_E_MISSING_ARG for a null clip.
RBN_API uint32_t rbnAddClip(void* handle, CMasterClip* clip);

// Deletes the stored clip that the clip's name finds; the clip object receives
// it. Special clips are never deleted (RBN_OK); a clip without a name deletes
// only a stored clip without one.
// RBN_OK; RBN_E_DELETE_NOT_FOUND; RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG;
// RBN_FAILED out of memory (nothing deleted).
RBN_API uint32_t rbnDelClip(void* handle, CMasterClip* clip);

// Finds a clip by name (trailing blanks of name are stripped in place; no more
// than its first eight characters are read, so it needs no zero after them) and
// copies it into clip; returns the value flags & RBN_SELECT_MASK selects,
// RBN_NOT_FOUND (clip reset to an empty one), or with RBN_FIND_FIRST_IF_MISSING
// the first clip instead (1, or 0 in an empty store). RBN_E_NULL_HANDLE;
// RBN_E_MISSING_ARG; RBN_FAILED out of memory (clip and cursors untouched).
RBN_API uint32_t rbnFindClip(void* handle, uint32_t flags, char* name, CMasterClip* clip);

// Steps through the clips in name order: restart 1 answers the first clip,
// restart 0 the next; selector 0 and nonzero are two independent cursors.
// RBN_OK; RBN_NO_MORE_CLIPS (the cursor then restarts); RBN_E_NULL_HANDLE;
// RBN_E_MISSING_ARG; RBN_FAILED out of memory (the cursor stays).
RBN_API uint32_t rbnGetClip(void* handle, CMasterClip* clip, uint32_t restart, uint32_t selector);

// The source frame that the timeline shows at position value: the first clip
// in name order whose timeline range holds it answers its source in point plus
// the offset. RBN_NOT_FOUND, or with RBN_FIND_FIRST_IF_MISSING the first
// clip's value that flags & RBN_SELECT_MASK selects. RBN_E_NULL_HANDLE.
RBN_API uint32_t rbnTranslate(void* handle, uint32_t flags, uint32_t value);

// Sets the clip spacing and lays the timeline out again; RBN_SPACING_READ
// reads it, RBN_SPACING_OFF switches the layout off.
// The spacing for a read, otherwise RBN_OK; RBN_FAILED for a null handle.
RBN_API uint32_t rbnSetClipSpacing(void* handle, int32_t spacing);

// Register the add or delete callback with its user value; a null function
// switches it off. RBN_OK; RBN_E_NULL_HANDLE.
RBN_API uint32_t rbnSetAddCallback(void* handle, intptr_t user, RBNCALLBACK fn);
RBN_API uint32_t rbnSetDelCallback(void* handle, intptr_t user, RBNCALLBACK fn);
// Accepted for compatibility; stores nothing. RBN_OK.
RBN_API uint32_t rbnSetChangeCallback(void* handle, intptr_t user, RBNCALLBACK fn);

// Marks every clip; takes the mark off one clip marked 1 (its name read for
// eight characters at most); deletes every marked clip but the special ones.
// No callback is called. RBN_OK; RBN_E_NULL_HANDLE; RBN_FAILED out of memory
// (a walk then stops part way, logged).
RBN_API uint32_t rbnMarkAllClips(void* handle);
RBN_API uint32_t rbnUnMarkClip(void* handle, const char* name);
RBN_API uint32_t rbnDeleteMarkedClips(void* handle);

// Carries out one command packet with the clip space's lock held throughout.
// RBN_FAILED for a null packet (logged) or handle (lResult = -1), and for a
// command that ran out of memory (logged; nothing done, or a delete-all or
// trim stopped part way);
// RBN_E_BAD_PACKET for a wrong tag or a size below 85 (logged, packet
// untouched); otherwise, by class and code (names are padded to 8 blanks;
// "answer" = szClip, lResult 1, dwIn 0, dwOut = source out - in, dwFlags
// MCF_ANSWER, szFile only in packets over 260 bytes):
//
//   class/code          reads                          writes             returns
//   MC_ADD              MCF_NAME|MCF_IN|MCF_OUT and    szClip (a blank    0; RBN_E_BAD_COMMAND
//                       MCF_POS (lResult) or           first letter is    without a flag or
//                       MCF_POS_CODE (dwCode),         made random)       name (logged)
//                       szClip, szFile, dwIn, dwOut
//   MC_DELETE(2)        MCF_ALL: every clip but        szClip (emptied)   0
//                       ::Test/::VTR_TC/::Black/::Bars
//                       MCF_NAME: szClip (also keeps   szClip (padded)    0; RBN_FAILED for a
//                       ::Film, ::Edit)                                   kept name
//   MC_GET  AFTER       szClip (blank: first clip)     answer             1; RBN_FAILED past the end
//   MC_GET  FIRST/NEXT  cursor 1                       answer             1; RBN_FAILED past the end
//                                                                         (lResult 0)
//   MC_GET  POINTS      szClip                         lResult 1, dwIn 0, 1; RBN_FAILED not found
//                                                      dwOut, dwSrcIn,    (dwIn = dwOut = ~0) or
//                                                      szFile (over 85)   empty name (lResult -1)
//   MC_GET  STAMP       -                              lResult = last-    the stamp
//                                                      change stamp, dwIn
//                                                      changed flag, dwOut
//                                                      clip count
//   MC_GET  CLEAR       -                              lResult 0          0
//   MC_SET  POINTS      MCF_NAME, szClip, MCF_IN dwIn, the clip's points, 0; 1 not found;
//                       MCF_OUT dwOut (only later),    re-added           RBN_FAILED blank name
//                       MCF_EXTRA dwUser1/2
//   MC_SET  NAME        MCF_NAME, szClip, szFile (the  dwIn, dwOut,       0; RBN_FAILED blank
//                       new name), MCF_IN/MCF_OUT      both names padded  new name
//   MC_SET  TRIM        lResult: clips to keep         lResult 0          0 (oldest deleted first)
//   MC_SET  STAMP(_IN)  lResult (dwIn): stamp value    -                  0
//   MC_ACK              -                              lResult 1          1
//   MC_GET/MC_SET other -                              -                  lResult as written
//   any other class     -                              -                  0
RBN_API uint32_t rbnSetMode(void* handle, MODECMD* cmd);

// Writes the clip space as an EDL file (hxedlconv.h): one event a clip in
// name order, at its timeline place, so record times start at 0 for the first
// clip; clips whose names begin with "::" or "~~", or are special, are left
// out. settings is an EDL settings record or null for the defaults. The walk
// uses cursor 0 and leaves it at the start. A null or closed handle writes an
// EDL without events (and logs it).
// RBN_OK; RBN_FAILED when the file cannot be opened or written completely
// (an old file is then kept and no temporary file is left).
RBN_API uint32_t rbnWriteEdl(void* handle, const char* path, void* unused, const void* settings);

// Adds a clip made from an EDL line record. RBN_OK (also when the add
// callback refuses it); RBN_E_MISSING_ARG for a null handle or record;
// RBN_FAILED out of memory (nothing added).
RBN_API uint32_t _rbnAddEdlLine(void* handle, HXCLIP* record, void* user);
// Answers a request for an EDL line with an empty record. RBN_OK;
// RBN_E_EDL_LINE without handle or record.
RBN_API uint32_t _rbnGetEdlLine(void* handle, HXCLIP* record);

#ifdef __cplusplus
}
#endif
