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
// another index; the library has one, CMasterLookup. The definitions are in
// store/master_lookup_impl.h and, for adding a clip, store/master_lookup_add.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <reelbin/hxclipctl.h>
#include <reelbin/reelbin.h>

#include "store/clip_index.h"
#include "store/rename_runs.h"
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
  bool failed = false;  // the find could not be made (the instance's answer after a throw)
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
  // before. A mark is a quiet delete and a quiet re-add of this kind, which
  // Remark makes without a copy.
  uint32_t ReAddClip(CMasterClip* clip, StoreFlag flag);
  // Marks the stored clip that bears clip's name (eight characters) as a
  // quiet DelClip and a quiet ReAddClip of it would: cursors on it move on,
  // a current name of it clears, and it passes through the add's placement
  // and clamp again. The stored clip itself moves, so nothing is copied; an
  // allocation that fails does so before anything changes. False, and
  // nothing changes, when no clip bears the name.
  bool Remark(const CMasterClip& clip, uint32_t mark);
  // The set-points edit: the stored clip that bears the name (eight
  // characters) comes out quietly and changed goes in by AddClip. When the
  // add refuses, or throws, the stored clip goes back as it was stored, with
  // every in point, every cursor that stood on it and the current name as
  // they were. The add's result; the add's exception after the put back.
  uint32_t ChangeClip(const char* name, CMasterClip* changed, StoreFlag flag);
  // What a one-step operation runs once it knows it will change the store,
  // before it does: the owner's stamp refresh.
  using BeforeChange = void (*)(void* context);
  // The set-points edit in one lookup: the clip the key (eight characters)
  // finds is copied into work and the current name becomes the key, as a
  // find leaves them; then edit(context, work) makes the changed clip, or
  // answers false to keep the stored one; then beforeChange(stampContext)
  // runs and ChangeClip's swap follows from the clip found. found says
  // whether the key found a clip, copied (when it throws) whether the
  // find's copy was made. The add's result, 0 when nothing changed.
  using Edit = bool (*)(void* context, CMasterClip* work);
  uint32_t ChangeNamed(const char* key, CMasterClip* work, StoreFlag flag, Edit edit, void* context,
                       BeforeChange beforeChange, void* stampContext, bool* found, bool* copied);
  using TimelineMark = typename Index::Mark;
  // Removes the stored clip that bears the clip's name (eight characters) and
  // copies it into clip; the delete callback's result, or 0.
  uint32_t DelClip(CMasterClip* clip, StoreFlag flag);
  // What a find of the key and a DelClip of the clip found do, in one
  // descent: the clip the key finds (with unnamedOnly an empty key finds
  // only a first clip that has no name) is copied into clip, the current
  // name becomes the key, beforeRemoval(context) runs, and the clip is
  // removed as DelClip removes it; the delete callback's result in result.
  // False, with nothing changed and nothing run, when the key finds no
  // clip; a copy that fails throws before anything changes.
  bool DelNamed(const char* key, CMasterClip* clip, StoreFlag flag, bool unnamedOnly, BeforeChange beforeRemoval,
                void* context, uint32_t* result);
  // What a find of the key and a Remark of the clip found with unmark do,
  // when the clip found bears the mark marked, in the one lookup (the
  // re-add descends once more): the current name becomes the key, and
  // beforeChange(context) runs before a clip is marked. Whether the key
  // found a clip; copied says, when it throws, whether the find's copy had
  // been made.
  bool UnmarkNamed(const char* key, uint32_t marked, uint32_t unmark, BeforeChange beforeChange, void* context,
                   bool* copied);
  // The clip the name finds, copied into clip unless that is null; the value
  // flags & RBN_SELECT_MASK selects. A copy that fails throws before the
  // current name changes.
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
  // A copy that fails throws with the cursor where it was; with lend it
  // cannot fail (Index::CopyOutForCallback).
  uint32_t GetClip(CMasterClip* clip, uint32_t restart, uint32_t selector, bool lend = false);
  // The clip of the last successful FindClips; 1 or 0.
  uint32_t GetCurrentClip(CMasterClip* clip);
  // The source frame the timeline shows at a position, or kNotFound; the
  // clip showing it is copied into clip unless that is null.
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
  // What a lookup hands the operation that follows it on the same place, so
  // that the add after a name's lookup, the delete after its find and the
  // copy and step from a clip found make no second descent.
  using Hint = typename Index::Hint;

  Position LookupName(const char* key, Hint* hint = nullptr);
  Position Insert(const CMasterClip& clip, Hint* hint = nullptr);
  void MoveCursorsOff(Position removed, Hint* hint = nullptr) noexcept;
  uint32_t SelectValue(Position at, uint32_t flags, Hint* hint = nullptr) const noexcept;
  // The removal of DelClip, of the stored clip that bears the name: the
  // delete callback (unless flag is quiet) gets a scratch copy of the
  // removed clip, which is then copied into copyTo unless that is null. Whether a clip was
  // removed; the callback's result in result.
  bool Remove(const char* name, StoreFlag flag, CMasterClip* copyTo, uint32_t* result);
  // Remove's removal of a clip found, with the hint of its lookup.
  void RemoveFound(Position found, const char* key, StoreFlag flag, CMasterClip* copyTo, uint32_t* result, Hint* hint);
  // The current name as a find of the key leaves it.
  void SetCurrent(const char* key) noexcept;
  // ChangeClip's swap of the clip found by the lookup of key, with its hint.
  uint32_t ChangeFound(Position found, const char* key, const char* name, CMasterClip* changed, StoreFlag flag,
                       Hint* hint);
  // Remark's move of a clip found, with the hint of its lookup; key is its
  // name's eight characters.
  void RemarkFound(Position found, const char* key, const char* name, uint32_t mark, Hint* hint);
  // What an add that replaces stored clips makes before the first removal:
  // the stored copy and the nodes to link it with, so that nothing can fail
  // once a clip is gone and the host has heard of it.
  struct Prepared {
    std::optional<typename Index::Reservation> spares;
    std::optional<typename Index::Taken> clip;
  };
  uint32_t Add(CMasterClip* clip, StoreFlag flag, bool putBack);
  // The new clip after the last one, with no collision; or with one, once
  // the collisions are resolved (layout: whether one replaced a clip).
  // The hint is the lookup's of the clip's name, and the collisions leave
  // the last lookup's there.
  Position PlaceAfterLast(CMasterClip* clip, Hint* hint);
  Position PlaceColliding(CMasterClip* clip, Position colliding, bool putBack, bool* layout, Hint* hint);
  bool ResolveCollisions(CMasterClip* clip, Position colliding, bool putBack, Prepared& prepared, Hint* hint);
  bool Replace(const char* name, const CMasterClip& clip, Prepared& prepared);
  bool HasCallback(const RbnCallback ClipCallbacks::*which) const noexcept {
    return m_callbacks != nullptr && (m_callbacks->*which).fn != nullptr;
  }
  uint32_t CallBack(const RbnCallback ClipCallbacks::*which, CMasterClip* clip, const char* text);

  Index m_clips;
  Position m_spare;
  Position m_cursor[2];
  // Where each cursor stands in the index, with the rank and the durations
  // before it: the next step copies its clip out and moves on with no
  // descent while the index has not changed (a hint that no longer fits is
  // ignored, and the step descends once).
  Hint m_cursorHint[2];
  char m_current[timeline::kNameChars];
  // What the renames of taken names have found taken (store/rename_runs.h).
  store_detail::RenameRuns m_renames;
  void* m_handle = nullptr;
  const ClipCallbacks* m_callbacks = nullptr;
};

using CMasterLookup = BasicMasterLookup<ClipIndex>;
extern template class BasicMasterLookup<ClipIndex>;
