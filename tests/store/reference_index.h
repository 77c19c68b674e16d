// The reference clip index: the store's first index, kept as it was so that
// the library's index can be proven against it. A std::set of clips, each
// its own allocation, and a layout that writes every in point in place, O(n).
//
// The same operations as ClipIndex (store/clip_index.h), the same timeline
// rules (store/timeline.h); every in point field of a stored clip is its in
// point. At walks the clips in name order, O(n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include <reelbin/hxclipctl.h>

#include "store/timeline.h"

class ReferenceIndex {
  struct NameLess {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<CMasterClip>& a, const std::unique_ptr<CMasterClip>& b) const noexcept {
      return timeline::NameBefore(a->Record().pszClip, b->Record().pszClip);
    }
    bool operator()(const std::unique_ptr<CMasterClip>& a, const char* b) const noexcept {
      return timeline::NameBefore(a->Record().pszClip, b);
    }
    bool operator()(const char* a, const std::unique_ptr<CMasterClip>& b) const noexcept {
      return timeline::NameBefore(a, b->Record().pszClip);
    }
  };
  using ClipSet = std::set<std::unique_ptr<CMasterClip>, NameLess>;

public:
  using Position = ClipSet::iterator;
  using Taken = std::unique_ptr<CMasterClip>;
  // Nothing to hand on from a lookup: a set iterator is its own place.
  struct Hint {};

  ReferenceIndex() = default;
  ReferenceIndex(const ReferenceIndex&) = delete;
  ReferenceIndex& operator=(const ReferenceIndex&) = delete;

  size_t Count() const noexcept { return m_clips.size(); }
  Position End() const noexcept { return m_clips.end(); }
  Position First() const noexcept { return m_clips.begin(); }
  Position Last() const noexcept { return m_clips.empty() ? m_clips.end() : std::prev(m_clips.end()); }
  static Position Next(Position at, Hint* = nullptr) noexcept { return std::next(at); }
  static Position CopyOutAndStep(Position at, CMasterClip* to, Hint*, bool lend) {
    if (lend) {
      CopyOutForCallback(at, to);
    } else {
      CopyOut(at, to);
    }
    return std::next(at);
  }
  Position Prev(Position at) const noexcept { return at == m_clips.begin() ? m_clips.end() : std::prev(at); }
  Position Floor(const char* key, Hint* = nullptr) const {
    const Position after = m_clips.upper_bound(key);
    return after == m_clips.begin() ? m_clips.end() : std::prev(after);
  }
  // The clip an eight-character key finds, as the library's index does.
  Position Lookup(const char* key, Hint* = nullptr) const {
    Position candidate = Floor(key);
    if (candidate == End()) candidate = First();
    if (candidate == End()) return End();
    const char* name = (*candidate)->Record().pszClip;
    return timeline::KeyAgrees(name != nullptr ? name : "", key, std::strlen(key)) ? candidate : End();
  }
  // Whether a stored clip's name agrees with a name over eight characters.
  static bool SameKey(Position at, const char* name) noexcept {
    const char* stored = (*at)->Record().pszClip;
    return std::strncmp(stored != nullptr ? stored : "", name != nullptr ? name : "", timeline::kNameChars) == 0;
  }
  Position Find(const char* name) const { return m_clips.find(name); }
  size_t Rank(Position at) const noexcept { return static_cast<size_t>(std::distance(First(), at)); }

  static const char* ClipName(Position at) noexcept { return (*at)->Record().pszClip; }
  static const char* FileName(Position at) noexcept { return (*at)->Record().pszFile; }
  static uint32_t SourceIn(Position at) noexcept { return (*at)->Record().dwSrcIn; }
  static uint32_t SourceOut(Position at) noexcept { return (*at)->Record().dwSrcOut; }
  static uint32_t InPoint(Position at, Hint* = nullptr) noexcept { return (*at)->Range().dwIn; }
  static uint32_t Duration(Position at) noexcept { return (*at)->Range().dwDur; }
  static void CopyOut(Position at, CMasterClip* to, Hint* = nullptr) {
    if (to->SetClip(**at) != 0) throw std::bad_alloc();
  }
  static void CopyOutForCallback(Position at, CMasterClip* to, Hint* = nullptr) noexcept { to->SetClip(**at); }
  // Every in point is in place: the one At found is the clip's own.
  struct Shown {
    Position at;
    uint32_t in = 0;
  };
  static void CopyShown(const Shown& shown, CMasterClip* to) { CopyOut(shown.at, to); }
  static void CopyTaken(const Taken& clip, CMasterClip* to, bool) noexcept { to->SetClip(*clip); }
  static void Rename(Taken& clip, const CMasterClip& from) {
    if (clip->SetClipName(from.Record().pszClip) != 0) throw std::bad_alloc();
    clip->Range().dwIn = from.Range().dwIn;
    clip->Range().dwDur = from.Range().dwDur;
  }
  static void Remark(Taken& clip, uint32_t mark, uint32_t in) noexcept {
    clip->dwMark = mark;
    const timeline::Place place =
        timeline::Clamp({in, clip->Range().dwDur}, clip->Record().dwSrcOut - clip->Record().dwSrcIn);
    clip->Range().dwIn = place.in;
    clip->Range().dwDur = place.dur;
  }
  uint32_t NextInAfterLast() const noexcept {
    const CMasterClip& last = **std::prev(m_clips.end());
    return timeline::NextIn(last.Range().dwIn, last.Range().dwDur, m_spacing);
  }

  std::pair<Position, bool> Insert(const CMasterClip& clip, Hint* = nullptr) {
    return m_clips.insert(std::make_unique<CMasterClip>(clip));
  }
  // Nothing to reserve: the reference allocates as it links.
  struct Reservation {
    explicit Reservation(ReferenceIndex&) noexcept {}
  };
  static Taken Prepare(const CMasterClip& clip) { return std::make_unique<CMasterClip>(clip); }
  std::pair<Position, bool> Link(Taken& clip, Reservation&, Hint* = nullptr) {
    const char* name = clip->Record().pszClip;  // by value: the record keeps it at 4-byte alignment
    const Position stored = m_clips.find(name);
    if (stored != m_clips.end()) return {stored, false};
    return m_clips.insert(std::move(clip));
  }
  // Every in point is written in place: a removal moves none until the
  // layout, so there is nothing to hold.
  Taken Take(Position at, bool = false, Hint* = nullptr) noexcept { return std::move(m_clips.extract(at).value()); }
  void Clear() noexcept { m_clips.clear(); }

  Shown At(uint32_t position) const noexcept {
    for (Position at = First(); at != End(); ++at) {
      if (timeline::Holds((*at)->Range().dwIn, (*at)->Range().dwDur, position)) return Shown{at, (*at)->Range().dwIn};
    }
    return Shown{End()};
  }
  void Relayout() noexcept {
    if (m_spacing == timeline::kLayoutOff) return;
    uint32_t in = 0;
    for (const auto& clip : m_clips) {
      clip->ResetIn(in);
      in = timeline::NextIn(in, clip->Range().dwDur, m_spacing);
    }
  }
  // The timeline as it stands: every in point in name order.
  using Mark = std::vector<uint32_t>;
  Mark MarkTimeline() const {
    Mark ins;
    ins.reserve(m_clips.size());
    for (const auto& clip : m_clips) ins.push_back(clip->Range().dwIn);
    return ins;
  }
  // Every clip gets its in point back, when there are as many as then.
  bool Restore(const Mark& ins) noexcept {
    if (ins.size() != m_clips.size()) return false;
    auto in = ins.begin();
    for (const auto& clip : m_clips) clip->ResetIn(*in++);
    return true;
  }
  int32_t Spacing() const noexcept { return m_spacing; }
  void SetSpacing(int32_t spacing) noexcept {
    m_spacing = spacing;
    Relayout();
  }

private:
  ClipSet m_clips;
  int32_t m_spacing = timeline::kDefaultSpacing;
};
