// The invariants of a clip space, checked through the public interface only,
// so that fuzz targets, the thread stress and tests can ask them after any
// call:
//   - the clips walk in name order (unsigned bytes, a prefix first, a null
//     name first of all), and no two agree over their first eight characters;
//   - the clip count the change poll answers is the number a full walk sees;
//   - while the layout is on, the first clip starts at 0 and every further one
//     where the one before it ends plus the clip spacing (wrapping), or at
//     10692000 when an add placed it past that and clamped it.
// The walk uses cursor 1 and leaves it on the first clip; the poll and the
// spacing read refresh the change stamps. Header-only, standard library and
// public headers only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>

namespace rbcheck {

struct StoredClip {
  bool named;
  std::string name;
  uint32_t in;
  uint32_t dur;
  uint32_t srcIn;
  uint32_t srcOut;
  uint32_t mark;
  bool operator==(const StoredClip&) const = default;
};

// Every clip by cursor 1, at most limit of them (a walk that does not end is
// itself a fault, reported by answering limit + 1 clips).
inline std::vector<StoredClip> Walk(void* handle, size_t limit = 100000) {
  std::vector<StoredClip> clips;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(handle, &clip, restart, 1) == RBN_OK; restart = 0) {
    const char* name = clip.Record().pszClip;
    clips.push_back({name != nullptr, name != nullptr ? name : "", clip.Range().dwIn, clip.Range().dwDur,
                     clip.Record().dwSrcIn, clip.Record().dwSrcOut, clip.dwMark});
    if (clips.size() > limit) break;
  }
  return clips;
}

// The clip count as the change poll reports it.
inline uint32_t PolledCount(void* handle) {
  std::vector<unsigned char> bytes(MODECMD_MIN_SIZE + 3, 0);
  auto put = [&](size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, sizeof value); };
  put(offsetof(MODECMD, dwTag), MODECMD_TAG);
  put(offsetof(MODECMD, dwSize), static_cast<uint32_t>(bytes.size()));
  put(offsetof(MODECMD, dwClass), MC_GET);
  put(offsetof(MODECMD, dwCode), MC_CODE_STAMP);
  put(offsetof(MODECMD, dwOut), 0xFFFFFFFFu);
  rbnSetMode(handle, reinterpret_cast<MODECMD*>(bytes.data()));
  uint32_t count;
  std::memcpy(&count, bytes.data() + offsetof(MODECMD, dwOut), sizeof count);
  return count;
}

inline bool NameBefore(const StoredClip& a, const StoredClip& b) {
  if (!a.named || !b.named) return !a.named && b.named;
  return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}

// The first broken invariant of the clip space, or "" when all hold.
inline std::string Problem(void* handle) {
  constexpr size_t kLimit = 100000;
  const std::vector<StoredClip> clips = Walk(handle, kLimit);
  if (clips.size() > kLimit) return "the walk does not end";
  for (size_t i = 1; i < clips.size(); ++i) {
    if (!NameBefore(clips[i - 1], clips[i])) return "clip " + std::to_string(i) + " out of name order: " + clips[i].name;
    if (clips[i - 1].name.compare(0, 8, clips[i].name, 0, 8) == 0) {
      return "two names agree over eight characters: " + clips[i - 1].name + " / " + clips[i].name;
    }
  }
  const uint32_t counted = PolledCount(handle);
  if (counted != clips.size()) {
    return "count " + std::to_string(counted) + " but the walk has " + std::to_string(clips.size());
  }
  const auto spacing = static_cast<uint32_t>(rbnSetClipSpacing(handle, RBN_SPACING_READ));
  if (spacing == static_cast<uint32_t>(RBN_SPACING_OFF) || clips.empty()) return "";
  if (clips[0].in != 0) return "the first clip starts at " + std::to_string(clips[0].in);
  for (size_t i = 1; i < clips.size(); ++i) {
    const uint32_t next = clips[i - 1].in + clips[i - 1].dur + spacing;
    const bool clamped = next > RBN_MAX_TIMELINE_IN && clips[i].in == RBN_MAX_TIMELINE_IN;
    if (clips[i].in != next && !clamped) {
      return "clip " + clips[i].name + " starts at " + std::to_string(clips[i].in) + ", not " + std::to_string(next);
    }
  }
  return "";
}

}  // namespace rbcheck
