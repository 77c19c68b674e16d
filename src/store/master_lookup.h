// The ordered clip store of one clip space: the policy over a clip index.
//
// The store owns a copy of every stored clip, kept in clip-name order (whole
// names, unsigned bytes, a prefix first, a null name first of all), no two
// with the same name. It offers the eight-character name lookup, finds, two
// cursors for stepping and a spare one, removal, emptying, insertion with
// name-collision resolution, and the clip spacing. It knows nothing of
// handles, packets or EDL files; it reaches back to its owner only for the
// host's callbacks. Every operation runs with the owner's lock held.
//
// The container and the timeline arithmetic belong to the clip index
// (store/clip_index.h), whose positions the cursors are; this class keeps the
// rules: collisions, callbacks, the current name, how the cursors move. It is
// a template over the index only so that a test can run the same rules over
// another index; the library has one, CMasterLookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include <reelbin/hxclipctl.h>
#include <reelbin/reelbin.h>

#include "store/clip_index.h"
#include "store/timeline.h"

// One callback of the host: its function and the user value passed back.
struct RbnCallback {
  RBNCALLBACK fn = nullptr;
  intptr_t user = 0;
};

// A find's answer. found says whether a clip was copied out; value is the
// number the host is given: the value the flags select, kNotFound when
// nothing was found. Only found tells the two apart: a clip can hold any
// value, kNotFound included, as its out point.
struct FindResult {
  uint32_t value;
  bool found;
};

// The host's callbacks as the owner keeps them.
struct ClipCallbacks {
  RbnCallback del;
  RbnCallback add;
  RbnCallback change;
};

// Whether a store add or delete calls the host's add or delete callback. The
// store flag is signed: any negative value is quiet, and the library passes
// 0 and 0x80000000.
enum class StoreFlag : int32_t { kNotify = 0, kQuiet = INT32_MIN };
constexpr bool Notifies(StoreFlag flag) noexcept { return static_cast<int32_t>(flag) >= 0; }

template <typename Index>
class BasicMasterLookup {
public:
  // Result of the finds and of Translate when there is no such clip.
  static constexpr uint32_t kNotFound = RBN_NOT_FOUND;
  static constexpr int32_t kDefaultSpacing = timeline::kDefaultSpacing;
  // The clip spacing that switches the timeline layout off.
  static constexpr int32_t kLayoutOff = timeline::kLayoutOff;

  BasicMasterLookup();
  ~BasicMasterLookup();
  BasicMasterLookup(const BasicMasterLookup&) = delete;
  BasicMasterLookup& operator=(const BasicMasterLookup&) = delete;

  // The handle passed to the callbacks and the callbacks themselves.
  void SetOwner(void* handle, const ClipCallbacks* callbacks) noexcept;

  // Insertion with name-collision resolution; 0 when the clip was taken,
  // otherwise the add callback's refusal. The clip carries back its name and
  // timeline place.
  uint32_t AddClip(CMasterClip* clip, StoreFlag flag);
  // Puts a clip that was just removed back under its own name, as AddClip
  // does but for the collision: only a clip stored under exactly this name
  // collides, since a longer name that merely begins with it stood beside it
  // before. Marking re-adds this way, so it never renames a clip.
  uint32_t ReAddClip(CMasterClip* clip, StoreFlag flag);
  // The timeline as it stands: what PutBack restores.
  using TimelineMark = typename Index::Mark;
  TimelineMark MarkTimeline() const { return m_clips.MarkTimeline(); }
  // Undoes a removal: puts back a clip just removed exactly as it was stored
  // (no callback, no new place, no clamp), and gives every clip the in point
  // it had at the mark, taken before the removal. A mark that no longer fits
  // the store (the store changed meanwhile) lays the timeline out instead.
  // False, and nothing changes, when a clip of that name is stored again.
  bool PutBack(const CMasterClip& removed, const TimelineMark& mark);
  // Removes the stored clip that bears the clip's name (eight characters) and
  // copies it into clip; the delete callback's result, or 0.
  uint32_t DelClip(CMasterClip* clip, StoreFlag flag);
  // The clip the name finds, copied into clip; the value flags & RBN_SELECT_MASK selects.
  FindResult Find(const char* name, CMasterClip* clip, uint32_t flags);
  uint32_t FindClips(const char* name, CMasterClip* clip, uint32_t flags) { return Find(name, clip, flags).value; }
  // The clip after the named one (the first for an empty name).
  FindResult FindNext(const char* name, CMasterClip* clip, uint32_t flags);
  uint32_t FindNextClip(const char* name, CMasterClip* clip, uint32_t flags) {
    return FindNext(name, clip, flags).value;
  }
  // One step of a walk in name order: the first clip whose whole name sorts
  // after the name of `after` (the first clip when after is null), copied
  // into clip. A walk that passes each visited clip back as `after` sees
  // every clip once, whatever the names (empty, null) and whatever it
  // removed or put back meanwhile. False when no clip is left.
  bool StepAfter(const CMasterClip* after, CMasterClip* clip);
  // One step of cursor 0 (selector 0) or cursor 1; 1 when a clip was copied.
  uint32_t GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector);
  // The clip of the last successful FindClips; 1 or 0.
  uint32_t GetCurrentClip(CMasterClip* clip);
  // The source frame the timeline shows at a position, or kNotFound.
  FindResult TranslateAt(uint32_t position, CMasterClip* clip);
  uint32_t Translate(uint32_t position, CMasterClip* clip) { return TranslateAt(position, clip).value; }
  // Removes every clip, calling the delete callback for each in name order.
  void Destroy();
  // The spacing for -1, otherwise 0 after storing it and laying out.
  uint32_t SetClipSpacing(int32_t value);
  size_t Count() const noexcept;

  // What the next GetClip with restart 0 on that cursor would answer, without
  // moving it: 1 with the clip under the cursor copied, or 0 at the end.
  uint32_t PeekClip(CMasterClip* clip, uint32_t selector) const;
  // The index, read only: for checks that compare one store with another.
  const Index& Clips() const noexcept { return m_clips; }

private:
  using Position = typename Index::Position;

  Position LookupName(const char* key);
  Position Insert(const CMasterClip& clip);
  void MoveCursorsOff(Position removed) noexcept;
  uint32_t SelectValue(const CMasterClip& clip, uint32_t flags, bool next) const noexcept;
  uint32_t Add(CMasterClip* clip, StoreFlag flag, bool putBack);
  bool ResolveCollisions(CMasterClip* clip, Position colliding, bool putBack);
  bool Replace(const CMasterClip& byName);
  bool HasCallback(const RbnCallback ClipCallbacks::*which) const noexcept {
    return m_callbacks != nullptr && (m_callbacks->*which).fn != nullptr;
  }
  uint32_t CallBack(const RbnCallback ClipCallbacks::*which, CMasterClip* clip, const char* text) noexcept;

  Index m_clips;
  Position m_spare;
  Position m_cursor[2];
  char m_current[timeline::kNameChars];
  void* m_handle = nullptr;
  const ClipCallbacks* m_callbacks = nullptr;
};

using CMasterLookup = BasicMasterLookup<ClipIndex>;
extern template class BasicMasterLookup<ClipIndex>;
