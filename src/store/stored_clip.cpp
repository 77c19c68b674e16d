// The stored clip's copies in and out (store/stored_clip.h).
#include "store/stored_clip.h"

#include <memory>
#include <new>

namespace {

// The table of a clip object of the plain class's layout.
constexpr int32_t kShellTable[3] = {0, offsetof(HXCLIPLAYOUT, range), offsetof(HXCLIPLAYOUT, record)};

// The OR of n bytes (a multiple of 4), read a word at a time: an add reads
// every reserved byte, and nearly all of them are zero.
uint64_t Bits(const uint8_t* bytes, size_t n) noexcept {
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    bits |= word;
  }
  for (; i < n; i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    bits |= word;
  }
  return bits;
}

template <size_t N>
void Take(uint8_t (&to)[N], const uint8_t* from) noexcept {
  std::memcpy(to, from, N);
}

// A heap copy of a text, owned until the stored clip keeps it.
std::unique_ptr<char[]> HeapCopy(const char* text, size_t length) {
  std::unique_ptr<char[]> heap(new char[length + 1]);
  std::memcpy(heap.get(), text, length + 1);
  return heap;
}

// A folder held until the stored clip keeps it.
struct HeldFolder {
  const Folders::Folder* folder = nullptr;
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() {
    if (folder != nullptr) Folders::Release(folder);
  }
};

// Where a path's folder ends: one past its last separator, or 0.
size_t FolderLength(const char* path, size_t length) noexcept {
  for (size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/' || path[i - 1] == '\\') return i;
  }
  return 0;
}

}  // namespace

StoredClip::StoredClip(const CMasterClip& from, Folders& folders) {
  const HXCLIPHEAD& head = from;
  const CTCRange& range = from.Range();
  const HXCLIP& record = from.Record();
  const auto* headBytes = reinterpret_cast<const uint8_t*>(&head);
  const auto* rangeBytes = reinterpret_cast<const uint8_t*>(&range);
  const auto* recordBytes = reinterpret_cast<const uint8_t*>(&record);

  const uint64_t reserved = Bits(headBytes + 16, 4) | Bits(headBytes + 24, 8) | Bits(headBytes + 40, 8) |
                            Bits(rangeBytes + 16, sizeof(Extra::range)) | Bits(recordBytes + 20, 4) |
                            Bits(recordBytes + 32, 4) | Bits(recordBytes + 52, 16) | Bits(recordBytes + 80, 4) |
                            Bits(recordBytes + 92, sizeof(Extra::record92));
  const uint64_t seldom = head.qwValue | record.dwRangeIn | record.dwRangeOut |
                          static_cast<uint32_t>(record.lOneFrame) | record.dwUser2 | record.dwLineFlags |
                          record.dwRecIn | record.dwRecOut;

  // Every allocation before anything is kept, each owned by a holder that
  // gives it back if a later one throws; the side block's is the last, so
  // that nothing after it can throw. (No holder is declared before a try
  // and filled inside it: GCC 12 at -O3 drops the null such a holder starts
  // with when its allocation throws, and the handler then frees what the
  // stack held.)
  const char* clipName = record.pszClip;
  const size_t clipLength = clipName != nullptr ? std::strlen(clipName) : 0;
  std::unique_ptr<char[]> clipHeap = clipName != nullptr && clipLength >= kClipInline
                                         ? HeapCopy(clipName, clipLength)
                                         : nullptr;

  const char* file = record.pszFile;
  const size_t fileLength = file != nullptr ? std::strlen(file) : 0;
  Kind fileKind = file == nullptr ? kNone : kInline;
  size_t folderLength = 0;
  if (fileLength > kFileInline) {
    folderLength = FolderLength(file, fileLength);
    fileKind = folderLength != 0 && fileLength - folderLength <= kFileInline && fileLength <= kMaxPieced ? kPieces
                                                                                                          : kHeap;
  }
  std::unique_ptr<char[]> fileHeap = fileKind == kHeap ? HeapCopy(file, fileLength) : nullptr;
  HeldFolder folder;
  if (fileKind == kPieces) folder.folder = folders.Acquire(file, static_cast<uint32_t>(folderLength));

  Seldom* side = nullptr;
  if ((reserved | seldom) != 0) {
    if (reserved != 0) {
      auto* whole = new Extra;
      Take(whole->head16, headBytes + 16);
      Take(whole->head24, headBytes + 24);
      Take(whole->head40, headBytes + 40);
      Take(whole->range, rangeBytes + 16);
      Take(whole->record20, recordBytes + 20);
      Take(whole->record32, recordBytes + 32);
      Take(whole->record52, recordBytes + 52);
      Take(whole->record80, recordBytes + 80);
      Take(whole->record92, recordBytes + 92);
      side = &whole->seldom;
      side->reservedToo = 1;
    } else {
      side = new Seldom;
      side->reservedToo = 0;
    }
    side->value = head.qwValue;
    side->rangeIn = record.dwRangeIn;
    side->rangeOut = record.dwRangeOut;
    side->oneFrame = record.lOneFrame;
    side->user2 = record.dwUser2;
    side->lineFlags = record.dwLineFlags;
    side->recIn = record.dwRecIn;
    side->recOut = record.dwRecOut;
  }

  // Nothing throws from here on.
  Kind clipKind = kNone;
  if (clipHeap != nullptr) {
    char* const heap = clipHeap.release();
    std::memcpy(m_clip, &heap, sizeof heap);
    clipKind = kHeap;
  } else if (clipName != nullptr) {
    std::memcpy(m_clip, clipName, clipLength + 1);
    clipKind = kInline;
  }
  const void* filePointer = nullptr;
  if (fileKind == kInline) {
    std::memcpy(m_file, file, fileLength);
    if (fileLength < kFileInline) m_file[fileLength] = '\0';
  } else if (fileKind == kPieces) {
    const size_t leaf = fileLength - folderLength;
    std::memcpy(m_file, file + folderLength, leaf);
    if (leaf < kFileInline) m_file[leaf] = '\0';
    filePointer = folder.folder;
    folder.folder = nullptr;
  } else if (fileKind == kHeap) {
    filePointer = fileHeap.release();
  }
  m_kinds = static_cast<uint8_t>(clipKind | (fileKind << 2) | (side != nullptr ? kSideBit : 0));
  if (side != nullptr) {
    side->file = filePointer;
    m_ref = side;
  } else {
    m_ref = filePointer;
  }

  m_mark = head.dwMark;
  m_in = range.dwIn;
  m_dur = range.dwDur;
  m_srcIn = record.dwSrcIn;
  m_srcOut = record.dwSrcOut;
  m_user1 = record.dwUser1;
  m_created = record.llCreated;
}

StoredClip::~StoredClip() {
  FreeClipName();
  if (FileKind() == kHeap) {
    delete[] static_cast<const char*>(FilePointer());
  } else if (FileKind() == kPieces) {
    Folders::Release(static_cast<const Folders::Folder*>(FilePointer()));
  }
  if (const Seldom* side = Side(); side != nullptr && side->reservedToo != 0) {
    delete reinterpret_cast<const Extra*>(side);  // its first member
  } else {
    delete side;
  }
}

void StoredClip::FreeClipName() noexcept {
  if (ClipKind() == kHeap) delete[] HeapClipName();
  m_kinds = static_cast<uint8_t>(m_kinds & ~3u);
}

void StoredClip::SetClipName(const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  std::unique_ptr<char[]> heap = name != nullptr && length >= kClipInline ? HeapCopy(name, length) : nullptr;
  FreeClipName();
  Kind kind = kNone;
  if (heap != nullptr) {
    char* const text = heap.release();
    std::memcpy(m_clip, &text, sizeof text);
    kind = kHeap;
  } else if (name != nullptr) {
    std::memmove(m_clip, name, length + 1);  // the name may be this clip's own
    kind = kInline;
  }
  m_kinds = static_cast<uint8_t>(m_kinds | kind);
}

StoredClip::Pieces StoredClip::PiecesOf() const noexcept {
  Pieces pieces{nullptr, 0, InlineFileLength()};
  if (FileKind() == kPieces) {
    const auto* folder = static_cast<const Folders::Folder*>(FilePointer());
    pieces.folder = folder->Text();
    pieces.folderLength = folder->Length();
  }
  return pieces;
}

void StoredClip::WritePieces(const Pieces& pieces, char* to, size_t room) const noexcept {
  if (pieces.folder != nullptr) {
    std::memcpy(to, pieces.folder, pieces.folderLength);
    to += pieces.folderLength;
  }
  // The whole inline part when there is room for it: a copy of a fixed
  // size is a few moves, not a call.
  if (pieces.folderLength + kFileInline <= room) {
    std::memcpy(to, m_file, kFileInline);
  } else {
    std::memcpy(to, m_file, pieces.rest);
  }
  to[pieces.rest] = '\0';
}

StoredClip::FilePath::FilePath(const StoredClip& clip) noexcept {
  switch (clip.FileKind()) {
    case kNone:
      return;
    case kHeap:
      m_text = static_cast<const char*>(clip.FilePointer());
      m_length = std::strlen(m_text);
      return;
    case kInline:
    case kPieces: {
      const Pieces pieces = clip.PiecesOf();
      m_length = pieces.Length();
      clip.WritePieces(pieces, m_joined, sizeof m_joined);
      m_text = m_joined;
      return;
    }
  }
}

// Every byte of the three places that a copy writes, but the names.
void StoredClip::WriteParts(HXCLIPHEAD& head, CTCRange& range, HXCLIP& record, uint32_t in) const noexcept {
  // A clip without a side block has zeros there. Copied from a block of
  // zeros rather than set: the compilers set a run this long with a string
  // instruction, slow to start, and copy it with vector moves.
  static constexpr Extra kZeros{};
  const Seldom* side = Side();
  const Seldom& seldom = side != nullptr ? *side : kZeros.seldom;
  const bool whole = side != nullptr && side->reservedToo != 0;
  const Extra& extra = whole ? *reinterpret_cast<const Extra*>(side) : kZeros;
  head.qwValue = seldom.value;
  head.dwMark = m_mark;
  range.dwIn = in;
  range.dwDur = m_dur;
  record.dwSrcIn = m_srcIn;
  record.dwSrcOut = m_srcOut;
  record.dwRangeIn = seldom.rangeIn;
  record.dwRangeOut = seldom.rangeOut;
  record.lOneFrame = seldom.oneFrame;
  record.dwUser1 = m_user1;
  record.dwUser2 = seldom.user2;
  record.llCreated = m_created;
  record.dwLineFlags = seldom.lineFlags;
  record.dwRecIn = seldom.recIn;
  record.dwRecOut = seldom.recOut;
  auto* headBytes = reinterpret_cast<uint8_t*>(&head);
  auto* rangeBytes = reinterpret_cast<uint8_t*>(&range);
  auto* recordBytes = reinterpret_cast<uint8_t*>(&record);
  std::memcpy(headBytes + 16, extra.head16, sizeof extra.head16);
  std::memcpy(headBytes + 24, extra.head24, sizeof extra.head24);
  std::memcpy(headBytes + 40, extra.head40, sizeof extra.head40);
  std::memcpy(rangeBytes + 16, extra.range, sizeof extra.range);
  std::memcpy(recordBytes + 20, extra.record20, sizeof extra.record20);
  std::memcpy(recordBytes + 32, extra.record32, sizeof extra.record32);
  std::memcpy(recordBytes + 52, extra.record52, sizeof extra.record52);
  std::memcpy(recordBytes + 80, extra.record80, sizeof extra.record80);
  std::memcpy(recordBytes + 92, extra.record92, sizeof extra.record92);
}

int StoredClip::CopyTo(CMasterClip* to, uint32_t in, bool lendFile) const noexcept {
  const char* clipName = ClipName();
  // Whether both names go into the object's own name area: the layer keeps
  // a clip name of up to 63 characters in bytes 48 to 111 of an object with
  // at least 128 bytes between its head and its first part, and a file name
  // in the rest (reelbin/hxclipctl.h). Such names need no memory, so a copy
  // that sets them one by one cannot fail half way.
  constexpr size_t kClipSlot = 64;
  const int32_t* table = to->pvbTable;
  const int32_t first = table[1] < table[2] ? table[1] : table[2];
  if (first >= 0 && static_cast<size_t>(first) >= sizeof(HXCLIPHEAD) + 2 * kClipSlot) {
    const size_t fileSlot = static_cast<size_t>(first) - sizeof(HXCLIPHEAD) - kClipSlot;
    const bool clipFits = ClipKind() != kHeap || strnlen(clipName, kClipSlot) < kClipSlot;
    const Kind fileKind = FileKind();
    const char* heapFile = fileKind == kHeap ? static_cast<const char*>(FilePointer()) : nullptr;
    const Pieces pieces = fileKind == kInline || fileKind == kPieces ? PiecesOf() : Pieces{};
    const bool fileFits = fileKind == kHeap ? strnlen(heapFile, fileSlot) < fileSlot : pieces.Length() < fileSlot;
    if (clipFits && fileFits) {
      WriteParts(*to, to->Range(), to->Record(), in);
      hxClipSetClipName(to, clipName);
      if (fileKind == kHeap || fileKind == kNone || (fileKind == kInline && pieces.rest < kFileInline)) {
        hxClipSetName(to, fileKind == kInline ? m_file : heapFile);  // a whole text with its zero
        return 0;
      }
      // A text to put together: the layer sets an empty name, which frees
      // the one it replaces and points the record at the file name's place,
      // and the text is then written there, once. (Handed a text just put
      // together elsewhere, the layer's read of it would wait for the
      // writes.)
      char* const place = reinterpret_cast<char*>(to) + sizeof(HXCLIPHEAD) + kClipSlot;
      hxClipSetName(to, "");
      if (to->Record().pszFile == place) {
        WritePieces(pieces, place, fileSlot);
      } else {
        const FilePath file(*this);
        hxClipSetName(to, file.Text());
      }
      return 0;
    }
  }
  // Otherwise the layer's one copy, which allocates first and then writes,
  // from a clip object of the plain layout that lends this clip's texts.
  const FilePath file(*this);
  HXCLIPLAYOUT shell;
  shell.head.pvbTable = kShellTable;
  WriteParts(shell.head, shell.range, shell.record, in);
  // The layer only reads the names of the clip it copies from.
  shell.record.pszClip = const_cast<char*>(clipName);
  shell.record.pszFile = const_cast<char*>(file.Text());
  if (hxClipCopy(to, &shell) == 0) return 0;
  // Only a heap text outlives this copy, to be lent.
  if (!lendFile || FileKind() != kHeap) return -1;
  // Only a name on the heap needs memory, and a stored clip name never goes
  // there (eight characters): the copy is made without the file name, which
  // is then lent.
  shell.record.pszFile = nullptr;
  if (hxClipCopy(to, &shell) != 0) return -1;
  to->Record().pszFile = const_cast<char*>(file.Text());
  return 0;
}
