// CMasterLookup: ordering, the name lookup, finds, cursors, removal,
// emptying and the host's callbacks.
//
// The name lookup takes one candidate: the last clip whose name sorts at or
// before the key (the first clip when every name sorts after it), and accepts
// it only when it agrees with the key over min(length of key, 8) characters.
// So with AA000001 and ABAAAAAA stored, the key AB finds nothing.
//
// Cursors are positions: a stored clip or the end. A cursor on a removed clip
// moves to the next clip; the layout updates clips in place, so cursors stay
// on their clip through it.
#include "store/master_lookup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "hxwin.h"

namespace {

constexpr size_t kNameChars = 8;

// Names as the store reads them: a missing name reads as the empty one.
const char* Text(const char* name) noexcept { return name != nullptr ? name : ""; }

// Unsigned byte order, a prefix first; a null name before every name.
bool NameBefore(const char* a, const char* b) noexcept {
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return std::strcmp(a, b) < 0;
}

}  // namespace

bool CMasterLookup::NameLess::operator()(const std::unique_ptr<CMasterClip>& a,
                                         const std::unique_ptr<CMasterClip>& b) const noexcept {
  return NameBefore(a->Record().pszClip, b->Record().pszClip);
}
bool CMasterLookup::NameLess::operator()(const std::unique_ptr<CMasterClip>& a, const char* b) const noexcept {
  return NameBefore(a->Record().pszClip, b);
}
bool CMasterLookup::NameLess::operator()(const char* a, const std::unique_ptr<CMasterClip>& b) const noexcept {
  return NameBefore(a, b->Record().pszClip);
}

CMasterLookup::CMasterLookup()
    : m_spare(m_clips.end()), m_cursor{m_clips.end(), m_clips.end()}, m_spacing(kDefaultSpacing) {
  hxOSZeroMemory(m_current, sizeof m_current);
}

CMasterLookup::~CMasterLookup() {
  try {
    Destroy();
  } catch (...) {
    // The owner empties the store before; nothing may escape a destructor.
  }
}

void CMasterLookup::SetOwner(void* handle, const ClipCallbacks* callbacks) noexcept {
  m_handle = handle;
  m_callbacks = callbacks;
}

size_t CMasterLookup::Count() const noexcept { return m_clips.size(); }

CMasterLookup::Position CMasterLookup::LookupName(const char* key) {
  if (m_clips.empty()) return m_clips.end();
  key = Text(key);
  Position candidate = m_clips.begin();
  if (m_clips.size() > 1) {
    const Position after = m_clips.upper_bound(key);
    if (after != m_clips.begin()) candidate = std::prev(after);
  }
  const size_t n = std::min(static_cast<size_t>(lstrlenA(key)), kNameChars);
  if (std::strncmp(Text((*candidate)->Record().pszClip), key, n) != 0) return m_clips.end();
  return candidate;
}

void CMasterLookup::Insert(const CMasterClip& clip) {
  if (!m_clips.insert(std::make_unique<CMasterClip>(clip)).second) {
    // The add resolves every collision first; a clip that is not stored must
    // not be reported as added.
    throw std::logic_error("clip name already stored");
  }
}

void CMasterLookup::MoveCursorsOff(Position removed) noexcept {
  const Position next = std::next(removed);
  for (Position* cursor : {&m_spare, &m_cursor[0], &m_cursor[1]}) {
    if (*cursor == removed) *cursor = next;
  }
}

uint32_t CMasterLookup::SelectValue(const CMasterClip& clip, uint32_t flags, bool next) const noexcept {
  switch (flags & RBN_SELECT_MASK) {
    case RBN_SELECT_SOURCE_OUT: return clip.Record().dwSrcOut;
    case RBN_SELECT_SOURCE_IN: return clip.Record().dwSrcIn;
    case RBN_SELECT_OUT_PLUS_ONE: return clip.Record().dwSrcOut + 1;
    case RBN_SELECT_LENGTH: return next ? clip.ClipDur() : clip.Record().dwSrcOut - clip.Record().dwSrcIn;
    case RBN_SELECT_SOURCE_IN_TOO: return clip.Record().dwSrcIn;
    default: return clip.Range().dwIn;
  }
}

uint32_t CMasterLookup::FindClips(const char* name, CMasterClip* clip, uint32_t flags) {
  const Position found = LookupName(name);
  if (found == m_clips.end()) return kNotFound;
  // strncpy semantics: at most eight bytes, the rest of the eight zero.
  const char* key = Text(name);
  const size_t length = strnlen(key, kNameChars);
  hxOSZeroMemory(m_current, sizeof m_current);
  hxOSCopyMemory(m_current, key, length);
  clip->SetClip(**found);
  return SelectValue(*clip, flags, false);
}

uint32_t CMasterLookup::FindNextClip(const char* name, CMasterClip* clip, uint32_t flags) {
  Position found;
  if (*Text(name) == '\0') {
    if (m_clips.empty()) return kNotFound;
    found = m_clips.begin();
  } else {
    found = LookupName(name);
    if (found == m_clips.end()) return kNotFound;
    if (++found == m_clips.end()) return kNotFound;
  }
  clip->SetClip(**found);
  return SelectValue(*clip, flags, true);
}

// Stepping through the store:
//
//   restart 1 ─► [A] ─► [B] ─► [C] ─► end: answers 0, cursor back on [A]
//
// so a walk lists every clip once and then starts over.
uint32_t CMasterLookup::GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector) {
  if (m_clips.empty()) return 0;
  Position& cursor = m_cursor[selector != 0 ? 1 : 0];
  if (cursor == m_clips.end()) {
    cursor = m_clips.begin();
    if (restart == 0) return 0;
  } else if (restart != 0) {
    cursor = m_clips.begin();
  }
  clip->SetClip(**cursor);
  ++cursor;
  return 1;
}

uint32_t CMasterLookup::GetCurrentClip(CMasterClip* clip) {
  if (m_current[0] == '\0') return 0;
  char key[kNameChars + 1] = {};
  hxOSCopyMemory(key, m_current, kNameChars);
  FindClips(key, clip, 0);
  return 1;
}

uint32_t CMasterLookup::DelClip(CMasterClip* clip, int32_t flag) {
  CMasterClip scratch(*clip);
  char key[kNameChars + 1] = {};
  clip->GetString(key, clip->Record().pszClip, kNameChars);
  const Position found = LookupName(key);
  if (found == m_clips.end()) return 0;

  uint32_t result = 0;
  if (std::strncmp(Text(clip->Record().pszClip), Text((*found)->Record().pszClip), kNameChars) == 0) {
    if (std::strncmp(key, m_current, kNameChars) == 0) hxOSZeroMemory(m_current, sizeof m_current);
    scratch.SetClip(**found);
    MoveCursorsOff(found);
    m_clips.erase(found);
    if (flag >= 0) result = CallBack(&ClipCallbacks::del, &scratch, "exception-DelClipCallback() ");
  }
  clip->SetClip(scratch);
  LayoutClips();
  return result;
}

void CMasterLookup::Destroy() {
  // Every callback sees the store whole: nothing leaves it before the last
  // callback has returned.
  CMasterClip scratch;
  for (const auto& stored : m_clips) {
    scratch.SetClip(*stored);
    CallBack(&ClipCallbacks::del, &scratch, "exception-DelClipCallback() ");
    Sleep(1);
  }
  m_clips.clear();
  // Positions into the emptied set are gone; the end is the only place left.
  m_spare = m_cursor[0] = m_cursor[1] = m_clips.end();
}

uint32_t CMasterLookup::Translate(uint32_t position, CMasterClip* clip) {
  for (const auto& stored : m_clips) {
    // In point plus duration is exclusive; the difference wraps like the timeline.
    const uint32_t offset = position - stored->Range().dwIn;
    if (offset < stored->Range().dwDur) {
      clip->SetClip(*stored);
      return stored->Record().dwSrcIn + offset;
    }
  }
  return kNotFound;
}

uint32_t CMasterLookup::CallBack(const RbnCallback ClipCallbacks::*which, CMasterClip* clip,
                                 const char* text) noexcept {
  if (m_callbacks == nullptr) return 0;
  const RbnCallback& callback = m_callbacks->*which;
  if (callback.fn == nullptr) return 0;
  try {
    return static_cast<uint32_t>(callback.fn(callback.user, m_handle, clip));
  } catch (...) {
    ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "WARNING(reelbinXMap): %s\n", text);
    return 0;
  }
}
