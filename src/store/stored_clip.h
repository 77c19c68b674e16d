// A stored clip: what a copy out of the store gives back, and nothing else.
//
// A clip object is 1968 bytes, but a copy of it carries only the head's
// data (the 8-byte value, the mark, the host pointer and the head's other
// copied bytes), the range part (the timeline place and its reserved bytes),
// the 188-byte record and the two names. A stored clip keeps those, laid
// out so that a common clip costs one slot of 80 bytes:
//   - the timeline place, the mark and the record fields that a host's
//     clip commonly sets (source points, creation time, first extra value)
//     in fixed fields;
//   - a clip name of up to 8 characters inline (the store cuts names to
//     8), a longer one on the heap; a null name stays null;
//   - the file name in one of four ways: none (null); whole inline, up to
//     30 characters; in two pieces, its folder (up to the last '/' or '\\')
//     in the clip space's folder table (store/folders.h), shared with every
//     clip of that folder, and the rest inline, up to 30 characters; or
//     whole on the heap, when it has no such piece or is longer than
//     kMaxPieced;
//   - the 8-byte value and the record's range, one-frame, second extra,
//     line flag and record points in a small side block, and with them every
//     other copied byte (the head's and the range part's reserved bytes, the
//     record's unused ones, the host pointer) in a whole one; a clip whose
//     such bytes are all zero has neither. The slot has one pointer for the
//     file name's folder or heap text and the side block: with a side block
//     it points there, and the side block holds the other.
// CopyTo writes the host's (or the library's scratch) clip object with
// every byte a host can observe as a copy of the original object gives it,
// the file name whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <reelbin/hxclipctl.h>

#include "store/folders.h"

// At a 16-byte alignment an 80-byte slot always lies across two cache
// lines, never three.
class alignas(16) StoredClip {
public:
  // The longest file name kept in pieces: it always fits a CMasterClip's
  // own name area (reelbin/hxclipctl.h), so that a copy of it into one
  // needs no memory.
  static constexpr size_t kMaxPieced = 1023;

  // A copy of the clip, its file name's folder from folders; throws
  // std::bad_alloc, with nothing kept and folders as it was, when a long
  // name, the folder or the side block cannot be allocated.
  StoredClip(const CMasterClip& from, Folders& folders);
  ~StoredClip();
  StoredClip(const StoredClip&) = delete;
  StoredClip& operator=(const StoredClip&) = delete;

  // The file name whole, as one text (null when unset): put together in
  // its own bytes when the clip keeps it in pieces.
  class FilePath {
  public:
    explicit FilePath(const StoredClip& clip) noexcept;
    FilePath(const FilePath&) = delete;
    FilePath& operator=(const FilePath&) = delete;
    const char* Text() const noexcept { return m_text; }
    size_t Length() const noexcept { return m_length; }

  private:
    const char* m_text = nullptr;
    size_t m_length = 0;  // when not on the heap, where it is not counted
    char m_joined[kMaxPieced + 1];
  };

  // The clip name as the record holds it: null when unset.
  const char* ClipName() const noexcept {
    switch (ClipKind()) {
      case kInline:
        return m_clip;
      case kHeap:
        return HeapClipName();
      default:
        return nullptr;
    }
  }
  uint32_t In() const noexcept { return m_in; }
  uint32_t Duration() const noexcept { return m_dur; }
  uint32_t SourceIn() const noexcept { return m_srcIn; }
  uint32_t SourceOut() const noexcept { return m_srcOut; }
  void ResetIn(uint32_t in) noexcept { m_in = in; }
  void SetPlace(uint32_t in, uint32_t dur) noexcept {
    m_in = in;
    m_dur = dur;
  }
  void SetMark(uint32_t mark) noexcept { m_mark = mark; }
  // The clip name becomes name (null: none); throws std::bad_alloc, the name
  // kept, when a long one cannot be allocated.
  void SetClipName(const char* name);

  // A whole copy into a clip object, with the timeline in point in: 0, or -1
  // with to unchanged when a name cannot be copied into it. With lendFile a
  // file name on the heap that cannot be copied is lent instead: to points
  // at this clip's own text, never freed by to, valid while this clip lives
  // unchanged; the copy into a CMasterClip then cannot fail (a file name
  // kept otherwise needs no memory there).
  int CopyTo(CMasterClip* to, uint32_t in, bool lendFile = false) const noexcept;

  // A stored clip's slot.
  static constexpr size_t kBytes = 80;
  // The allocation a clip with data in its reserved bytes makes besides.
  static constexpr size_t SideBlockBytes() noexcept;
  // The one a clip makes whose reserved bytes are all zero, but not its
  // 8-byte value or a record field that few clips set.
  static constexpr size_t SeldomBlockBytes() noexcept;

private:
  // Bytes a copy carries that are zero in most clips, so kept apart: the
  // record fields that only some hosts and edits set, in a small block, and
  // with them, when any is not zero, the bytes the library gives no meaning.
  struct Seldom {
    uint64_t value;  // the head's 8-byte value
    uint32_t rangeIn;
    uint32_t rangeOut;
    int32_t oneFrame;
    uint32_t user2;
    uint32_t lineFlags;
    uint32_t recIn;
    uint32_t recOut;
    uint32_t reservedToo;  // not 0: this is the first part of an Extra
    const void* file;      // the file name's folder or heap text, or null
  };
  struct Extra {
    Seldom seldom;
    uint8_t head16[4];    // head bytes 16 to 19
    uint8_t head24[8];    // the host pointer of the record constructor
    uint8_t head40[8];    // head bytes 40 to 47
    uint8_t range[160];   // range part bytes 16 to 175
    uint8_t record20[4];
    uint8_t record32[4];
    uint8_t record52[16];
    uint8_t record80[4];
    uint8_t record92[96];
  };
  static_assert(offsetof(Extra, seldom) == 0, "a side block with reserved bytes begins as a small one");

  // How a name is kept (m_kinds: the clip name's in bits 0-1, the file
  // name's in bits 2-3; bit 4 set when m_ref is the side block).
  enum Kind : uint8_t { kNone = 0, kInline = 1, kHeap = 2, kPieces = 3 };
  static constexpr uint8_t kSideBit = 0x10;
  static constexpr size_t kClipInline = 9;   // 8 characters and the zero
  static constexpr size_t kFileInline = 30;  // no zero when all 30 are used

  Kind ClipKind() const noexcept { return static_cast<Kind>(m_kinds & 3u); }
  Kind FileKind() const noexcept { return static_cast<Kind>((m_kinds >> 2) & 3u); }
  bool HasSide() const noexcept { return (m_kinds & kSideBit) != 0; }
  const Seldom* Side() const noexcept { return HasSide() ? static_cast<const Seldom*>(m_ref) : nullptr; }
  const void* FilePointer() const noexcept { return HasSide() ? Side()->file : m_ref; }
  const char* HeapClipName() const noexcept {
    char* heap;
    std::memcpy(&heap, m_clip, sizeof heap);
    return heap;
  }
  size_t InlineFileLength() const noexcept { return strnlen(m_file, kFileInline); }
  // A file name kept inline or in pieces: the folder's text (none for a
  // whole one) and the inline rest.
  struct Pieces {
    const char* folder = nullptr;
    size_t folderLength = 0;
    size_t rest = 0;
    size_t Length() const noexcept { return folderLength + rest; }
  };
  Pieces PiecesOf() const noexcept;
  // The text and its zero at to, which has room bytes (more than Length).
  void WritePieces(const Pieces& pieces, char* to, size_t room) const noexcept;
  void FreeClipName() noexcept;
  void WriteParts(HXCLIPHEAD& head, CTCRange& range, HXCLIP& record, uint32_t in) const noexcept;

  // What a descent and the timeline read first, in the slot's first bytes:
  // the place and the clip name.
  uint32_t m_in;
  uint32_t m_dur;
  // The text, or a heap name's pointer at an 8-byte offset, so that a leak
  // checker that scans for pointers finds it.
  char m_clip[kClipInline];
  uint8_t m_kinds;
  char m_file[kFileInline];  // the whole file name or the part after its folder
  uint32_t m_srcIn;
  uint32_t m_srcOut;
  int64_t m_created;
  const void* m_ref;  // the side block, or the file name's folder or heap text, or null
  uint32_t m_mark;
  uint32_t m_user1;
};

constexpr size_t StoredClip::SideBlockBytes() noexcept { return sizeof(Extra); }
constexpr size_t StoredClip::SeldomBlockBytes() noexcept { return sizeof(Seldom); }

static_assert(sizeof(StoredClip) == StoredClip::kBytes, "a stored clip is one slot of kBytes");
