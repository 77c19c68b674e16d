// The timeline layout and the clip spacing.
//
// Clips lie end to end in name order: the first starts at 0, each further one
// at the previous clip's in point plus its duration plus the clip spacing. In
// point plus duration is an exclusive end; all of it is unsigned 32-bit
// arithmetic that wraps, so a negative spacing makes clips overlap by that
// many frames, and the layout applies no upper bound.
//
//   0          in+dur   +spacing
//   |== clip A ==|.........|== clip B ==|.........|== clip C ==|
//
// The spacing 10692000 switches the layout off: in points stay as they are
// until another spacing is set, which lays everything out at once.
//
// A layout changes only in points, never names, so the clips are updated in
// place: their order and every cursor on them stay as they were.
#include "store/master_lookup.h"

#include <iterator>

void CMasterLookup::LayoutClips() {
  if (m_spacing == kLayoutOff || m_clips.empty()) return;
  uint32_t in = 0;
  for (Position clip = m_clips.begin(); clip != m_clips.end(); ++clip) in = LayoutClip(clip, in);
}

uint32_t CMasterLookup::LayoutClip(Position clip, uint32_t in) {
  if (m_spacing == kLayoutOff) return 0;
  CMasterClip& stored = **clip;
  stored.ResetIn(in);
  return stored.Range().dwIn + stored.Range().dwDur + static_cast<uint32_t>(m_spacing);
}

std::vector<uint32_t> CMasterLookup::TimelineIns() const {
  std::vector<uint32_t> ins;
  ins.reserve(m_clips.size());
  for (const auto& clip : m_clips) ins.push_back(clip->Range().dwIn);
  return ins;
}

uint32_t CMasterLookup::SetClipSpacing(int32_t value) {
  if (value == -1) return static_cast<uint32_t>(m_spacing);
  m_spacing = value;
  LayoutClips();
  return 0;
}
