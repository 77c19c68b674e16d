// The stored clip's copies in and out (store/stored_clip.h).
#include "store/stored_clip.h"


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

}  // namespace

StoredClip::StoredClip(const CMasterClip& from) {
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

  // Every allocation before anything is kept; each name frees itself if a
  // later one throws, and the side block's is the last, so that nothing
  // after it can throw. (No name is declared before a try and assigned
  // inside it: GCC 12 at -O3 drops the null such a name starts with when
  // its allocation throws, and the handler then frees what the stack held.)
  auto clipName = decltype(m_clipName)::Make(record.pszClip);
  auto fileName = decltype(m_fileName)::Make(record.pszFile);
  Seldom* side = nullptr;
  {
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
  }
  m_clipName.Assign(clipName);
  m_fileName.Assign(fileName);
  m_extra = side;

  m_mark = head.dwMark;
  m_in = range.dwIn;
  m_dur = range.dwDur;
  m_srcIn = record.dwSrcIn;
  m_srcOut = record.dwSrcOut;
  m_user1 = record.dwUser1;
  m_created = record.llCreated;
}

StoredClip::~StoredClip() {
  if (m_extra != nullptr && m_extra->reservedToo != 0) {
    delete reinterpret_cast<Extra*>(m_extra);  // its first member
  } else {
    delete m_extra;
  }
}

void StoredClip::SetClipName(const char* name) {
  auto made = decltype(m_clipName)::Make(name);
  m_clipName.Assign(made);
}

// Every byte of the three places that a copy writes, but the names.
void StoredClip::WriteParts(HXCLIPHEAD& head, CTCRange& range, HXCLIP& record, uint32_t in) const noexcept {
  // A clip without a side block has zeros there. Copied from a block of
  // zeros rather than set: the compilers set a run this long with a string
  // instruction, slow to start, and copy it with vector moves.
  static constexpr Extra kZeros{};
  const Seldom& seldom = m_extra != nullptr ? *m_extra : kZeros.seldom;
  const bool whole = m_extra != nullptr && m_extra->reservedToo != 0;
  const Extra& extra = whole ? *reinterpret_cast<const Extra*>(m_extra) : kZeros;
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

// Whether both names go into the object's own name area: the layer keeps a
// clip name of up to 63 characters in bytes 48 to 111 of an object with at
// least 128 bytes between its head and its first part, and a file name in
// the rest (reelbin/hxclipctl.h). Such names need no memory, so a copy that
// sets them one by one cannot fail half way.
bool StoredClip::NamesFitInPlace(const CMasterClip& to) const noexcept {
  constexpr size_t kClipSlot = 64;
  const int32_t* table = to.pvbTable;
  const int32_t first = table[1] < table[2] ? table[1] : table[2];
  if (first < 0 || static_cast<size_t>(first) < sizeof(HXCLIPHEAD) + 2 * kClipSlot) return false;
  const size_t fileSlot = static_cast<size_t>(first) - sizeof(HXCLIPHEAD) - kClipSlot;
  return m_clipName.ShorterThan(kClipSlot) && m_fileName.ShorterThan(fileSlot);
}

int StoredClip::CopyTo(CMasterClip* to, uint32_t in, bool lendFile) const noexcept {
  if (NamesFitInPlace(*to)) {
    WriteParts(*to, to->Range(), to->Record(), in);
    hxClipSetClipName(to, ClipName());
    hxClipSetName(to, FileName());
    return 0;
  }
  // Otherwise the layer's one copy, which allocates first and then writes,
  // from a clip object of the plain layout that lends this clip's texts.
  HXCLIPLAYOUT shell;
  shell.head.pvbTable = kShellTable;
  WriteParts(shell.head, shell.range, shell.record, in);
  // The layer only reads the names of the clip it copies from.
  shell.record.pszClip = const_cast<char*>(ClipName());
  shell.record.pszFile = const_cast<char*>(FileName());
  if (hxClipCopy(to, &shell) == 0) return 0;
  if (!lendFile) return -1;
  // Only a name on the heap needs memory, and a stored clip name never goes
  // there (eight characters): the copy is made without the file name, which
  // is then lent.
  shell.record.pszFile = nullptr;
  if (hxClipCopy(to, &shell) != 0) return -1;
  to->Record().pszFile = const_cast<char*>(FileName());
  return 0;
}
