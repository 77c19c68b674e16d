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
// clip's own. Every timecode has two-digit hours: a time of 24 hours or more
// wraps as SMPTE timecode does (the count modulo the frames of 24 hours at
// the rate), so a record that runs past midnight is written with its out
// point before its in point, and the reader takes it back as running past
// midnight. Drop-frame timecodes (29.97 and 59.94) put ';' before the frames
// and skip the frame numbers 0 and 1 (0 to 3 at 60) of every minute but each
// tenth.
//
// Event numbers have three digits, as CMX 3600 has them: the writer numbers
// its events 001 to 999 and then starts again at 001, as many editing
// systems do. The reader takes repeated event numbers in file order.
//
// The reel field is the clip name cut to eight characters with trailing
// blanks dropped, every other blank and every byte that is not printable
// ASCII written as '_', and AX when nothing is left. The comment lines carry
// the whole clip name (trailing blanks dropped) and file name with control
// characters written as '_', so that each event is always its own lines.
//
// What a line record carries that the reader cannot take back exactly:
// - a source point or record point of 24 hours or more (record start
//   included) reads back modulo 24 hours; a record of 24 hours or more reads
//   back that many whole days shorter;
// - a source out point before its in point (a length that wraps, or a
//   source range that runs past 24 hours and so wraps to an out before its
//   in) is written as it stands, and the reader refuses it as an error;
// - a line of zero frames reads back with a warning (a cut of zero frames);
// - control characters of names read back as '_'; blanks that lead or trail
//   a clip name, and blanks that lead a file name, are not carried; an empty
//   clip name reads back as the reel.
// A line record whose comment line would be longer than EDL_LINE_MAX (a
// very long clip or file name) is refused: edlWriteLine returns 0 and the
// write fails, so the target keeps what it held.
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

// What the reader reports (EDLMESSAGEPROC kind), each with its line:
// - EDL_MSG_ERROR: a line that cannot be read; its event is left out, and
//   the comment and M2 lines after an event line left out are its own, not
//   the event before it's. One call per line: a malformed line, a timecode field out of range for the
//   rate (frames :30 at 30 fps), a source out before its in point ("source
//   out before source in"; reverse play is an M2 line's negative speed), a
//   record out before its in point that even midnight cannot explain, a
//   transition duration without its type ("transition type missing before
//   its duration 008"), an unknown FCM: ("unknown FCM: 'XYZ'"), a
//   transition whose event number has no cut line before it. And one call,
//   at line 1, for a text that begins with a UTF-16 byte order mark, of
//   which nothing is read: "UTF-16 text: save the list as UTF-8 or ASCII".
// - EDL_MSG_NOT_APPLIED: a line read whose content no clip can hold. One
//   call per such line; text begins with the kind's name, stable for a
//   caller to count by, and ends in " not applied": "M2 speed change",
//   "SPLIT delay", "LOC marker", "AUD channels", "colour decision",
//   "effect name", "marker" (a line that begins with '|', DaVinci
//   Resolve's markers and their continuation lines).
// - EDL_MSG_WARNING: read and applied, but worth a look. One call per event
//   whose source and record lengths differ (other than by an M2 line of that
//   event): "source length N frames, record length M frames"; one per cut
//   of zero frames that no transition goes out of (a list cut short, or a
//   clip of zero frames as the writer writes it), handed over all the same:
//   "cut of zero frames with no transition after it". Once per read, at the
//   line of the end-of-file mark 0x1A, when more than padding follows it:
//   "text after the end-of-file mark (0x1A) ignored". And once per read, at
//   the first such line, "comment lines without '*' read as comments" (with
//   " (N lines)" when there are more).
// Messages come as their lines are read, except those about an event (its
// length and zero-frame warnings, a transition without its cut), which come
// when the event lines of its number are handed over, and the end-of-file
// mark's and the comment warning, which come last, in that order.
// A text that quotes a line holds its bytes as they are, any bytes but NUL
// (a line with a NUL is reported without quoting it), for the caller to
// escape for display; a quote longer than its limit (40 bytes of a line, 16
// of a field, 24 of a timecode) is cut at a UTF-8 character's boundary.
#define EDL_MSG_ERROR 1u
#define EDL_MSG_NOT_APPLIED 2u
#define EDL_MSG_WARNING 3u

// Where an event's file came from (EDLEVENT dwFileFrom).
#define EDL_FILE_COMMENT 1u  /* a file comment of its own */
#define EDL_FILE_TABLE 2u    /* its reel's entry in the list's source table */
#define EDL_FILE_OUTGOING 3u /* a transition's incoming clip on the outgoing clip's reel: that clip's file */
#define EDL_FILE_REEL 4u     /* no file found: the reel */

// One event as the reader hands it over. The strings are the reader's and
// valid only during the call.
//
// A dissolve, wipe or key is two event lines of one event number:
//
//   011  CAM2  V  C        10:02:11:00 10:02:11:00 01:00:20:00 01:00:20:00
//   011  CAM2  V  D    012 10:05:30:05 10:05:31:17 01:00:20:00 01:00:21:12
//   * FROM CLIP NAME:  harbour_wide          (the outgoing clip)
//   * TO CLIP NAME:  harbour_close           (the incoming clip)
//
// The cut line names the outgoing clip, which is the previous event's; it is
// not an event of its own (a cut line with a length still is). The
// transition line is the event: the incoming clip with its source range, its
// transition and duration. A transition pairs with the nearest cut line of
// its number before it among the event lines of that number that run
// together, one of the same channels first; one without is an error.
//
// An event line is read from its right: four timecodes, before them a
// duration (1 to 3 digits) where a transition code precedes it, the
// transition, the channels; what lies between the event number and the
// channels is the reel, as written (DaVinci Resolve's "Head Leader",
// blanks inside kept as they stand between its words).
//
// An event's file (dwFileFrom says which):
// - a cut's own comment, SOURCE FILE first, then FROM FILE, then TO FILE;
//   a transition's incoming clip's TO FILE (EDL_FILE_COMMENT). After a
//   transition line SOURCE FILE and FROM FILE name the outgoing clip's
//   file, as Avid and Nucoda write them: the cut line takes it when it has
//   no file comment of its own, as it takes FROM CLIP NAME;
// - else its reel's entry in the source table (EDL_FILE_TABLE): the lines
//   ">>> SOURCE <reel> <name> <id>" with a "* SOURCE FILE:" comment after
//   each, which Avid writes after the events. The reel matches byte for
//   byte, letter case included; an entry's first file comment counts, and
//   a reel's first entry with one. The comments after a ">>> SOURCE" line,
//   up to the next event line, are the table's, never an event's;
// - else, for a transition's incoming clip on the outgoing clip's reel, the
//   file the outgoing clip's comments name (EDL_FILE_OUTGOING);
// - else the reel (EDL_FILE_REEL), so that two clips of one reel share it.
typedef struct EDLEVENT {
  uint32_t dwLine;             /* line of the event line (the transition line of a transition) */
  uint32_t dwNumber;           /* event number */
  uint32_t dwSrcIn;            /* frames; dwSrcOut at or after it: a source out before its in is an error */
  uint32_t dwSrcOut;
  uint32_t dwRecIn;
  uint32_t dwRecOut;           /* at or after dwRecIn: an out before the in is read past midnight (+24 h) */
  uint32_t dwDropFrame;        /* 1 when the timecodes counted drop-frame (FCM in force) */
  uint32_t dwTransition;       /* 'C', 'D', 'W' or 'K' */
  uint32_t dwTransitionFrames; /* duration of a D, W or K; 0 for a cut */
  const char* pszReel;         /* as written, blanks inside and all */
  const char* pszChannels;     /* as written: V, A, A2, AA, AA/V, B, ... */
  const char* pszClip;         /* the clip-name comment, whole (a transition's: TO CLIP NAME), else the reel */
  const char* pszFile;         /* the file comment, the source table's, ..., else the reel (see above) */
  uint32_t dwFileFrom;         /* where pszFile came from: EDL_FILE_* */
} EDLEVENT;

typedef void (*EDLEVENTPROC)(void* user, const EDLEVENT* event);
// kind is EDL_MSG_*; line counts from 1; text says what is wrong.
typedef void (*EDLMESSAGEPROC)(void* user, uint32_t kind, uint32_t line, const char* text);

// What a read found besides its events.
typedef struct EDLREADRESULT {
  uint32_t dwEvents;           /* events handed over */
  uint32_t dwErrors;           /* lines reported as EDL_MSG_ERROR */
  uint32_t dwLines;            /* lines of the text read (0 for UTF-16), the padding after it not counted */
  uint32_t dwHasTitle;         /* 1 when a TITLE: line was read */
  uint32_t dwDropFrame;        /* the first FCM: line's, else the settings' */
  char szTitle[EDL_TITLE_SIZE];/* zero-terminated, cut to fit */
  uint32_t dwNotApplied;       /* EDL_MSG_NOT_APPLIED calls */
  uint32_t dwWarnings;         /* EDL_MSG_WARNING calls */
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
// writer or line, a line record whose comment line would be longer than
// EDL_LINE_MAX, or a write that failed. After a failed write the writer
// takes no more lines and its close discards the file.
HXEDLCONV_API int32_t edlWriteLine(HXEDL edl, const HXCLIP* line);

// Finishes the file, gives it the target's name and frees the writer (also
// on failure; the writer is not to be used again). Returns 1 when the EDL was
// written completely, 0 otherwise (the target is then as it was before).
HXEDLCONV_API int32_t edlClose(HXEDL edl);

// Writes frames as a timecode into text (size bytes); the length written, or
// 0 when the counting is not valid or text is too small. Hours past 99 take
// more digits here; the writer wraps its timecodes at 24 hours first.
HXEDLCONV_API size_t edlFormatTimecode(const EDLTIMECODE* tc, uint64_t frames, char* text, size_t size);

// Reads the timecode in the length bytes at text (HH:MM:SS:FF, ':' or ';'
// between the fields, hours of one to six digits) into frames. 1, or 0 for a
// counting that is not valid, a malformed timecode, fields out of range, a
// frame number that drop-frame leaves out, or a count past 32 bits.
HXEDLCONV_API int32_t edlParseTimecode(const EDLTIMECODE* tc, const char* text, size_t length, uint32_t* frames);

// Reads a CMX 3600 EDL from the length bytes at text, any bytes at all, with
// lines ending in LF, CR-LF or CR alone: one call of onEvent per event in
// file order, one of onMessage per message (EDL_MSG_*). settings give the
// frame rate and the drop-frame counting until an FCM: line (FCM: FILM is
// non-drop; null settings: the defaults); onEvent, onMessage and result may
// be null. Comment lines without their '*' (FROM CLIP NAME:, TO CLIP NAME:,
// SOURCE FILE:, FROM FILE:, TO FILE:, LOC: and the other known keys) are
// read as comments. A UTF-8 byte order mark before the first line is
// skipped; a UTF-16 one refuses the text (one error, no events). The first
// 0x1A byte, the end-of-file mark Avid pads its lists with, ends the text;
// NUL bytes at its end, with the blanks and line ends among them, are
// padding and read as nothing; a NUL within a line is an error. The text is
// walked once for the source table before the events are read, so that
// memory holds the table's entries and a few lines, never the whole list's
// events. Returns 1 when every line was read, 0 when some line could not be
// (a UTF-16 text too), -1 for settings that are not valid or a null text
// with a length.
HXEDLCONV_API int32_t edlReadBuffer(const char* text, size_t length, const EDLLISTSTRUCT* settings,
                                    EDLEVENTPROC onEvent, EDLMESSAGEPROC onMessage, void* user,
                                    EDLREADRESULT* result);

// edlReadBuffer on the whole file at path; -1 also when it cannot be read.
HXEDLCONV_API int32_t edlReadFile(const char* path, const EDLLISTSTRUCT* settings, EDLEVENTPROC onEvent,
                                  EDLMESSAGEPROC onMessage, void* user, EDLREADRESULT* result);

#ifdef __cplusplus
}
#endif
