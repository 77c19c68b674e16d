// House EDL layer: writes edit decision lists in the CMX 3600 format.
//
// A writer is opened on a path with a settings record, takes one line record
// (HXCLIP) per event and is closed. The EDL is written to a temporary file
// beside the target; only a close that has written every byte gives it the
// target's name. Until then, and after any failure, the target keeps whatever
// it held before, and no temporary file is left behind.
//
// The file, one event per line record, lines ending in LF:
//
//   TITLE: <title>
//   FCM: NON-DROP FRAME                       (or: FCM: DROP FRAME)
//   <blank>
//   001  REEL     V     C        01:00:00:00 01:00:05:00 00:00:00:00 00:00:05:00
//   * FROM CLIP NAME: <clip name>
//   * SOURCE FILE: <file name>
//   <blank>
//
// The four timecodes are source in, source out, record in and record out of
// the line record, counted in frames at the settings' rate; out points are
// exclusive, as a clip's own. Hours past 99 take more digits and never wrap.
// Drop-frame timecodes (29.97 and 59.94) put ';' before the frames and skip
// the frame numbers 0 and 1 (0 to 3 at 60) of every minute but each tenth.
//
// The reel field is the clip name cut to eight characters with trailing
// blanks dropped, every other blank and every byte that is not printable
// ASCII written as '_', and AX when nothing is left. The comment lines carry
// the whole clip name (trailing blanks dropped) and file name with control
// characters written as '_', so that each event is always its own lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(RBN_OWN_CLIP_CLASSES)
#  include <reelbin/hxclipctl.h>
#elif defined(__cplusplus)
struct HXCLIP;
#else
typedef struct HXCLIP HXCLIP;
#endif

#if defined(_WIN32)
#  if defined(HXEDLCONV_BUILD)
#    define HXEDLCONV_API __declspec(dllexport)
#  else
#    define HXEDLCONV_API __declspec(dllimport)
#  endif
#else
#  define HXEDLCONV_API __attribute__((visibility("default")))
#endif

// Formats (dwFormat). 0 is taken as CMX 3600; any other value is refused.
#define EDL_FORMAT_DEFAULT 0u
#define EDL_FORMAT_CMX3600 2u

#define EDL_SETTINGS_SIZE 856u
#define EDL_TITLE_SIZE 256u
#define EDL_DEFAULT_RATE 30u

// Access bits (as the Windows file-open call has them): writing needs
// EDL_ACCESS_WRITE or EDL_ACCESS_ALL.
#define EDL_ACCESS_READ 0x80000000u
#define EDL_ACCESS_WRITE 0x40000000u
#define EDL_ACCESS_ALL 0x10000000u

// Creation values (as the Windows file-open call has them).
#define EDL_CREATE_ALWAYS 2u     /* create the file, or replace an existing one */
#define EDL_TRUNCATE_EXISTING 5u /* replace an existing file; fail when there is none */

// Line flags (HXCLIP::dwLineFlags): every event is a video cut; the writer
// reads no flag, EDL_LINE_VIDEO is what the library's callers set.
#define EDL_LINE_VIDEO 0x100u

// The settings record, 856 bytes. edlInitEdlListStruct fills the defaults.
typedef struct EDLLISTSTRUCT {
  uint32_t dwFormat;             /* 0: EDL_FORMAT_CMX3600 (or 0) */
  uint32_t dwFrameRate;          /* 4: 24, 25, 30, 50 or 60 frames per second; default 30 */
  uint32_t dwDropFrame;          /* 8: 0, or 1 for drop-frame timecode at 30 or 60 */
  char szTitle[EDL_TITLE_SIZE];  /* 12: zero-terminated; empty: the file's base name without extension */
  uint8_t bReserved[588];        /* 268: zero */
} EDLLISTSTRUCT;

#ifdef __cplusplus
static_assert(sizeof(EDLLISTSTRUCT) == EDL_SETTINGS_SIZE);
static_assert(offsetof(EDLLISTSTRUCT, dwFrameRate) == 4);
static_assert(offsetof(EDLLISTSTRUCT, dwDropFrame) == 8);
static_assert(offsetof(EDLLISTSTRUCT, szTitle) == 12);
#endif

// An open writer; 0 is none.
typedef uintptr_t HXEDL;

#ifdef __cplusplus
extern "C" {
#endif

// Fills the settings with the defaults: CMX 3600, 30 frames per second,
// non-drop, empty title, the rest zero.
HXEDLCONV_API void edlInitEdlListStruct(EDLLISTSTRUCT* settings);

// Opens a writer for the EDL at path. access must allow writing; creation is
// EDL_CREATE_ALWAYS or EDL_TRUNCATE_EXISTING; settings may be null for the
// defaults. The header lines are written at once. Returns 0 when anything is
// refused: an unknown format, rate, drop-frame value, access or creation
// value; a target that is missing (EDL_TRUNCATE_EXISTING), is not a plain
// file or may not be written; a temporary file that cannot be made.
HXEDLCONV_API HXEDL edlOpen(const char* path, uint32_t access, uint32_t creation,
                            const EDLLISTSTRUCT* settings);

// Writes one event. Returns 1, or 0 when the line is not written: a null
// writer or line, or a write that failed. After a failed write the writer
// takes no more lines and its close discards the file.
HXEDLCONV_API int32_t edlWriteLine(HXEDL edl, const HXCLIP* line);

// Finishes the file, gives it the target's name and frees the writer (also
// on failure; the writer is not to be used again). Returns 1 when the EDL was
// written completely, 0 otherwise (the target is then as it was before).
HXEDLCONV_API int32_t edlClose(HXEDL edl);

#ifdef __cplusplus
}
#endif
