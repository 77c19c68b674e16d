#include "store/stored_clip.h"

#include <algorithm>
#include <memory>

namespace {

// A clip object of the plain class's layout that lends the stored clip's
// texts: what the clip-control layer's copy reads from.
constexpr int32_t kShellTable[3] = {0, offsetof(HXCLIPLAYOUT, range), offsetof(HXCLIPLAYOUT, record)};

template <size_t N>
bool AllZero(const uint8_t (&bytes)[N]) noexcept {
  return std::all_of(bytes, bytes + N, [](uint8_t b) { return b == 0; });
}

template <size_t N>
void Take(uint8_t (&to)[N], const void* from) noexcept {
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

  Extra extra;
  Take(extra.head16, headBytes + 16);
  Take(extra.head24, headBytes + 24);
  Take(extra.head40, headBytes + 40);
  Take(extra.range, rangeBytes + 16);
  Take(extra.record20, recordBytes + 20);
  Take(extra.record32, recordBytes + 32);
  Take(extra.record52, recordBytes + 52);
  Take(extra.record80, recordBytes + 80);
  Take(extra.record92, recordBytes + 92);
  const bool plain = AllZero(extra.head16) && AllZero(extra.head24) && AllZero(extra.head40) &&
                     AllZero(extra.range) && AllZero(extra.record20) && AllZero(extra.record32) &&
                     AllZero(extra.record52) && AllZero(extra.record80) && AllZero(extra.record92);

  // Every allocation before anything is kept.
  auto clipName = decltype(m_clipName)::Make(record.pszClip);
  decltype(m_fileName)::Made fileName;
  std::unique_ptr<Extra> side;
  try {
    fileName = decltype(m_fileName)::Make(record.pszFile);
    if (!plain) side = std::make_unique<Extra>(extra);
  } catch (...) {
    decltype(m_clipName)::Drop(clipName);
    decltype(m_fileName)::Drop(fileName);
    throw;
  }
  m_clipName.Assign(clipName);
  m_fileName.Assign(fileName);
  m_extra = side.release();

  m_value = head.qwValue;
  m_mark = head.dwMark;
  m_in = range.dwIn;
  m_dur = range.dwDur;
  m_srcIn = record.dwSrcIn;
  m_srcOut = record.dwSrcOut;
  m_rangeIn = record.dwRangeIn;
  m_rangeOut = record.dwRangeOut;
  m_oneFrame = record.lOneFrame;
  m_user1 = record.dwUser1;
  m_user2 = record.dwUser2;
  m_created = record.llCreated;
  m_lineFlags = record.dwLineFlags;
  m_recIn = record.dwRecIn;
  m_recOut = record.dwRecOut;
}

StoredClip::~StoredClip() { delete m_extra; }

void StoredClip::SetClipName(const char* name) {
  auto made = decltype(m_clipName)::Make(name);
  m_clipName.Assign(made);
}

int StoredClip::CopyTo(CMasterClip* to, uint32_t in, bool lendFile) const noexcept {
  HXCLIPLAYOUT shell;
  std::memset(&shell, 0, sizeof shell);
  shell.head.pvbTable = kShellTable;
  shell.head.qwValue = m_value;
  shell.head.dwMark = m_mark;
  shell.range.dwIn = in;
  shell.range.dwDur = m_dur;
  HXCLIP& record = shell.record;
  record.dwSrcIn = m_srcIn;
  record.dwSrcOut = m_srcOut;
  record.dwRangeIn = m_rangeIn;
  record.dwRangeOut = m_rangeOut;
  record.lOneFrame = m_oneFrame;
  record.dwUser1 = m_user1;
  record.dwUser2 = m_user2;
  record.llCreated = m_created;
  record.dwLineFlags = m_lineFlags;
  record.dwRecIn = m_recIn;
  record.dwRecOut = m_recOut;
  // The layer only reads the names of the clip it copies from.
  record.pszClip = const_cast<char*>(ClipName());
  record.pszFile = const_cast<char*>(FileName());
  if (m_extra != nullptr) {
    auto* headBytes = reinterpret_cast<uint8_t*>(&shell.head);
    auto* rangeBytes = reinterpret_cast<uint8_t*>(&shell.range);
    auto* recordBytes = reinterpret_cast<uint8_t*>(&shell.record);
    std::memcpy(headBytes + 16, m_extra->head16, sizeof m_extra->head16);
    std::memcpy(headBytes + 24, m_extra->head24, sizeof m_extra->head24);
    std::memcpy(headBytes + 40, m_extra->head40, sizeof m_extra->head40);
    std::memcpy(rangeBytes + 16, m_extra->range, sizeof m_extra->range);
    std::memcpy(recordBytes + 20, m_extra->record20, sizeof m_extra->record20);
    std::memcpy(recordBytes + 32, m_extra->record32, sizeof m_extra->record32);
    std::memcpy(recordBytes + 52, m_extra->record52, sizeof m_extra->record52);
    std::memcpy(recordBytes + 80, m_extra->record80, sizeof m_extra->record80);
    std::memcpy(recordBytes + 92, m_extra->record92, sizeof m_extra->record92);
  }
  if (hxClipCopy(to, &shell) == 0) return 0;
  if (!lendFile) return -1;
  // Only a name on the heap needs memory, and a stored clip name never goes
  // there (eight characters): the copy is made without the file name, which
  // is then lent.
  record.pszFile = nullptr;
  if (hxClipCopy(to, &shell) != 0) return -1;
  to->Record().pszFile = const_cast<char*>(FileName());
  return 0;
}
