// House EDL layer: writes and reads edit decision lists in the CMX 3600
// format, and parses and formats their timecodes.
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
// the line record, counted in frames at the settings' rate, the record points
// moved on by the settings' record start; out points are exclusive, as a
// clip's own. Hours past 99 take more digits and never wrap.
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

// HXCLIP: ours, or with RBN_OWN_CLIP_CLASSES the host's (hxclipctl.h).
#include <reelbin/hxclipctl.h>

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
  uint32_t dwRecordStart;        /* 268: frames added to every record point; default 0 (00:00:00:00) */
  uint8_t bReserved[584];        /* 272: zero */
} EDLLISTSTRUCT;

HXCLIP_STATIC_ASSERT(sizeof(EDLLISTSTRUCT) == EDL_SETTINGS_SIZE, "EDLLISTSTRUCT is 856 bytes");
HXCLIP_STATIC_ASSERT(offsetof(EDLLISTSTRUCT, dwFrameRate) == 4, "dwFrameRate at 4");
HXCLIP_STATIC_ASSERT(offsetof(EDLLISTSTRUCT, dwDropFrame) == 8, "dwDropFrame at 8");
HXCLIP_STATIC_ASSERT(offsetof(EDLLISTSTRUCT, szTitle) == 12, "szTitle at 12");
HXCLIP_STATIC_ASSERT(offsetof(EDLLISTSTRUCT, dwRecordStart) == 268, "dwRecordStart at 268");

// A timecode's counting: the nominal frame rate (24, 25, 30, 50 or 60) and
// drop-frame (0, or 1 at 30 and 60). Drop-frame leaves out the frame numbers
// 0 and 1 (0 to 3 at 60) of every minute but each tenth and writes ';'
// before the frames.
typedef struct EDLTIMECODE {
  uint32_t dwFrameRate;
  uint32_t dwDropFrame;
} EDLTIMECODE;

// Room for the longest timecode of a 64-bit count, terminator included.
#define EDL_TIMECODE_SIZE 32u

// The reader takes lines of at most this many bytes (line end not counted).
#define EDL_LINE_MAX 4096u

// What the reader reports (EDLMESSAGEPROC kind).
#define EDL_MSG_ERROR 1u       /* a line that cannot be read; its event is left out */
#define EDL_MSG_NOT_APPLIED 2u /* read, but it would change a clip and is not applied (M2, SPLIT) */

// One event as the reader hands it over. A transition's two lines make one
// event: the incoming side, with its transition and duration. The strings
// are the reader's and valid only during the call.
typedef struct EDLEVENT {
  uint32_t dwLine;             /* line of the event line (the second one of a transition) */
  uint32_t dwNumber;           /* event number */
  uint32_t dwSrcIn;            /* frames */
  uint32_t dwSrcOut;
  uint32_t dwRecIn;
  uint32_t dwRecOut;
  uint32_t dwDropFrame;        /* 1 when the timecodes counted drop-frame (FCM in force) */
  uint32_t dwTransition;       /* 'C', 'D', 'W' or 'K' */
  uint32_t dwTransitionFrames; /* duration of a D, W or K; 0 for a cut */
  const char* pszReel;
  const char* pszChannels;     /* V, A, A2, AA, AA/V, B, ... */
  const char* pszClip;         /* the clip-name comment, else the reel */
  const char* pszFile;         /* the source-file comment, else the clip name */
} EDLEVENT;

typedef void (*EDLEVENTPROC)(void* user, const EDLEVENT* event);
// kind is EDL_MSG_*; line counts from 1; text says what is wrong.
typedef void (*EDLMESSAGEPROC)(void* user, uint32_t kind, uint32_t line, const char* text);

// What a read found besides its events.
typedef struct EDLREADRESULT {
  uint32_t dwEvents;           /* events handed over */
  uint32_t dwErrors;           /* lines reported as EDL_MSG_ERROR */
  uint32_t dwLines;
  uint32_t dwHasTitle;         /* 1 when a TITLE: line was read */
  uint32_t dwDropFrame;        /* the first FCM: line's, else the settings' */
  char szTitle[EDL_TITLE_SIZE];/* zero-terminated, cut to fit */
} EDLREADRESULT;

// An open writer; 0 is none.
typedef uintptr_t HXEDL;

#ifdef __cplusplus
extern "C" {
#endif

// Fills the settings with the defaults: CMX 3600, 30 frames per second,
// non-drop, empty title, record start 0, the rest zero.
HXEDLCONV_API void edlInitEdlListStruct(EDLLISTSTRUCT* settings);

// Whether the writer and the reader take the settings: the format 0 or
// EDL_FORMAT_CMX3600, a frame rate of 24, 25, 30, 50 or 60, and drop-frame
// 0, or 1 at 30 and 60. 1, or 0 (also for null). The one check of the rates
// and of drop-frame, for hosts too.
HXEDLCONV_API int32_t edlSettingsValid(const EDLLISTSTRUCT* settings);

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

// Writes frames as a timecode into text (size bytes); the length written, or
// 0 when the counting is not valid or text is too small.
HXEDLCONV_API size_t edlFormatTimecode(const EDLTIMECODE* tc, uint64_t frames, char* text, size_t size);

// Reads the timecode in the length bytes at text (HH:MM:SS:FF, ':' or ';'
// between the fields, hours of one to six digits) into frames. 1, or 0 for a
// counting that is not valid, a malformed timecode, fields out of range, a
// frame number that drop-frame leaves out, or a count past 32 bits.
HXEDLCONV_API int32_t edlParseTimecode(const EDLTIMECODE* tc, const char* text, size_t length, uint32_t* frames);

// Reads a CMX 3600 EDL from the length bytes at text, any bytes at all: one
// call of onEvent per event in file order, one of onMessage per line that
// cannot be read and per kind of line that is read but not applied. settings
// give the frame rate and the drop-frame counting until an FCM: line (null:
// the defaults); onEvent, onMessage and result may be null. Returns 1 when
// every line was read, 0 when some line could not be, -1 for settings that
// are not valid or a null text with a length.
HXEDLCONV_API int32_t edlReadBuffer(const char* text, size_t length, const EDLLISTSTRUCT* settings,
                                    EDLEVENTPROC onEvent, EDLMESSAGEPROC onMessage, void* user,
                                    EDLREADRESULT* result);

// edlReadBuffer on the whole file at path; -1 also when it cannot be read.
HXEDLCONV_API int32_t edlReadFile(const char* path, const EDLLISTSTRUCT* settings, EDLEVENTPROC onEvent,
                                  EDLMESSAGEPROC onMessage, void* user, EDLREADRESULT* result);

#ifdef __cplusplus
}
#endif
