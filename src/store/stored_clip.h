// A stored clip: what a copy out of the store gives back, and nothing else.
//
// A clip object is 1968 bytes, but a copy of it carries only the head's
// data (the 8-byte value, the mark, the host pointer and the head's other
// copied bytes), the range part (the timeline place and its reserved bytes),
// the 188-byte record and the two names. A stored clip keeps those, laid
// out so that a common clip costs one slot of 128 bytes:
//   - the timeline place, the mark and the record fields that a host's
//     clip commonly sets (source points, creation time, first extra value)
//     in fixed fields;
//   - the two names inline (a clip name of up to 14 characters, a file name
//     of up to 70, which holds most paths whole), longer ones on the heap; a
//     null name stays null;
//   - the 8-byte value and the record's range, one-frame, second extra,
//     line flag and record points in a small side block, and with them every
//     other copied byte (the head's and the range part's reserved bytes, the
//     record's unused ones, the host pointer) in a whole one; a clip whose
//     such bytes are all zero has neither.
// CopyTo writes the host's (or the library's scratch) clip object with
// every byte a host can observe as a copy of the original object gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <reelbin/hxclipctl.h>

class StoredClip {
public:
  // A copy of the clip; throws std::bad_alloc, with nothing kept, when a
  // long name or the side block cannot be allocated.
  explicit StoredClip(const CMasterClip& from);
  ~StoredClip();
  StoredClip(const StoredClip&) = delete;
  StoredClip& operator=(const StoredClip&) = delete;

  // The names as the record holds them: null when unset.
  const char* ClipName() const noexcept { return m_clipName.Text(); }
  const char* FileName() const noexcept { return m_fileName.Text(); }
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
  // file name that cannot be copied is lent instead: to points at this
  // clip's own text, never freed by to, valid while this clip lives
  // unchanged; the copy then cannot fail.
  int CopyTo(CMasterClip* to, uint32_t in, bool lendFile = false) const noexcept;

  // A stored clip's slot.
  static constexpr size_t kBytes = 128;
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

  void WriteParts(HXCLIPHEAD& head, CTCRange& range, HXCLIP& record, uint32_t in) const noexcept;
  bool NamesFitInPlace(const CMasterClip& to) const noexcept;

  // A name: inline when it fits, else on the heap; or none.
  template <size_t kInline>
  class Name {
  public:
    Name() noexcept = default;
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    ~Name() { Free(); }
    const char* Text() const noexcept {
      if (m_kind == kInlineText) return m_bytes;
      if (m_kind == kNone) return nullptr;
      char* heap;
      std::memcpy(&heap, m_bytes, sizeof heap);
      return heap;
    }
    // Whether the name is shorter than n characters, read no further than
    // needed: an inline name always is when n reaches the inline size.
    bool ShorterThan(size_t n) const noexcept {
      if (m_kind == kNone || (m_kind == kInlineText && kInline <= n)) return true;
      return strnlen(Text(), n) < n;
    }
    // A name for Assign, made before anything changes (throws std::bad_alloc).
    // The heap copy is owned until Assign takes it, so a Made that is never
    // assigned frees its copy itself.
    struct Made {
      const char* text = nullptr;
      size_t length = 0;
      std::unique_ptr<char[]> heap;
    };
    static Made Make(const char* text) {
      Made made{text, text != nullptr ? std::strlen(text) : 0, nullptr};
      if (text != nullptr && made.length >= kInline) {
        made.heap.reset(new char[made.length + 1]);
        std::memcpy(made.heap.get(), text, made.length + 1);
      }
      return made;
    }
    void Assign(Made& made) noexcept {
      Free();
      if (made.text == nullptr) {
        m_kind = kNone;
      } else if (made.heap != nullptr) {
        char* const heap = made.heap.release();
        std::memcpy(m_bytes, &heap, sizeof heap);
        m_kind = kHeapText;
      } else {
        std::memcpy(m_bytes, made.text, made.length);
        m_bytes[made.length] = '\0';
        m_kind = kInlineText;
      }
    }

  private:
    enum : uint8_t { kNone, kInlineText, kHeapText };
    void Free() noexcept {
      if (m_kind != kHeapText) return;
      delete[] const_cast<char*>(Text());
      m_kind = kNone;
    }
    static_assert(kInline >= sizeof(char*), "a heap name's pointer fits in place of the text");
    // The text or a heap name's pointer first, at the name's alignment, so
    // that a leak checker that scans for pointers finds it.
    char m_bytes[kInline];
    uint8_t m_kind = kNone;
  };

  // What a descent and the timeline read first, in the slot's first bytes:
  // the place and the clip name.
  uint32_t m_in;
  uint32_t m_dur;
  // At 8-byte offsets: a heap name's pointer is aligned.
  alignas(8) Name<15> m_clipName;
  uint32_t m_srcIn;
  uint32_t m_srcOut;
  int64_t m_created;
  Seldom* m_extra = nullptr;  // the side block, small or whole
  uint32_t m_mark;
  uint32_t m_user1;
  alignas(8) Name<71> m_fileName;
};

constexpr size_t StoredClip::SideBlockBytes() noexcept { return sizeof(Extra); }
constexpr size_t StoredClip::SeldomBlockBytes() noexcept { return sizeof(Seldom); }

static_assert(sizeof(StoredClip) == StoredClip::kBytes, "a stored clip is one slot of kBytes");
