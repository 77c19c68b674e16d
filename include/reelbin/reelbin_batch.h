// Reelbin: counting and batches, for hosts that cross into the library at a
// cost per call (a binding through an FFI, a remote host). Extensions of
// libreelbin beside the functions of reelbin.h, exported by the same library:
// each does what a loop of reelbin.h's calls does, under one hold of the clip
// space's lock.
//
// A batch moves clips as rows (RBNCLIPROW): the clip name in the row, the
// file name in a text buffer of the host's beside the rows, every other
// field a host sees as a number. A row's clip name has at most eight bytes,
// as every stored name has.
//
// Caveats: those of reelbin.h. The add callback runs once for each row of a
// batch add, with the clip space's lock held for the whole batch.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <reelbin/reelbin.h>

#ifdef __cplusplus
extern "C" {
#endif

// The file offset of a row whose file name did not fit in the text left.
#define RBN_ROW_NO_FILE 0xFFFFFFFFu

// One clip as a batch carries it, 56 bytes.
typedef struct RBNCLIPROW {
  uint32_t dwClipLength;   // 0: bytes of szClip in use, at most 8
  char szClip[8];          // 4: the clip name, not zero-terminated when it has eight bytes
  uint32_t dwFileOffset;   // 12: where the file name begins in the text, or RBN_ROW_NO_FILE
  uint32_t dwFileLength;   // 16: bytes of the file name (the text holds a zero after them)
  uint32_t dwSrcIn;        // 20: source in point
  uint32_t dwSrcOut;       // 24: source out point (exclusive)
  uint32_t dwTimelineIn;   // 28: timeline in point
  uint32_t dwTimelineDur;  // 32: timeline duration
  uint32_t dwMark;         // 36: mark flag
  int64_t llCreated;       // 40: creation time, -1 when unset
  uint32_t dwUser1;        // 48: first extra value
  uint32_t dwUser2;        // 52: second extra value
} RBNCLIPROW;

RBN_STATIC_ASSERT(sizeof(RBNCLIPROW) == 56, "RBNCLIPROW is 56 bytes");

// The number of clips in the clip space, in constant time, into *count.
// RBN_OK; RBN_E_NULL_HANDLE for a handle that is not open; RBN_E_MISSING_ARG
// for a null count.
RBN_API uint32_t rbnGetNumClips(void* handle, uint32_t* count);

// Adds n clips in array order, each as rbnAddClip adds it: the same add
// callback calls, collisions, renames and log lines. A row's clip name is
// szClip's first dwClipLength bytes (at most 8), its file name the dwFileLength
// bytes at dwFileOffset in text, with a zero after them; dwTimelineIn is not
// read. Each row carries back the name and timeline place its clip was stored
// under, and statuses[i] is what rbnAddClip answers for row i (RBN_OK, or
// RBN_E_NOT_ADDED for an empty or blank-led name, a refusal or a failure).
// RBN_OK when every row was added, RBN_E_NOT_ADDED when some were not; RBN_OK
// for n 0; RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG for null rows, statuses or text
// with n above 0, a clip name longer than 8 bytes or a file name outside
// textSize (nothing added then).
RBN_API uint32_t rbnAddClips(void* handle, RBNCLIPROW* rows, uint32_t n, const char* text, size_t textSize,
                             uint32_t* statuses);

// rbnAddClips with the clip names in the text too, for hosts that build text
// in bulk more cheaply than rows: text holds, for row 0, 1, ... n-1 in turn,
// the row's clip name (at most 8 bytes), a zero, its file name and a zero,
// within textSize. The rows' dwClipLength, szClip, dwFileOffset and
// dwFileLength are not read: they are filled from the text, and then the
// rows are added and carry back what rbnAddClips leaves in them. Statuses,
// callbacks and log lines as rbnAddClips's. RBN_OK, RBN_E_NOT_ADDED,
// RBN_E_NULL_HANDLE as rbnAddClips; RBN_OK for n 0; RBN_E_MISSING_ARG for
// null rows, statuses or text with n above 0, a clip name longer than 8
// bytes or a text that ends before its n names and files (nothing added then).
RBN_API uint32_t rbnAddClipsText(void* handle, RBNCLIPROW* rows, uint32_t n, const char* text, size_t textSize,
                                 uint32_t* statuses);

// Copies the next clips of a cursor (selector 0 or 1, as rbnGetClip's) into
// at most n rows, as n calls of rbnGetClip would step (restart: the first
// call's); each file name goes into text, zero-terminated, one after the
// other. *copied is the number of rows filled. A clip whose file name does
// not fit in the text left still fills its row, with dwFileOffset
// RBN_ROW_NO_FILE, and is the last row of the call (rbnFindClip by its name
// gives its file).
// RBN_OK when n rows were filled or the text ran out; RBN_NO_MORE_CLIPS
// when the walk went past the last clip (the rows before it are filled, and
// the cursor then starts again at the first clip, as rbnGetClip's does);
// RBN_OK with nothing done for n 0; RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG for
// null rows or copied, or null text with textSize above 0.
RBN_API uint32_t rbnGetClips(void* handle, RBNCLIPROW* rows, uint32_t n, char* text, size_t textSize,
                             uint32_t restart, uint32_t selector, uint32_t* copied);

// rbnGetClips with the clip names in the text too: each row's clip name
// and a zero go into text just before its file name (dwFileOffset points at
// the file name), so that the text of a call is, row by row, the name, a
// zero, the file name and a zero. A clip whose name and file name do not
// both fit in the text left fills its row with RBN_ROW_NO_FILE, writes
// neither, and is the last row of the call. Statuses as rbnGetClips's.
RBN_API uint32_t rbnGetClipsText(void* handle, RBNCLIPROW* rows, uint32_t n, char* text, size_t textSize,
                                 uint32_t restart, uint32_t selector, uint32_t* copied);

// Copies the stored clip whose name is exactly the first eight bytes of name
// (stored names have at most eight) into row, its file name into text as
// rbnGetClips does (dwFileOffset 0, or RBN_ROW_NO_FILE when it does not fit),
// whatever other names begin with it: unlike rbnFindClip's lookup, "NEWS"
// never finds "NEWSROOM". No cursor moves. RBN_OK; RBN_NOT_FOUND (row left
// as it was); RBN_E_NULL_HANDLE; RBN_E_MISSING_ARG for a null name or row,
// or null text with textSize above 0; RBN_FAILED out of memory.
RBN_API uint32_t rbnGetNamedClip(void* handle, const char* name, RBNCLIPROW* row, char* text, size_t textSize);

#ifdef __cplusplus
}
#endif
