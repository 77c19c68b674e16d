// Reelbin loading: the rules that turn a clip list, a CSV or a CMX 3600 EDL,
// into the clips of an open clip space, and the checks an EDL write makes
// before rbnWriteEdl. Every host that loads lists (the reelbin tool, the
// Python package) calls these, so that one list gives the same clips and the
// same notices everywhere. This header is the library's whole contract.
//
// A CSV clip list is a header line naming the columns (name, file, in, out;
// optional dur, created, mark; any order and letter case), then one clip a
// line; fields may be quoted ("" is a quote inside quotes); in, out and dur
// are frame counts or timecodes at the options' counting. Its rows are added
// in their order, as one add after another would: the clip space's own rules
// rename a taken name (NEWS, NEWSAAAA) and replace a clip of the same name
// and file. The clips so named are then added again in name order, so that
// each takes its timeline duration where the layout keeps it.
//
// An EDL loads so that nothing of it is lost without a word:
// - A clip's name is its clip-name comment, else its reel, cut to the clip
//   space's eight bytes on a UTF-8 character boundary, outer blanks dropped.
//   Its file is its own source-file comment, else its reel's entry in the
//   list's source table (">>> SOURCE" lines), else its reel.
// - An event that repeats an earlier one's reel, clip name, file, source
//   range and record (V and A of one take) is merged into that clip. Any
//   other event is a clip of its own: a name an earlier clip took gets "~2",
//   "~3", ... (the first free one), its stem cut to keep eight bytes; '~'
//   sorts after every other printable character, so a repeat lies after the
//   clip it repeats.
// - The record start is the first event's record in. The spacing is the gap
//   between the first two events when it is not negative; a negative first
//   gap is kept only when it lays out every event where its record is;
//   otherwise the first gap between events that do not overlap, else 0. A
//   list of one event is laid out at the clip space's default spacing.
// - What a clip space cannot hold (transitions, channels other than V,
//   record gaps and order, speed changes, markers, ...) is a notice, once per
//   kind with a count.
// A spacing that would place a clip before the timeline's start is refused
// (RBL_E_LAYOUT) before any clip is added: it is tried in a scratch clip
// space that holds copies of the host's clips. Clips the clip space clamps at its timeline's end are
// counted and noticed once.
//
// Notices: each load and check reports through one callback, in the order a
// reader of the list wants them: the lines with errors, the warnings, what
// the clips became (renames, merges, replacements, at their lines), what
// was not applied (a notice per kind), and last the summary line. A notice's
// text is one line without its file and line: valid UTF-8 of the input shown
// as it is, every other byte and every control character escaped (\t, \r,
// \n, \xNN); the kind is a stable name a host may count by:
//
//   "error"        a line that cannot be read; its event or row is left out
//   "warning"      read and applied, worth a look
//   "renamed"      a clip stored under another name than its own
//   "merged"       an event merged into the clip of an earlier one
//   "replaced"     a stored clip an add replaced (a CSV row of the same name
//                  and file)
//   "refused"      a clip the clip space did not add (its add callback said
//                  no, or it failed)
//   "dur"          a CSV dur the layout does not keep at the clip's place
//   "not applied"  a kind of line or event no clip can hold, with its count
//   "clamped"      clips the clip space clamped at its timeline's end
//   "nothing loaded" lines had errors and RBL_KEEP_GOING was not given
//   "layout"       a spacing the clip space cannot lay the list out at
//   "memory"       memory ran out; the load stopped there
//   "summary"      the last notice of every load that stored anything
//   "unreadable"   the input cannot be read at all (the file, its encoding,
//                  UTF-16 among them, a CSV without a header line)
//   "options"      a rate, drop frame or spacing no list can be read at
//   "source"       (a write check) a clip whose source an EDL cannot carry
//   "day"          (a write check) the list passes 24 hours and wraps
//   "not written"  (a write check) the EDL must not be written
//
// Threads: any thread may call any function; calls on one clip space are
// serialised by its lock, as every rbn function's are. The callbacks run on
// the calling thread and must not change the clip space being loaded.
//
// Null and odd inputs: a null space, path or options pointer is
// RBL_E_ARGUMENT; a null callback is no callback; a null summary is not
// filled. A record whose dwSize is smaller than the one of this header is
// RBL_E_ARGUMENT (a host built against a later header may pass a larger one).
//
// Caveats:
// - A load adds to whatever the clip space holds; its spacing is set to the
//   list's (or the options') spacing, which lays the whole timeline out again.
// - A list with lines in error loads nothing unless RBL_KEEP_GOING is given.
// - Out of memory in the middle of a load leaves the clips added until then,
//   and is said once ("memory", RBL_E_NO_MEMORY). A clip the host's clip
//   space does not add is a "refused" notice, as its add callback may have
//   refused it, unless RBL_NO_ADD_CALLBACK says it has none; in the loader's
//   own scratch clip spaces it is always memory run out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#if defined(_WIN32)
#  if defined(REELBIN_LOAD_BUILD)
#    define RBL_API __declspec(dllexport)
#  else
#    define RBL_API __declspec(dllimport)
#  endif
#else
#  define RBL_API __attribute__((visibility("default")))
#endif

#define RBL_OK           0x00000000u /* status: done */
#define RBL_E_ARGUMENT   0xE80A0001u /* status: a null space, path or options, or a record too small */
#define RBL_E_OPTIONS    0xE80A0002u /* status: a rate, drop frame or spacing the clip space or an EDL cannot take */
#define RBL_E_UNREADABLE 0xE80A0003u /* status: the input cannot be read at all; nothing loaded */
#define RBL_E_LINES      0xE80A0004u /* status: lines with errors and no RBL_KEEP_GOING; nothing loaded */
#define RBL_E_LAYOUT     0xE80A0005u /* status: the spacing would place a clip before the timeline's start */
#define RBL_E_NO_MEMORY  0xE80A0006u /* status: memory ran out; the clips added until then stay */
#define RBL_E_NOT_CLIPS  0xE80A0007u /* status: not a clip space, or it cannot be read */
#define RBL_E_UNWRITABLE 0xE80A0008u /* status: a write check found clips an EDL cannot carry */
#define RBL_E_CLIP       0xE80A0009u /* status: a clip a list could not hold (rblCheckClip) */
#define RBL_E_NO_OTIO    0xE80A000Au /* status: built without the JSON library .otio files need */
#define RBL_E_WRITE      0xE80A000Bu /* status: the write callback took no more bytes */
#define RBL_E_NO_MEDIA   0xE80A000Cu /* status: built without FFmpeg's libraries: no media is read */
#define RBL_E_MEDIA      0xE80A000Du /* status: a file FFmpeg cannot read, or with neither picture nor sound */
#define RBL_E_RATE       0xE80A000Eu /* status: a media range that is no whole number of frames at the list's rate */

#define RBL_INPUT_AUTO 0u /* input: .otio by name or a JSON text; an EDL when named *.edl or beginning like one; else a CSV */
#define RBL_INPUT_CSV  1u /* input: a CSV clip list */
#define RBL_INPUT_EDL  2u /* input: a CMX 3600 EDL */
#define RBL_INPUT_OTIO 3u /* input: an OpenTimelineIO timeline (.otio; 29.97, 59.94 drop frame at 30, 60; 23.976 as 24) */

#define RBL_DROP_FRAME    0x01u /* flag: drop-frame timecodes (an EDL's FCM: says it for its own) */
#define RBL_SPACING_GIVEN 0x02u /* flag: lay the clips out at lSpacing, not at the list's own */
#define RBL_KEEP_GOING    0x04u /* flag: load the good lines of a list that has bad ones */
#define RBL_NO_ADD_CALLBACK 0x08u /* flag: the clip space has no add callback: a clip it does not add is memory run out */

#define RBL_SEVERITY_INFO    0u /* severity: what a load did */
#define RBL_SEVERITY_WARNING 1u /* severity: read and applied, worth a look */
#define RBL_SEVERITY_ERROR   2u /* severity: left out or refused */

// One notice. Its strings are valid only during the call.
typedef struct RBLNOTICE {
  uint32_t dwSize;      /* sizeof(RBLNOTICE) */
  uint32_t dwSeverity;  /* RBL_SEVERITY_* */
  const char* pszKind;  /* a stable kind name (see above) */
  const char* pszFile;  /* the input as notices name it */
  uint32_t dwLine;      /* the line it is about, from 1; 0: the whole input */
  const char* pszText;  /* one line, escaped */
} RBLNOTICE;

typedef void (*RBLNOTICEPROC)(void* user, const RBLNOTICE* notice);
// Takes the next length bytes of a file being written; nonzero when it took
// them, 0 to stop the write (RBL_E_WRITE).
typedef int32_t (*RBLWRITEPROC)(void* user, const char* bytes, size_t length);
// Called now and then while clips are added: done of total.
typedef void (*RBLPROGRESSPROC)(void* user, uint64_t done, uint64_t total);
// Called for each clip stored, with the name it is stored under and the line
// it was read from.
typedef void (*RBLSTOREDPROC)(void* user, const char* name, uint32_t line);
// The line a stored clip was read from, 0 when not known (for a write check).
typedef uint32_t (*RBLLINEPROC)(void* user, const char* name);

typedef struct RBLOPTIONS {
  uint32_t dwSize;              /* sizeof(RBLOPTIONS) */
  uint32_t dwInput;             /* RBL_INPUT_* */
  uint32_t dwFrameRate;         /* 24, 25, 30, 50 or 60; 0 is 30 */
  uint32_t dwFlags;             /* RBL_DROP_FRAME, RBL_SPACING_GIVEN, RBL_KEEP_GOING */
  int32_t lSpacing;             /* with RBL_SPACING_GIVEN; never RBN_SPACING_READ */
  uint32_t dwReserved;          /* 0 */
  const char* pszShownName;     /* how notices name the input; null: the path ("<stdin>" for "-"), "<text>" for a buffer */
  RBLPROGRESSPROC pfnProgress;  /* may be null; gets the user value of the call */
  RBLSTOREDPROC pfnStored;      /* may be null; gets the user value of the call */
} RBLOPTIONS;

// What a load did, filled on every return but RBL_E_ARGUMENT.
typedef struct RBLSUMMARY {
  uint32_t dwSize;           /* sizeof(RBLSUMMARY), set by the host */
  uint32_t dwInput;          /* RBL_INPUT_CSV, RBL_INPUT_EDL or RBL_INPUT_OTIO: what the input was read as */
  uint64_t qwRead;           /* rows or events read */
  uint64_t qwStored;         /* clips in the clip space after the load */
  uint64_t qwRenamed;        /* clips stored under another name than their own */
  uint64_t qwMerged;         /* events merged into an earlier clip */
  uint64_t qwReplaced;       /* stored clips an add replaced */
  uint64_t qwNotApplied;     /* lines and events not applied, and clips refused */
  uint64_t qwErrorLines;     /* lines with errors (left out under RBL_KEEP_GOING) */
  uint64_t qwClamped;        /* clips clamped at the timeline's end */
  uint64_t qwFromTable;      /* events whose file came from the source table */
  uint64_t qwLeftOutOfEdl;   /* stored clips an EDL of the clip space leaves out (rbnEdlLeavesOut) */
  int32_t lSpacing;          /* the spacing the clips were laid out at */
  uint32_t dwHasRecordStart; /* 1 when dwRecordStart is an EDL's own */
  uint32_t dwRecordStart;    /* an EDL's first record in, in frames */
  uint32_t dwDropFrame;      /* the list's counting: an EDL's first FCM:, else the options' */
  uint32_t dwHasTitle;       /* 1 when an EDL had a TITLE: line, or an .otio timeline a name */
  char szTitle[EDL_TITLE_SIZE];
  uint32_t dwFrameRate;      /* the list's rate: an .otio's own, else the options' */
} RBLSUMMARY;

#define RBL_MEDIA_VIDEO      0x01u /* media: it has pictures */
#define RBL_MEDIA_AUDIO      0x02u /* media: it has sound */
#define RBL_MEDIA_TIMECODE   0x04u /* media: dwStart is its own start timecode */
#define RBL_MEDIA_DROP_FRAME 0x08u /* media: its timecode counts drop frame */
#define RBL_MEDIA_CREATED    0x10u /* media: llCreated is the container's own, not the file's */
#define RBL_MEDIA_SEQUENCE   0x20u /* media: an image sequence read as one */
#define RBL_MEDIA_COUNTED    0x40u /* media: no rate of its own (sound, stills, image sequences): counted at the rate asked */
#define RBL_MEDIA_CUT_SHORT  0x80u /* media: its pictures end before its header says (dwHeaderFrames) */

// What a probe of one media file found. Frames are counted at dwFrameRate,
// the rate its timecode counts at: 29.97 (30000/1001) counts at 30, one
// frame a frame, as its timecode does.
typedef struct RBLMEDIA {
  uint32_t dwSize;           /* sizeof(RBLMEDIA), set by the host */
  uint32_t dwFlags;          /* RBL_MEDIA_* */
  uint32_t dwRateNum;        /* its picture rate as a fraction (30000/1001); the rate asked, /1, for RBL_MEDIA_COUNTED */
  uint32_t dwRateDen;
  uint32_t dwFrameRate;      /* the whole rate its frames are counted at (30 for 29.97) */
  uint32_t dwStart;          /* its start timecode in frames; 0 without one */
  uint32_t dwFrames;         /* its length in frames: the pictures it holds whole */
  uint32_t dwHeaderFrames;   /* the length its header gives; more than dwFrames when cut short */
  uint32_t dwWidth;          /* its pictures' size; 0 without pictures */
  uint32_t dwHeight;
  uint32_t dwFirst;          /* an image sequence's first number (rblProbeSequence's first); else 0 */
  int64_t llCreated;         /* 100 ns ticks since 1601-01-01 UTC (as hxOSFileTimeCreated); -1 unknown */
  char szTimecode[16];       /* its start timecode as the file gives it ("01:00:00;00"), else empty */
  char szReel[64];           /* the reel or tape name the container carries, else empty */
  char szFormat[32];         /* FFmpeg's name for its container ("mxf", "mov"), else empty */
  char szWhy[160];           /* RBL_E_MEDIA: why, one line */
} RBLMEDIA;

// What a write check found.
typedef struct RBLWRITECHECK {
  uint32_t dwSize;          /* sizeof(RBLWRITECHECK), set by the host */
  uint32_t dwPassesDay;     /* 1 when the last record out passes 24 hours (the EDL wraps) */
  uint64_t qwEvents;        /* clips the EDL will carry */
  uint64_t qwLeftOut;       /* clips it leaves out (rbnEdlLeavesOut) */
  uint64_t qwUncarried;     /* clips it cannot carry: the write must not go ahead */
  uint64_t qwLastRecordOut; /* frames, the record start included */
} RBLWRITECHECK;

#ifdef __cplusplus
extern "C" {
#endif

// Loads the clip list at path ("-": standard input) into the open clip
// space, reporting through onNotice. RBL_OK, RBL_E_ARGUMENT, RBL_E_OPTIONS,
// RBL_E_UNREADABLE, RBL_E_LINES, RBL_E_LAYOUT, RBL_E_NO_MEMORY or
// RBL_E_NOT_CLIPS; every status but RBL_OK and RBL_E_ARGUMENT comes after a
// notice that says why.
RBL_API uint32_t rblLoadFile(void* space, const char* path, const RBLOPTIONS* options, RBLNOTICEPROC onNotice,
                             void* user, RBLSUMMARY* summary);

// rblLoadFile on the length bytes at text (null only with length 0), any
// bytes at all; RBL_INPUT_AUTO reads it as an EDL when it begins like one.
RBL_API uint32_t rblLoadBuffer(void* space, const char* text, size_t length, const RBLOPTIONS* options,
                               RBLNOTICEPROC onNotice, void* user, RBLSUMMARY* summary);

// The checks an EDL write of the clip space makes before rbnWriteEdl, with
// the settings it will write with: a clip whose source runs to 24 hours or
// more, which two-digit hours cannot carry, is a "source" error (at the line
// lineOf gives, in input's name) and the check answers RBL_E_UNWRITABLE
// after a "not written" notice in output's name; a list whose records pass
// 24 hours is a "day" warning. Clips the EDL leaves out are not checked.
// RBL_OK, RBL_E_ARGUMENT (null space or settings), RBL_E_OPTIONS (settings
// edlSettingsValid refuses), RBL_E_UNWRITABLE, RBL_E_NO_MEMORY or
// RBL_E_NOT_CLIPS.
RBL_API uint32_t rblCheckEdlWrite(void* space, const EDLLISTSTRUCT* settings, const char* input, const char* output,
                                  RBLLINEPROC lineOf, RBLNOTICEPROC onNotice, void* user, RBLWRITECHECK* check);

// Writes the clip space as an OpenTimelineIO timeline (.otio, its JSON
// form, compact) through write, one piece after another; settings give the
// rate, drop frame, title and record start as for an EDL (null: the
// defaults). What it writes, the names an EDL leaves out left out as they
// are there, and their room with them: the track starts with the first clip
// written, at the record start moved on by that clip's timeline place.
//
//   Timeline "<title>", global_start_time that start
//     metadata.reelbin {"version": 1, "rate", "drop_frame", "spacing",
//                       "record_start"}
//     tracks: Stack "tracks" > Track "V1" (kind "Video")
//       Gap             the room before the first clip and each spacing
//       Clip "<name>"   source_range: source in, the timeline duration
//                       media_references.DEFAULT_MEDIA: ExternalReference,
//                       target_url the file (an absolute path as file://,
//                       percent-encoded)
//                       metadata.reelbin {"name", "mark", "created",
//                       "user1", "user2", "timeline_in" (on the track),
//                       "timeline_dur", "src_out"}
//       Transition      SMPTE_Dissolve, in and out offsets half the overlap
//                       each (the odd frame in), where a negative spacing
//                       overlaps two clips
//
// Times are RationalTime.1 at the rate (29.97 and 59.94 as 30000/1001 and
// 60000/1001 for drop frame), every value a whole number of frames. A file
// written so loads back (rblLoadFile, RBL_INPUT_OTIO) to the same clips and,
// written again, the same bytes. A name or relative path that is not UTF-8,
// which JSON cannot carry, is written with U+FFFD after a "warning". RBL_OK, RBL_E_ARGUMENT (null space or
// write), RBL_E_OPTIONS (settings edlSettingsValid refuses), RBL_E_WRITE,
// RBL_E_NO_MEMORY, RBL_E_NOT_CLIPS or RBL_E_NO_OTIO.
RBL_API uint32_t rblWriteOtio(void* space, const EDLLISTSTRUCT* settings, RBLWRITEPROC write, RBLNOTICEPROC onNotice,
                              void* user);

// The checks a CSV row's clip passes, for a host that adds clips one by one
// as a list would: out before in, a control character in a name (which no
// EDL line carries back), a file name longer than an EDL comment line, a dur
// (null: none) longer than the source. RBL_OK, or RBL_E_CLIP with why (size
// bytes, terminated, escaped; may be null) saying what is wrong;
// RBL_E_ARGUMENT for a null name or file.
RBL_API uint32_t rblCheckClip(const char* name, const char* file, uint32_t srcIn, uint32_t srcOut, const uint32_t* dur,
                              char* why, size_t size);

// Reads the length bytes at text as a list's point: a frame count, or a
// timecode at the rate and drop frame (edlParseTimecode). 1, or 0.
RBL_API int32_t rblParseFrames(const char* text, size_t length, uint32_t fps, uint32_t dropFrame, uint32_t* frames);

// How many of the length bytes at text a name cut to at most most bytes
// keeps: never a cut inside a UTF-8 character (the clip space keeps
// RBN_NAME_LENGTH bytes of a name, so "Überfahrt" keeps "Überfah").
RBL_API size_t rblCutLength(const char* text, size_t length, size_t most);

// The length of the UTF-8 character the length bytes at text begin with, as
// the standard defines UTF-8: 1 for an ASCII byte, 2 to 4, or 0 when they
// begin none (a lead byte C0, C1 or F5 to FF, a missing or stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF; also for
// a null text or length 0). The one check of UTF-8 that notices, and hosts
// that write XML or JSON of a clip's names, share.
RBL_API size_t rblCharacterLength(const char* text, size_t length);

// Writes the length bytes at text as notices show them (valid UTF-8 as it is,
// other bytes and control characters escaped) into out, size bytes with the
// terminator; returns the length the whole text needs, without the
// terminator, as snprintf does (out may be null when size is 0).
RBL_API size_t rblEscape(const char* text, size_t length, char* out, size_t size);

// Media, read through FFmpeg's libraries (libavformat, libavcodec,
// libavutil, libswscale). Only local files are read: the path is always a
// file's name, never a URL or one of FFmpeg's protocols ("concat:",
// "subfile:", "http:"), and no container that names other files (a
// playlist, an ffconcat list) is opened. A probe reads the container's
// headers, not its pictures, and gives up after ten seconds. The first
// media call sets FFmpeg's log level to quiet, as its messages would break
// into the host's own; RBLMEDIA's szWhy says what went wrong. Every media
// function answers RBL_E_NO_MEDIA in a build without FFmpeg.

// Probes the media file at path: its rate, start timecode (an MXF or MOV
// timecode track, else the container's timecode tag), length, creation
// time (the container's creation_time, an MXF's modification date, else
// the file's), reel name and picture size. A file cut short (a copy that
// stopped) keeps the header of the whole: its last picture is read, and
// where it is missing the pictures it holds are counted by a search. A file without pictures (sound
// only, a still) is counted at fps (0: 30). RBL_OK; RBL_E_MEDIA with szWhy
// for a file FFmpeg cannot read or one with neither picture nor sound;
// RBL_E_ARGUMENT for a null path or media, or a dwSize too small;
// RBL_E_OPTIONS for fps 0 to 1000 it is not; RBL_E_NO_MEDIA.
RBL_API uint32_t rblProbeMedia(const char* path, uint32_t fps, RBLMEDIA* media);

// rblProbeMedia of the image sequence pattern names (a file name whose
// number is "%0Nd", any other '%' written "%%"), from the image numbered
// first on, read as one clip at fps (0: 30). RBL_MEDIA_SEQUENCE is set;
// the statuses as for rblProbeMedia.
RBL_API uint32_t rblProbeSequence(const char* pattern, uint32_t first, uint32_t fps, RBLMEDIA* media);

// The source range a clip of the probed media has at a list's rate fps:
// start and start plus length, one for one where fps is dwFrameRate (29.97
// in a list at 30), else converted by the time they last at the picture
// rate dwRateNum/dwRateDen (so 01:00:00;00 at 29.97 drop frame is
// 01:00:00:00 at 25). RBL_OK when exact; RBL_E_RATE when they do not
// convert to whole frames, with the nearest frames filled; RBL_E_ARGUMENT
// for a null pointer, RBL_E_OPTIONS for fps 0 or a range past 2^32 frames.
RBL_API uint32_t rblMediaRange(const RBLMEDIA* media, uint32_t fps, uint32_t* srcIn, uint32_t* srcOut);

// Writes a poster frame of the media at path, as a JPEG, through write:
// the picture frame frames after its first (a clip's source in less
// media's dwStart), or its last where it has fewer, scaled to width pixels
// (16 to 1024) and a height that keeps its shape. media is what
// rblProbeMedia or rblProbeSequence gave of that path. Decodes from the
// key picture before; gives up after ten seconds. RBL_OK, RBL_E_ARGUMENT
// (a null path, media or write, or a media's dwSize too small),
// RBL_E_OPTIONS (a width out of range), RBL_E_MEDIA (no picture to decode,
// why in no field: the probe says more), RBL_E_WRITE, RBL_E_NO_MEDIA.
RBL_API uint32_t rblMediaPoster(const char* path, const RBLMEDIA* media, uint32_t frame, uint32_t width,
                                RBLWRITEPROC write, void* user);

// The name of a status of this header ("RBL_E_LINES"), or null.
RBL_API const char* rblStatusName(uint32_t status);

#ifdef __cplusplus
}
#endif
