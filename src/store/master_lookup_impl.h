// The store's rules (store/master_lookup.h) but the add's: the name lookup,
// finds, cursors, removal, emptying, Translate, the clip spacing and the
// host's callbacks. Included by the files that instantiate the store over
// an index.
//
// The name lookup takes one candidate: the last clip whose name sorts at or
// before the key (the first clip when every name sorts after it), and accepts
// it only when it agrees with the key over min(length of key, 8) characters.
// So with AA000001 and ABAAAAAA stored, the key AB finds nothing.
//
// Cursors are positions: a stored clip or the end. A cursor on a removed clip
// moves to the next clip; a layout changes only in points, never names or
// positions, so cursors stay on their clip through it.
#pragma once

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "hxwin.h"
#include "store/log_text.h"
#include "store/master_lookup.h"
#include "forced_unwind.h"

namespace store_detail {

// Names as the store reads them: a missing name reads as the empty one.
inline const char* Text(const char* name) noexcept { return name != nullptr ? name : ""; }

}  // namespace store_detail

template <typename Index>
BasicMasterLookup<Index>::BasicMasterLookup() : m_spare(m_clips.End()), m_cursor{m_clips.End(), m_clips.End()} {
  hxOSZeroMemory(m_current, sizeof m_current);
}

template <typename Index>
BasicMasterLookup<Index>::~BasicMasterLookup() {
  try {
    Destroy();
  } catch (...) {
    // The owner empties the store before; nothing may escape a destructor.
  }
}

template <typename Index>
void BasicMasterLookup<Index>::SetOwner(void* handle, const ClipCallbacks* callbacks) noexcept {
  m_handle = handle;
  m_callbacks = callbacks;
}

template <typename Index>
size_t BasicMasterLookup<Index>::Count() const noexcept {
  return m_clips.Count();
}

template <typename Index>
typename BasicMasterLookup<Index>::Position BasicMasterLookup<Index>::LookupName(const char* key, Hint* hint) {
  return m_clips.Lookup(store_detail::Text(key), hint);
}

template <typename Index>
typename BasicMasterLookup<Index>::Position BasicMasterLookup<Index>::Insert(const CMasterClip& clip, Hint* hint) {
  const auto [at, taken] = m_clips.Insert(clip, hint);
  if (!taken) {
    // The add resolves every collision first; a clip that is not stored must
    // not be reported as added.
    throw std::logic_error("clip name already stored");
  }
  return at;
}

template <typename Index>
void BasicMasterLookup<Index>::MoveCursorsOff(Position removed, Hint* hint) noexcept {
  Position* const cursors[] = {&m_spare, &m_cursor[0], &m_cursor[1]};
  if (std::none_of(std::begin(cursors), std::end(cursors), [&](Position* c) { return *c == removed; })) return;
  const Position next = m_clips.Next(removed, hint);
  for (Position* cursor : cursors) {
    if (*cursor == removed) *cursor = next;
  }
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::SelectValue(Position at, uint32_t flags, Hint* hint) const noexcept {
  const uint32_t in = Index::SourceIn(at);
  const uint32_t out = Index::SourceOut(at);
  // The length is FindClips' difference and FindNextClip's ClipDur, which
  // is the same wrapping difference.
  switch (flags & RBN_SELECT_MASK) {
    case RBN_SELECT_SOURCE_OUT: return out;
    case RBN_SELECT_SOURCE_IN: return in;
    case RBN_SELECT_OUT_PLUS_ONE: return out + 1;
    case RBN_SELECT_LENGTH: return out - in;
    case RBN_SELECT_SOURCE_IN_TOO: return in;
    default: return m_clips.InPoint(at, hint);
  }
}

template <typename Index>
FindResult BasicMasterLookup<Index>::Find(const char* name, CMasterClip* clip, uint32_t flags) {
  Hint hint;
  const Position found = LookupName(name, &hint);
  if (found == m_clips.End()) return {kNotFound, false};
  if (clip != nullptr) m_clips.CopyOut(found, clip, &hint);
  SetCurrent(name);
  return {SelectValue(found, flags, &hint), true};
}

template <typename Index>
void BasicMasterLookup<Index>::SetCurrent(const char* name) noexcept {
  // strncpy semantics: at most eight bytes, the rest of the eight zero.
  const char* key = store_detail::Text(name);
  const size_t length = timeline::BoundedLength(key, timeline::kNameChars);
  hxOSZeroMemory(m_current, sizeof m_current);
  hxOSCopyMemory(m_current, key, length);
}

template <typename Index>
bool BasicMasterLookup<Index>::DelNamed(const char* key, CMasterClip* clip, StoreFlag flag, bool unnamedOnly,
                                        BeforeChange beforeRemoval, void* context, uint32_t* result) {
  Hint hint;
  const Position found = LookupName(key, &hint);
  if (found == m_clips.End()) return false;
  if (unnamedOnly && *store_detail::Text(key) == '\0' && *store_detail::Text(Index::ClipName(found)) != '\0') {
    // Found, but not to be removed: the find has still made its copy and
    // set the current name.
    CMasterClip scratch;
    m_clips.CopyOut(found, &scratch, &hint);
    SetCurrent(key);
    return false;
  }
  m_clips.CopyOut(found, clip, &hint);
  SetCurrent(key);
  beforeRemoval(context);
  // The clip found bears its own name: DelClip's lookup of it would find it.
  char own[timeline::kNameChars + 1] = {};
  hxClipGetString(own, Index::ClipName(found), timeline::kNameChars);
  // clip holds the stored clip already; only a callback's scratch copy, as
  // the callback left it, goes back into it.
  const bool notify = Notifies(flag) && HasCallback(&ClipCallbacks::del);
  RemoveFound(found, own, flag, notify ? clip : nullptr, result, &hint);
  return true;
}

template <typename Index>
FindResult BasicMasterLookup<Index>::FindNext(const char* name, CMasterClip* clip, uint32_t flags) {
  Hint hint;
  Position found;
  if (*store_detail::Text(name) == '\0') {
    if (m_clips.Count() == 0) return {kNotFound, false};
    found = m_clips.First();
  } else {
    found = LookupName(name, &hint);
    if (found == m_clips.End()) return {kNotFound, false};
    found = m_clips.Next(found, &hint);
    if (found == m_clips.End()) return {kNotFound, false};
  }
  m_clips.CopyOut(found, clip, &hint);
  return {SelectValue(found, flags, &hint), true};
}

template <typename Index>
bool BasicMasterLookup<Index>::StepAfter(const CMasterClip* after, CMasterClip* clip) {
  // By the whole name, not the eight-character key: the empty name would ask
  // for the first clip again, and a removed clip's name still has its place.
  Hint hint;
  Position next = m_clips.First();
  if (after != nullptr) {
    const char* name = after->Record().pszClip;  // by value: the record keeps it at 4-byte alignment
    const Position floor = m_clips.Floor(name, &hint);
    if (floor != m_clips.End()) next = m_clips.Next(floor, &hint);
  }
  if (next == m_clips.End()) return false;
  m_clips.CopyOut(next, clip, &hint);
  return true;
}

// Stepping through the store:
//
//   restart 1 ─► [A] ─► [B] ─► [C] ─► end: answers 0, cursor back on [A]
//
// so a walk lists every clip once and then starts over.
template <typename Index>
uint32_t BasicMasterLookup<Index>::GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector, bool lend) {
  if (m_clips.Count() == 0) return 0;
  const size_t which = selector != 0 ? 1 : 0;
  Position& cursor = m_cursor[which];
  if (cursor == m_clips.End() && restart == 0) {
    cursor = m_clips.First();
    return 0;
  }
  // The cursor moves only once the copy is made.
  const Position at = cursor == m_clips.End() || restart != 0 ? m_clips.First() : cursor;
  // The cursor's hint gives the clip's in point and the step from it; a
  // walk's next clips are asked for while this one is copied.
  cursor = m_clips.CopyOutAndStep(at, clip, &m_cursorHint[which], lend);
  return 1;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::PeekClip(CMasterClip* clip, uint32_t selector) const {
  const Position cursor = m_cursor[selector != 0 ? 1 : 0];
  if (m_clips.Count() == 0 || cursor == m_clips.End()) return 0;
  m_clips.CopyOut(cursor, clip);
  return 1;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::GetCurrentClip(CMasterClip* clip) {
  if (m_current[0] == '\0') return 0;
  char key[timeline::kNameChars + 1] = {};
  hxOSCopyMemory(key, m_current, timeline::kNameChars);
  FindClips(key, clip, 0);
  return 1;
}

template <typename Index>
bool BasicMasterLookup<Index>::Remove(const char* name, StoreFlag flag, CMasterClip* copyTo, uint32_t* result) {
  char key[timeline::kNameChars + 1] = {};
  hxClipGetString(key, name, timeline::kNameChars);
  Hint hint;
  const Position found = LookupName(key, &hint);
  if (found == m_clips.End()) return false;
  if (!Index::SameKey(found, name)) {
    m_clips.Relayout();
    return false;
  }
  RemoveFound(found, key, flag, copyTo, result, &hint);
  return true;
}

template <typename Index>
void BasicMasterLookup<Index>::RemoveFound(Position found, const char* key, StoreFlag flag, CMasterClip* copyTo,
                                           uint32_t* result, Hint* hint) {
  if (std::strncmp(key, m_current, timeline::kNameChars) == 0) hxOSZeroMemory(m_current, sizeof m_current);
  MoveCursorsOff(found, hint);
  // The callback sees a scratch copy of the removed clip, and the other
  // clips where they were until the layout after it; the caller's clip gets
  // the removed clip afterwards, as the callback left the scratch copy.
  const bool notify = Notifies(flag) && HasCallback(&ClipCallbacks::del);
  const typename Index::Taken taken = m_clips.Take(found, notify, hint);
  // Holding the same names already (the callers copy the clip out first)
  // the copies need no memory of their own; the scratch copy lends the
  // file name while the removed clip is held, so that it cannot fail.
  if (notify) {
    CMasterClip scratch;
    Index::CopyTaken(taken, &scratch, true);
    *result = CallBack(&ClipCallbacks::del, &scratch, "exception-DelClipCallback() ");
    if (copyTo != nullptr) copyTo->SetClip(scratch);
  } else if (copyTo != nullptr) {
    Index::CopyTaken(taken, copyTo, false);
  }
  m_clips.Relayout();
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::DelClip(CMasterClip* clip, StoreFlag flag) {
  uint32_t result = 0;
  const char* name = clip->Record().pszClip;  // by value: the record keeps it at 4-byte alignment
  Remove(name, flag, clip, &result);
  return result;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::ChangeClip(const char* name, CMasterClip* changed, StoreFlag flag) {
  char key[timeline::kNameChars + 1] = {};
  hxClipGetString(key, name, timeline::kNameChars);
  Hint hint;
  const Position found = LookupName(key, &hint);
  return ChangeFound(found, key, name, changed, flag, &hint);
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::ChangeNamed(const char* key, CMasterClip* work, StoreFlag flag, Edit edit,
                                               void* context, BeforeChange beforeChange, void* stampContext,
                                               bool* found, bool* copied) {
  Hint hint;
  const Position at = LookupName(key, &hint);
  *found = at != m_clips.End();
  if (!*found) return 0;
  m_clips.CopyOut(at, work, &hint);
  *copied = true;
  SetCurrent(key);
  if (!edit(context, work)) return 0;
  beforeChange(stampContext);
  char own[timeline::kNameChars + 1] = {};
  hxClipGetString(own, key, timeline::kNameChars);
  return ChangeFound(at, own, key, work, flag, &hint);
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::ChangeFound(Position found, const char* key, const char* name,
                                               CMasterClip* changed, StoreFlag flag, Hint* hint) {
  if (found == m_clips.End() || !Index::SameKey(found, name)) {
    if (found != m_clips.End()) m_clips.Relayout();
    return AddClip(changed, flag);
  }
  // Everything the put back needs is at hand before the clip leaves: the
  // nodes, the timeline, the cursors on it and the current name.
  typename Index::Reservation spares(m_clips);
  const TimelineMark timeline = m_clips.MarkTimeline();
  char current[timeline::kNameChars];
  hxOSCopyMemory(current, m_current, sizeof current);
  Position* const cursors[] = {&m_spare, &m_cursor[0], &m_cursor[1]};
  bool onIt[std::size(cursors)];
  for (size_t i = 0; i < std::size(cursors); ++i) onIt[i] = *cursors[i] == found;

  if (std::strncmp(key, m_current, timeline::kNameChars) == 0) hxOSZeroMemory(m_current, sizeof m_current);
  MoveCursorsOff(found, hint);
  typename Index::Taken taken = m_clips.Take(found, false, hint);
  m_clips.Relayout();

  auto putBack = [&]() noexcept {
    // A callback that stored a clip of this name meanwhile keeps it.
    const auto [at, linked] = m_clips.Link(taken, spares);
    if (!linked) return;
    if (!m_clips.Restore(timeline)) m_clips.Relayout();
    for (size_t i = 0; i < std::size(cursors); ++i) {
      if (onIt[i]) *cursors[i] = at;
    }
    hxOSCopyMemory(m_current, current, sizeof current);
  };
  uint32_t result = 0;
  try {
    result = AddClip(changed, flag);
  } catch (...) {
    putBack();
    throw;
  }
  if (result != 0) putBack();
  return result;
}

template <typename Index>
void BasicMasterLookup<Index>::Destroy() {
  // Every callback sees the store whole: nothing leaves it before the last
  // callback has returned.
  CMasterClip scratch;
  for (Position stored = m_clips.First(); stored != m_clips.End(); stored = m_clips.Next(stored)) {
    m_clips.CopyOutForCallback(stored, &scratch);
    CallBack(&ClipCallbacks::del, &scratch, "exception-DelClipCallback() ");
    Sleep(1);
  }
  m_clips.Clear();
  // Positions into the emptied index are gone; the end is the only place left.
  m_spare = m_cursor[0] = m_cursor[1] = m_clips.End();
}

template <typename Index>
FindResult BasicMasterLookup<Index>::TranslateAt(uint32_t position, CMasterClip* clip) {
  const typename Index::Shown shown = m_clips.At(position);
  if (shown.at == m_clips.End()) return {kNotFound, false};
  if (clip == nullptr) return {Index::SourceIn(shown.at) + (position - shown.in), true};
  Index::CopyShown(shown, clip);
  return {clip->Record().dwSrcIn + (position - clip->Range().dwIn), true};
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::SetClipSpacing(int32_t value) {
  if (value == -1) return static_cast<uint32_t>(m_clips.Spacing());
  m_clips.SetSpacing(value);
  return 0;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::CallBack(const RbnCallback ClipCallbacks::*which, CMasterClip* clip,
                                            const char* text) {
  if (!HasCallback(which)) return 0;
  const RbnCallback& callback = m_callbacks->*which;
  try {
    return static_cast<uint32_t>(callback.fn(callback.user, m_handle, clip));
  } HX_PASS_FORCED_UNWIND catch (...) {
    LogMapWarning(text);
    return 0;
  }
}
