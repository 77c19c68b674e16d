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
// space ever leaves it. Callbacks run on the calling thread with the clip
// space's lock held and must not change the clip space that called them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#  include <reelbin/hxclipctl.h>
#else
typedef struct CMasterClip CMasterClip;
typedef struct HXCLIP HXCLIP;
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

#ifdef __cplusplus
extern "C" {
#endif

// The host's callbacks: the user value it registered, the handle and a clip.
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
// it. Special clips are never deleted (RBN_OK).
// RBN_OK; RBN_E_DELETE_NOT_FOUND; RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG.
RBN_API uint32_t rbnDelClip(void* handle, CMasterClip* clip);

// Finds a clip by name (trailing blanks of name are stripped in place) and
// copies it into clip; returns the value flags & 0x70 selects, RBN_NOT_FOUND
// (clip reset to an empty one), or with flags bit 0 the first clip instead
// (1, or 0 in an empty store). RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG.
RBN_API uint32_t rbnFindClip(void* handle, uint32_t flags, char* name, CMasterClip* clip);

// Steps through the clips in name order: restart 1 answers the first clip,
// restart 0 the next; selector 0 and nonzero are two independent cursors.
// RBN_OK; RBN_NO_MORE_CLIPS (the cursor then restarts); RBN_E_NULL_HANDLE;
// RBN_E_MISSING_ARG.
RBN_API uint32_t rbnGetClip(void* handle, CMasterClip* clip, uint32_t restart, uint32_t selector);

// The source frame that the timeline shows at position value: the first clip
// in name order whose timeline range holds it answers its source in point plus
// the offset. RBN_NOT_FOUND, or with flags bit 0 the first clip's value that
// flags & 0x70 selects. RBN_E_NULL_HANDLE.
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

// Marks every clip; takes the mark off one clip marked 1; deletes every marked
// clip but the special ones. No callback is called. RBN_OK; RBN_E_NULL_HANDLE.
RBN_API uint32_t rbnMarkAllClips(void* handle);
RBN_API uint32_t rbnUnMarkClip(void* handle, const char* name);
RBN_API uint32_t rbnDeleteMarkedClips(void* handle);

// Carries out one command packet (classes MC_*, codes MC_CODE_*). Returns the
// command's result; RBN_FAILED for a null packet or handle; RBN_E_BAD_PACKET
// for a wrong tag or a size below 85; RBN_E_BAD_COMMAND for an add or delete
// without its flags or name.
RBN_API uint32_t rbnSetMode(void* handle, MODECMD* cmd);

// Writes the clip space as an EDL file; settings is an EDL settings record
// (hxedlconv.h) or null for the defaults. RBN_OK; RBN_FAILED when the file
// cannot be opened or written completely (an old file is then kept).
RBN_API uint32_t rbnWriteEdl(void* handle, const char* path, void* unused, const void* settings);

// Adds a clip made from an EDL line record. RBN_OK; RBN_E_MISSING_ARG for a
// null handle or record.
RBN_API uint32_t _rbnAddEdlLine(void* handle, HXCLIP* record, void* user);
// Answers a request for an EDL line with an empty record. RBN_OK;
// RBN_E_EDL_LINE without handle or record.
RBN_API uint32_t _rbnGetEdlLine(void* handle, HXCLIP* record);

#ifdef __cplusplus
}
#endif
