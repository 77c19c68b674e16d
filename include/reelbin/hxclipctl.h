// Clip classes shared by the host, the library and the clip-control layer.
//
// A clip object is a CMasterClip: its CClip part carries a mark flag and an
// opaque 8-byte value, its virtual base CTCRange the clip's place on a
// timeline, and its virtual base HXCLIP the clip record (names, source
// points, times, EDL values). The record also travels on its own as one EDL
// line. The layout below is shared with hosts built by other compilers of the
// same ABI, so every offset is fixed and checked.
//
// Names are owned by the clip object: the record's name pointers point into
// storage the object manages and copies deeply. A null clip name means "no
// name" and sorts before every name.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  if defined(HXCLIPCTL_BUILD)
#    define HXCLIPCTL_API __declspec(dllexport)
#  else
#    define HXCLIPCTL_API __declspec(dllimport)
#  endif
#else
#  define HXCLIPCTL_API __attribute__((visibility("default")))
#endif

// The clip record: 188 bytes at 4-byte alignment, so the name pointers sit at
// offsets 36 and 44.
#pragma pack(push, 4)
struct HXCLIP {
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
};
#pragma pack(pop)

static_assert(sizeof(HXCLIP) == 188);
static_assert(offsetof(HXCLIP, dwSrcOut) == 4);
static_assert(offsetof(HXCLIP, dwRangeIn) == 8);
static_assert(offsetof(HXCLIP, dwRangeOut) == 12);
static_assert(offsetof(HXCLIP, lOneFrame) == 16);
static_assert(offsetof(HXCLIP, dwUser1) == 24);
static_assert(offsetof(HXCLIP, dwUser2) == 28);
static_assert(offsetof(HXCLIP, pszClip) == 36);
static_assert(offsetof(HXCLIP, pszFile) == 44);
static_assert(offsetof(HXCLIP, llCreated) == 68);
static_assert(offsetof(HXCLIP, dwLineFlags) == 76);
static_assert(offsetof(HXCLIP, dwRecIn) == 84);
static_assert(offsetof(HXCLIP, dwRecOut) == 88);

// A place on a timeline: in point plus duration is the exclusive end.
class HXCLIPCTL_API CTCRange {
public:
  CTCRange() noexcept;
  CTCRange(const CTCRange& other) noexcept;
  CTCRange& operator=(const CTCRange& other) noexcept;
  virtual ~CTCRange();

  uint32_t dwIn;             // part offset 8: timeline in point
  uint32_t dwDur;            // part offset 12: timeline duration
  uint8_t bReserved[160];    // part offsets 16 to 175
};

class HXCLIPCTL_API CClip : protected virtual CTCRange, protected virtual HXCLIP {
public:
  // The clip's two parts. Every field of the timeline place and of the record
  // is reached through these.
  HXCLIP& Record() noexcept { return *this; }
  const HXCLIP& Record() const noexcept { return *this; }
  CTCRange& Range() noexcept { return *this; }
  const CTCRange& Range() const noexcept { return *this; }
  CClip() noexcept;
  // A clip built from a record: the whole record is copied (names included;
  // a null record gives an empty clip), the timeline place is `in` and `dur`,
  // and `user` is kept as the host's pointer.
  CClip(const HXCLIP* record, uint32_t in, uint32_t dur, void* user);
  CClip(const CClip& other);
  CClip& operator=(const CClip& other);
  ~CClip() override;

  // The text becomes the clip name (null clears it); 0 on success.
  int SetClipName(const char* name);
  // The text becomes the file name (null clears it); 0 on success.
  int SetName(const char* name);
  int SetCreationTime(int64_t created) noexcept;
  // Copies the zero-terminated src into dst, writing at most n bytes: the
  // terminating zero only if it fits. A null src copies the empty name.
  // 0, or -1 for a null dst with n > 0.
  int GetString(char* dst, const char* src, uint64_t n) const noexcept;
  // Fills a record from this clip's record part, name pointers included: the
  // record is valid only while this clip lives unchanged. 0, or -1 for null.
  int GetClip(HXCLIP* record) const noexcept;
  // The clip's length in its file: source out minus source in, wrapping.
  uint32_t ClipDur() const noexcept;

  uint64_t qwValue;          // 8: opaque to the library
  uint32_t dwReserved16;     // 16
  uint32_t dwMark;           // 20: 1 marked, 0 not marked
  void* pUser;               // 24: the host's pointer of the record constructor
  uint8_t bReserved32[16];   // 32 to 47

protected:
  // Makes this clip's CClip part and both virtual bases a copy of other's,
  // with fresh copies of its names; unchanged if an allocation throws.
  void CopyClip(const CClip& other);

private:
  void FreeNames() noexcept;
};

class HXCLIPCTL_API CMasterClip : public CClip {
public:
  CMasterClip() noexcept;
  // A lookup key: the clip name is `name`, everything else empty.
  explicit CMasterClip(const char* name);
  // The clip's names, points, record, timeline place and CClip data (mark
  // flag, 8-byte value, host pointer); a null clip gives an empty clip.
  explicit CMasterClip(const CClip* clip);
  CMasterClip(const CMasterClip& other);
  CMasterClip& operator=(const CMasterClip& other);
  ~CMasterClip() override;

  // A whole copy of another clip, mark flag and 8-byte value included.
  int SetClip(const CMasterClip& other);
  // Timeline in point = in; the duration is kept.
  void ResetIn(uint32_t in) noexcept;

  uint8_t bReserved48[1552]; // 48 to 1599; the virtual bases follow
};

// The places hosts rely on, for the Itanium C++ ABI on x86-64 (GCC, Clang,
// MinGW): CClip data from 8 to 47, then in a CClip the CTCRange part at 48 and
// the HXCLIP part at 224; in a CMasterClip the CTCRange part at 1600 and the
// HXCLIP part at 1776. Offsets inside the classes are checked by the tests,
// since offsetof does not apply to classes with virtual bases.
#if defined(__x86_64__) && !defined(_MSC_VER)
static_assert(sizeof(CTCRange) == 176);
static_assert(sizeof(CClip) == 416);
static_assert(sizeof(CMasterClip) == 1968);
#endif

// Name helpers. A clip name has at most eight significant characters.
// padClip: in place, the name becomes n characters, padded with blanks or cut,
// and terminated (reads at most n bytes, writes n + 1 bytes).
HXCLIPCTL_API void padClip(char* name, long n) noexcept;
HXCLIPCTL_API void padClip(unsigned char* name, long n) noexcept;
// termClip: in place, the text is cut to at most n characters (may write the
// byte at index n).
HXCLIPCTL_API void termClip(char* text, long n) noexcept;
// strcmpClip: 0 when the two names are equal as clip names, that is over
// their first eight characters with a missing character counting as a blank
// (null is the empty name). Otherwise negative or positive as the first
// differing byte, unsigned, orders them.
HXCLIPCTL_API int strcmpClip(const unsigned char* a, const char* b) noexcept;
// IsSpecialClip: nonzero for the reserved generator clip names, those that
// begin, letter case ignored, with "::Black", "::Bars", "::Test" or "::VTR_TC".
HXCLIPCTL_API int IsSpecialClip(const char* name) noexcept;
HXCLIPCTL_API int IsSpecialClip(const unsigned char* name) noexcept;
