// The store's rules for adding a clip (store/master_lookup.h): the add
// callback, name collisions, the place on the timeline and the clamp.
//
// A clip name has at most eight significant characters; a longer name is cut
// to its first eight, and the caller's clip carries the cut name back, as it
// carries a rename. A taken name is resolved, one collision at a time, by the
// first rule that applies:
//   same file (file names equal ignoring case)  -> the stored clip is replaced
//   special name (IsSpecialClip)                -> the stored clip is replaced
//   shorter than eight, or blank eighth char    -> padded: blanks to '_', then 'A's
//   otherwise                                   -> renamed by three counters
// The counters write characters 5, 6 and 7 of the name: 1..26 give 'A'..'Z',
// 27..36 '0'..'9', 37 ':'. From ABCDEFGH the names tried are ABCDEFGA ...
// ABCDEFGZ, ABCDEFG0 ... ABCDEFG9, ABCDEFG:, ABCDEFA:, ABCDEFAA, ...; once the
// first counter passes 36, the stored clip that bears the last name tried is
// replaced. An add whose start has been renamed from before goes straight to
// the names an earlier add left untried (store/rename_runs.h), so that its
// cost does not grow with the names already renamed from its stem. Included
// by the files that instantiate the store over an index.
#pragma once

#include <concepts>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "hxwin.h"
#include "store/master_lookup.h"
#include "store/master_lookup_impl.h"
#include "store/rename_runs.h"

namespace store_detail {

inline constexpr size_t kNameBuffer = 14;
using timeline::kNameChars;

inline bool SameFile(const char* a, const char* b) noexcept {
  const char* fa = Text(a);
  const char* fb = Text(b);
  const size_t length = std::strlen(fa);
  return length == std::strlen(fb) && _strnicmp(fa, fb, length) == 0;
}

// A stored file name as one text, from an index that hands out the text or
// one that puts it together.
inline const char* PathText(const char* path) noexcept { return path; }
template <typename Path>
const char* PathText(const Path& path) noexcept {
  return path.Text();
}

// An index that counts its removals, which the runs of taken names need.
template <typename Index>
concept CountsRemovals = requires(const Index& index) {
  { index.Removals() } -> std::convertible_to<uint64_t>;
};

inline void Pad(char* name) noexcept {
  for (size_t i = 0; i < kNameChars && name[i] != '\0'; ++i) {
    if (name[i] == ' ') name[i] = '_';
  }
  for (size_t length = std::strlen(name); length < kNameChars; ++length) name[length] = 'A';
}

// Keeps the timeline values within what the timeline can hold.
inline void Clamp(CMasterClip& clip) noexcept {
  const timeline::Place place = timeline::Clamp({clip.Range().dwIn, clip.Range().dwDur},
                                                clip.Record().dwSrcOut - clip.Record().dwSrcIn);
  clip.Range().dwIn = place.in;
  clip.Range().dwDur = place.dur;
}

inline void CutLongName(CMasterClip& clip) {
  if (clip.Record().pszClip == nullptr || timeline::BoundedLength(clip.Record().pszClip, kNameChars + 1) <= kNameChars) {
    return;
  }
  char cut[kNameChars + 1] = {};
  std::memcpy(cut, clip.Record().pszClip, kNameChars);
  clip.SetClipName(cut);
}

}  // namespace store_detail

template <typename Index>
bool BasicMasterLookup<Index>::Replace(const char* name, const CMasterClip& clip, Prepared& prepared) {
  if (!prepared.clip) {
    prepared.spares.emplace(m_clips);
    prepared.clip.emplace(m_clips.Prepare(clip));
  }
  uint32_t ignored = 0;
  return Remove(name, StoreFlag::kNotify, nullptr, &ignored);
}

template <typename Index>
bool BasicMasterLookup<Index>::ResolveCollisions(CMasterClip* clip, Position colliding, bool putBack,
                                                 Prepared& prepared, Hint* hint) {
  using namespace store_detail;
  const char* own = clip->Record().pszClip;  // by value: the record keeps it at 4-byte alignment
  if (putBack && m_clips.Find(own) == m_clips.End()) return false;
  bool replaced = false;
  RenameCounters counters;
  uint32_t steps = 0;
  // The runs (store/rename_runs.h) survive this add's removals only when
  // there is one, of a clip of its own file, under the name it then takes.
  RenameRuns::Walk walk;
  uint64_t removalsBefore = 0;
  if constexpr (CountsRemovals<Index>) removalsBefore = m_clips.Removals();
  int replacements = 0;
  bool ownFileInPlace = true;
  char replacedName[kNameBuffer] = {};
  for (; colliding != m_clips.End(); colliding = LookupName(clip->Record().pszClip, hint)) {
    if (SameFile(PathText(Index::FileName(colliding)), clip->Record().pszFile)) {
      const char* name = Text(Index::ClipName(colliding));
      if (++replacements == 1 && strnlen(name, kNameBuffer) < kNameBuffer) {
        std::memcpy(replacedName, name, std::strlen(name) + 1);
      } else {
        ownFileInPlace = false;
      }
      Replace(Index::ClipName(colliding), *clip, prepared);
      replaced = true;
      continue;
    }
    char name[kNameBuffer] = {};
    clip->GetString(name, clip->Record().pszClip, kNameBuffer);
    const bool full = std::strlen(name) >= kNameChars && name[7] != ' ';
    if (IsSpecialClip(clip->Record().pszClip) != 0 || (full && counters.Exhausted())) {
      ++replacements;
      ownFileInPlace = false;
      replaced = true;
      // A short name can match a longer stored one that the delete's
      // eight-character compare then keeps: the collision stays, so the add
      // goes on under this name.
      if (!Replace(clip->Record().pszClip, *clip, prepared)) break;
      continue;
    }
    if (full) {
      if constexpr (CountsRemovals<Index>) {
        if (steps == 0) {
          // The first step: names that earlier adds from this start found
          // taken by clips of other files are skipped, as the steps would
          // pass them.
          if (!MayRenameToSpecial(name)) {
            m_renames.Sync(m_clips.Removals());
            walk = m_renames.Begin(name, FileKey(clip->Record().pszFile), 2 * m_clips.Count() + 4096);
            if (const RenameRuns::State resume = walk.Resume(); resume.steps != 0) {
              resume.ApplyTo(&counters, name);
              steps = resume.steps;
              clip->SetClipName(name);
              continue;
            }
          }
        } else {
          const RenameRuns::State at = RenameRuns::State::Of(counters, name, steps);
          const uint64_t key = FileKey(PathText(Index::FileName(colliding)));
          counters.StepInto(name);
          ++steps;
          walk.Passed(at, key, RenameRuns::State::Of(counters, name, steps));
          clip->SetClipName(name);
          continue;
        }
      }
      counters.StepInto(name);
      ++steps;
    } else {
      Pad(name);
    }
    clip->SetClipName(name);
  }
  if constexpr (CountsRemovals<Index>) {
    if (replacements == 1 && ownFileInPlace && std::strcmp(replacedName, Text(clip->Record().pszClip)) == 0 &&
        m_clips.Removals() == removalsBefore + 1) {
      m_renames.KeptThrough(removalsBefore, m_clips.Removals());
    }
  }
  return replaced;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::AddClip(CMasterClip* clip, StoreFlag flag) {
  return Add(clip, flag, false);
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::ReAddClip(CMasterClip* clip, StoreFlag flag) {
  return Add(clip, flag, true);
}

template <typename Index>
typename BasicMasterLookup<Index>::Position BasicMasterLookup<Index>::PlaceAfterLast(CMasterClip* clip, Hint* hint) {
  clip->ResetIn(m_clips.NextInAfterLast());
  store_detail::Clamp(*clip);
  return Insert(*clip, hint);
}

template <typename Index>
typename BasicMasterLookup<Index>::Position BasicMasterLookup<Index>::PlaceColliding(CMasterClip* clip,
                                                                                     Position colliding, bool putBack,
                                                                                     bool* layout, Hint* hint) {
  Prepared prepared;
  *layout = ResolveCollisions(clip, colliding, putBack, prepared, hint);
  if (m_clips.Count() == 0) {
    clip->ResetIn(0);
    *layout = true;
  } else {
    clip->ResetIn(m_clips.NextInAfterLast());
  }
  store_detail::Clamp(*clip);
  if (!prepared.clip) return Insert(*clip, hint);
  // The copy made before the first replacement takes what the add has
  // changed since: the name (eight characters at most: no allocation) and
  // the place.
  Index::Rename(*prepared.clip, *clip);
  const auto [at, linked] = m_clips.Link(*prepared.clip, *prepared.spares, hint);
  if (!linked) throw std::logic_error("clip name already stored");
  return at;
}

template <typename Index>
uint32_t BasicMasterLookup<Index>::Add(CMasterClip* clip, StoreFlag flag, bool putBack) {
  using namespace store_detail;
  // The first collision is with the clip that the name the clip came with
  // finds, whatever the add callback makes of the clip: a callback that
  // renames it only changes the name a rename starts from. The name is kept
  // and looked up once the callback has returned, so that no position is held
  // across a call of the host's; as a callback must not change the store,
  // this finds what a lookup before the call finds. With no callback to call
  // the name stays as it is, and is not copied.
  std::string kept;
  const char* given = Text(clip->Record().pszClip);
  if (Notifies(flag) && HasCallback(&ClipCallbacks::add)) {
    kept = given;
    given = kept.c_str();
    const uint32_t refusal = CallBack(&ClipCallbacks::add, clip, "exception-AddClipCallback() ");
    if (refusal != 0) return refusal;
  }
  // The lookup's place serves the insert, when the name stays as it was.
  Hint hint;
  const Position colliding = LookupName(given, &hint);
  CutLongName(*clip);

  if (m_clips.Count() == 0) {
    clip->ResetIn(0);
    Clamp(*clip);
    Insert(*clip);
    return 0;
  }

  bool layout = false;
  const Position stored =
      colliding == m_clips.End() ? PlaceAfterLast(clip, &hint) : PlaceColliding(clip, colliding, putBack, &layout, &hint);
  // The name lookup of a stored name finds that very clip; only a null name
  // reads as the empty one and may find another.
  const Position found = clip->Record().pszClip != nullptr ? stored : LookupName(nullptr);
  if (layout || found != m_clips.Last()) m_clips.Relayout();
  return 0;
}

template <typename Index>
bool BasicMasterLookup<Index>::Remark(const CMasterClip& clip, uint32_t mark) {
  using namespace store_detail;
  const char* name = clip.Record().pszClip;  // by value: the record keeps it at 4-byte alignment
  char key[kNameChars + 1] = {};
  hxClipGetString(key, name, kNameChars);
  Hint hint;
  const Position found = LookupName(key, &hint);
  if (found == m_clips.End() || !Index::SameKey(found, name)) return false;
  RemarkFound(found, key, name, mark, &hint);
  return true;
}

template <typename Index>
bool BasicMasterLookup<Index>::UnmarkNamed(const char* key, uint32_t marked, uint32_t unmark,
                                           BeforeChange beforeChange, void* context, bool* copied) {
  Hint hint;
  const Position found = LookupName(key, &hint);
  if (found == m_clips.End()) return false;
  // The mark is read from a copy, as a find hands it out; a copy that fails
  // throws before anything changes.
  CMasterClip copy;
  m_clips.CopyOut(found, &copy, &hint);
  *copied = true;
  SetCurrent(key);
  if (copy.dwMark != marked) return true;
  beforeChange(context);
  char own[store_detail::kNameChars + 1] = {};
  hxClipGetString(own, Index::ClipName(found), store_detail::kNameChars);
  RemarkFound(found, own, Index::ClipName(found), unmark, &hint);
  return true;
}

template <typename Index>
void BasicMasterLookup<Index>::RemarkFound(Position found, const char* key, const char* name, uint32_t mark,
                                           Hint* hint) {
  using namespace store_detail;
  // The only allocation: nodes for the clip's return, before it leaves.
  typename Index::Reservation spares(m_clips);

  // The quiet delete.
  if (std::strncmp(key, m_current, kNameChars) == 0) hxOSZeroMemory(m_current, sizeof m_current);
  // Whether the clip has a name, read while it is stored.
  const bool named = name != nullptr;
  MoveCursorsOff(found, hint);
  typename Index::Taken taken = m_clips.Take(found, false, hint);
  m_clips.Relayout();

  // The quiet re-add under its own name: placed after the last clip,
  // clamped, and the timeline laid out when it does not sort last.
  const bool empty = m_clips.Count() == 0;
  Index::Remark(taken, mark, empty ? 0 : m_clips.NextInAfterLast());
  const auto [stored, linked] = m_clips.Link(taken, spares);
  if (!linked) throw std::logic_error("clip name already stored");
  if (empty) return;
  const Position last = named ? stored : LookupName(nullptr);
  if (last != m_clips.Last()) m_clips.Relayout();
}
