// Reelbin: the clip lists of a video server.
//
// A clip space is an ordered store of clips keyed by their clip names (at most
// eight significant characters), laid end to end on a virtual timeline with a
// gap, the clip spacing, between one clip and the next. A host opens clip
// spaces by handle, works on them through the functions below, and learns of
// additions and removals through its add and delete callbacks.
//
// Every function returns at once on a handle that is not open (never opened,
// or closed) as it does on a null handle. A handle is opaque, not an address,
// and is never read through; while the library stays loaded it is never
// handed out again once closed, so a closed handle stays closed whatever is
// opened after it. Clip objects stay the host's: the
// library copies them in and copies stored clips out; no pointer into a clip
// space ever leaves it. Clip objects are those of hxclipctl.h, in C or C++; a
// host with clip classes of its own of the same layout (a Microsoft-compiled
// house header, say) defines RBN_OWN_CLIP_CLASSES before including this
// header, and its own CMasterClip and HXCLIP are then the ones meant below.
//
// The library also exports DllMain, its entry point, which the loader calls
// at attach and detach (elsewhere than Windows, the library's constructor and
// destructor do). Hosts never call it, so it is not declared here: a host
// that is itself a DLL defines its own DllMain with the Windows SDK's
// signature beside this header.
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

#include <reelbin/hxutil.h>

// CMasterClip and HXCLIP: ours, or with RBN_OWN_CLIP_CLASSES the host's.
#include <reelbin/hxclipctl.h>

#if defined(_WIN32)
#  if defined(REELBIN_BUILD)
#    define RBN_API __declspec(dllexport)
#  else
#    define RBN_API __declspec(dllimport)
#  endif
#else
#  define RBN_API __attribute__((visibility("default")))
#endif

// C++ by static_assert, also where __cplusplus reads 199711L (Microsoft's
// compiler without /Zc:__cplusplus).
#ifdef __cplusplus
#  define RBN_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#  define RBN_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

// ---- The table: every constant and the command packet's layout ---------------
// Every constant of this interface and the byte layout of MODECMD stand in
// the one table below, between the lines "RBN TABLE BEGIN" and "RBN TABLE
// END", one a line and all in one form, so that a binding generator reads
// them as a person does:
//
//   #define NAME VALUE /* KIND: meaning */
//
// NAME   the C name.
// VALUE  an integer literal, decimal or 0x hex: with the suffix u an
//        unsigned 32-bit value, without it a signed 32-bit one (negative
//        ones in parentheses).
// KIND   one word saying what the value is:
//          status     a status code, named by rbnStatusName and hxStatusName
//          find       a flag bit of rbnFindClip and rbnTranslate
//          select     a value of (flags & RBN_SELECT_MASK)
//          name       the clip key
//          timeline   a frame count of the timeline
//          spacing    a clip spacing of rbnSetClipSpacing (signed)
//          packet     a property of the whole MODECMD packet
//          field T    MODECMD_AT_<field> is the byte offset of the MODECMD
//                     field <field>, of C type T: uint32_t, int32_t, or an
//                     array uint8_t[N] or char[N]. The fields follow one
//                     another without gaps; the last, szFile, runs from its
//                     offset to dwSize.
//          class      a command class (dwClass)
//          flag       a flag bit (dwFlags)
//          code       a sub-command code (dwCode) of MC_GET and MC_SET
// Nothing else stands between the two lines.
//
// RBN TABLE BEGIN
#define RBN_OK                    0x00000000u /* status: success */
#define RBN_NO_MORE_CLIPS         0x08090000u /* status: rbnGetClip: store empty or cursor past the last clip */
#define RBN_NOT_FOUND             0x80000001u /* status: no such clip: a store value passed on */
#define RBN_E_EDL_LINE            0xA8092005u /* status: EDL-line request without handle or record */
#define RBN_E_NULL_HANDLE         0xE8090004u /* status: null handle, or one that is not open */
#define RBN_E_MISSING_ARG         0xE8090005u /* status: missing argument */
#define RBN_E_BAD_PACKET          0xE8097004u /* status: command packet refused: tag or size */
#define RBN_E_BAD_COMMAND         0xE8097013u /* status: add or delete command without its flags or name */
#define RBN_E_NOT_ADDED           0xE809E01Au /* status: clip not added: no name, refused, or failed */
#define RBN_E_DELETE_NOT_FOUND    0xE809E01Cu /* status: clip to delete not found */
#define RBN_FAILED                0xFFFFFFFFu /* status: other refusals */
#define RBN_FIND_FIRST_IF_MISSING 0x01u       /* find: answer the first clip when nothing is found */
#define RBN_SELECT_MASK           0x70u       /* find: the bits that choose the value returned */
#define RBN_SELECT_SOURCE_OUT     0x00u       /* select: the source out point */
#define RBN_SELECT_SOURCE_IN      0x10u       /* select: the source in point */
#define RBN_SELECT_OUT_PLUS_ONE   0x20u       /* select: the source out point + 1 */
#define RBN_SELECT_LENGTH         0x30u       /* select: source out - source in, wrapping */
#define RBN_SELECT_SOURCE_IN_TOO  0x40u       /* select: the source in point, as 0x10 */
#define RBN_SELECT_TIMELINE_IN    0x50u       /* select: the timeline in point (also 0x60, 0x70) */
#define RBN_NAME_LENGTH           8u          /* name: significant characters of a clip name */
#define RBN_MAX_TIMELINE_IN       10692000u   /* timeline: the largest in point the clamps leave */
#define RBN_MAX_TIMELINE_END      10692001u   /* timeline: the bound of a clamped in point plus duration */
#define RBN_SPACING_DEFAULT       300         /* spacing: of a new clip space */
#define RBN_SPACING_OFF           10692000    /* spacing: switches the timeline layout off */
#define RBN_SPACING_READ          (-1)        /* spacing: reads the clip spacing */
#define MODECMD_TAG               0xFA250200u /* packet: the value of dwTag */
#define MODECMD_MIN_SIZE          85u         /* packet: the smallest dwSize accepted */
#define MODECMD_SNAPSHOT          4188u       /* packet: bytes the library copies at acceptance, at most dwSize */
#define MODECMD_AT_bHost0         0u          /* field uint8_t[24]: the host's */
#define MODECMD_AT_dwTag          24u         /* field uint32_t: MODECMD_TAG */
#define MODECMD_AT_dwSize         28u         /* field uint32_t: size of the whole packet, szFile included */
#define MODECMD_AT_bHost32        32u         /* field uint8_t[4]: the host's */
#define MODECMD_AT_dwClass        36u         /* field uint32_t: command class, MC_* */
#define MODECMD_AT_dwFlags        40u         /* field uint32_t: MCF_* bits */
#define MODECMD_AT_dwSrcIn        44u         /* field uint32_t: find query: the clip's source in point */
#define MODECMD_AT_dwUser1        48u         /* field uint32_t: set points with MCF_EXTRA: first extra value */
#define MODECMD_AT_dwUser2        52u         /* field uint32_t: set points with MCF_EXTRA: second extra value */
#define MODECMD_AT_bHost56        56u         /* field uint8_t[4]: the host's */
#define MODECMD_AT_dwCode         60u         /* field uint32_t: sub-command code, MC_CODE_*; add: position */
#define MODECMD_AT_lResult        64u         /* field int32_t: result; input of add, trim and stamp */
#define MODECMD_AT_dwIn           68u         /* field uint32_t: source in point; changed flag of the poll */
#define MODECMD_AT_dwOut          72u         /* field uint32_t: source out point; duration in answers; clip count of the poll */
#define MODECMD_AT_szClip         76u         /* field char[9]: clip name, up to 8 characters and a zero */
#define MODECMD_AT_szFile         85u         /* field char[1]: file name, or a new clip name, to dwSize */
#define MC_ADD                    7u          /* class: add a clip built from the packet */
#define MC_DELETE                 8u          /* class: delete one named clip, or all unprotected clips */
#define MC_DELETE2                9u          /* class: the same as MC_DELETE */
#define MC_GET                    14u         /* class: queries, chosen by dwCode */
#define MC_SET                    15u         /* class: edits, chosen by dwCode */
#define MC_ACK                    16u         /* class: sets lResult to 1 and returns 1 */
#define MCF_EXTRA                 0x00020u    /* flag: set points: copy dwUser1 and dwUser2 */
#define MCF_POS                   0x00040u    /* flag: add: a timeline position is given */
#define MCF_IN                    0x00100u    /* flag: dwIn carries a source in point */
#define MCF_OUT                   0x00400u    /* flag: dwOut carries a source out point */
#define MCF_ALL                   0x01000u    /* flag: delete: all clips but the protected ones */
#define MCF_NAME                  0x02000u    /* flag: a name is given */
#define MCF_POS_CODE              0x10000u    /* flag: add: the position is in dwCode */
#define MCF_ANSWER                0x02540u    /* flag: set by every query answer */
#define MC_CODE_AFTER             90u         /* code: MC_GET: the clip after szClip */
#define MC_CODE_FIRST             91u         /* code: MC_GET: the first clip of cursor 1 */
#define MC_CODE_NEXT              92u         /* code: MC_GET: the next clip of cursor 1 */
#define MC_CODE_POINTS            95u         /* code: MC_GET: a clip's points; MC_SET: set them */
#define MC_CODE_NAME              96u         /* code: MC_SET: copy a clip under a new name */
#define MC_CODE_TRIM              50020u      /* code: MC_SET: trim the store to lResult clips */
#define MC_CODE_STAMP             0x10004u    /* code: MC_GET: the change poll; MC_SET: set the stamp from lResult */
#define MC_CODE_STAMP_IN          0x10008u    /* code: MC_SET: set the stamp from dwIn */
#define MC_CODE_CLEAR             0x10009u    /* code: MC_GET: lResult 0 */
// RBN TABLE END

// The timeline: clips lie end to end in name order, RBN_SPACING_DEFAULT
// frames apart in a new clip space; in point plus duration is an exclusive
// end and the arithmetic wraps at 2^32. An added clip is clamped to what the
// timeline holds: its in point to at most RBN_MAX_TIMELINE_IN (10692000
// frames, 99 hours at 30 frames per second), and in point plus duration to
// at most RBN_MAX_TIMELINE_END unless its source length is exactly
// RBN_MAX_TIMELINE_IN. The spacing RBN_SPACING_OFF leaves every in point
// where it is until another spacing is set.

// One command of rbnSetMode: inputs and results travel in the same host-owned
// packet of dwSize bytes (at least MODECMD_MIN_SIZE); szFile runs from offset
// 85 to dwSize. The library never reads or writes outside those dwSize
// bytes. Names in a packet are eight characters padded with blanks: the
// library pads the names it writes, and a query finds a clip by its padded
// name, so a clip added as "ALPHA" by rbnAddClip (stored unpadded) is not
// found by a packet naming "ALPHA" (padded, "ALPHA   "); one added by MC_ADD
// is.
typedef struct MODECMD {
  uint8_t bHost0[24];
  uint32_t dwTag;
  uint32_t dwSize;
  uint8_t bHost32[4];
  uint32_t dwClass;
  uint32_t dwFlags;
  uint32_t dwSrcIn;
  uint32_t dwUser1;
  uint32_t dwUser2;
  uint8_t bHost56[4];
  uint32_t dwCode;
  int32_t lResult;
  uint32_t dwIn;
  uint32_t dwOut;
  char szClip[9];
  char szFile[1];
} MODECMD;

RBN_STATIC_ASSERT(offsetof(MODECMD, dwTag) == MODECMD_AT_dwTag, "dwTag at 24");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwSize) == MODECMD_AT_dwSize, "dwSize at 28");
RBN_STATIC_ASSERT(offsetof(MODECMD, bHost32) == MODECMD_AT_bHost32, "bHost32 at 32");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwClass) == MODECMD_AT_dwClass, "dwClass at 36");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwFlags) == MODECMD_AT_dwFlags, "dwFlags at 40");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwSrcIn) == MODECMD_AT_dwSrcIn, "dwSrcIn at 44");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwUser1) == MODECMD_AT_dwUser1, "dwUser1 at 48");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwUser2) == MODECMD_AT_dwUser2, "dwUser2 at 52");
RBN_STATIC_ASSERT(offsetof(MODECMD, bHost56) == MODECMD_AT_bHost56, "bHost56 at 56");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwCode) == MODECMD_AT_dwCode, "dwCode at 60");
RBN_STATIC_ASSERT(offsetof(MODECMD, lResult) == MODECMD_AT_lResult, "lResult at 64");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwIn) == MODECMD_AT_dwIn, "dwIn at 68");
RBN_STATIC_ASSERT(offsetof(MODECMD, dwOut) == MODECMD_AT_dwOut, "dwOut at 72");
RBN_STATIC_ASSERT(offsetof(MODECMD, szClip) == MODECMD_AT_szClip, "szClip at 76");
RBN_STATIC_ASSERT(offsetof(MODECMD, szFile) == MODECMD_AT_szFile, "szFile at 85");
RBN_STATIC_ASSERT(MODECMD_AT_szFile - MODECMD_AT_szClip == RBN_NAME_LENGTH + 1, "szClip holds a key and a zero");
// The table spells its values out for the readers of the table; the key's
// length is the clip classes' own.
RBN_STATIC_ASSERT(RBN_NAME_LENGTH == HXCLIP_NAME_LENGTH, "a key is as long as the clip classes' names");

// The name of a status code ("RBN_E_NULL_HANDLE"), or null for a value that
// is not one (rbnFindClip and rbnTranslate also return clip values): for C
// and C++ hosts, over hxStatusName of the utility layer, which FFI hosts call.
static inline const char* rbnStatusName(uint32_t status) { return hxStatusName(status); }

// Whether rbnWriteEdl leaves a clip of this name out of its EDL: a name that
// begins with "::" or "~~", or a special clip (IsSpecialClip). 0 for null.
static inline int rbnEdlLeavesOut(const char* name) {
  if (name == NULL) return 0;
  if ((name[0] == ':' && name[1] == ':') || (name[0] == '~' && name[1] == '~')) return 1;
  return IsSpecialClip(name) != 0;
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

// Opens a clip space. An open handle is shared (counted up) and returned; a
// null or unknown handle makes a new, empty clip space that watches the file
// at path (null: none). Returns the handle, or null when out of memory.
RBN_API void* rbnOpen(void* handle, void* unused, const char* path);

// Counts a handle down; the last close removes every clip (delete callback for
// each, in name order) and destroys the clip space. It waits 1 ms after each
// clip's delete callback: it paces the removals to at most one a millisecond
// for hosts that pass each one on, so closing a clip space of n clips takes
// at least n ms (with its lock held).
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

// Sets the clip spacing (RBN_SPACING_DEFAULT, 300 frames, in a new clip
// space) and lays the timeline out again; RBN_SPACING_READ reads it,
// RBN_SPACING_OFF switches the layout off.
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

// Adds a clip made from an EDL line record, with the record's creation time;
// the add callback is asked. RBN_OK (also when the add callback refuses it);
// RBN_E_MISSING_ARG for a null handle or record; RBN_FAILED when the clip
// cannot be made (out of memory; logged, nothing added).
RBN_API uint32_t _rbnAddEdlLine(void* handle, HXCLIP* record, void* user);
// Answers a request for an EDL line with an empty record. RBN_OK;
// RBN_E_EDL_LINE without handle or record.
RBN_API uint32_t _rbnGetEdlLine(void* handle, HXCLIP* record);

#ifdef __cplusplus
}
#endif
