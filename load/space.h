// The loader's one door to the clip objects: a clip space of the library and
// the plain clips the rest of the loader works with. Only space.cpp fills
// or reads a CMasterClip.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rbload {

// One clip as a list gives it. Frame counts throughout.
struct ClipRow {
  std::string name;
  std::string file;
  uint32_t srcIn = 0;
  uint32_t srcOut = 0;
  std::optional<uint32_t> dur;  // timeline duration asked for; the source length when absent
  int64_t created = -1;         // -1: unset
  uint32_t mark = 0;
  uint32_t user1 = 0, user2 = 0;  // the host's two extra values
  uint32_t line = 0;            // where it was read, for notices
  // Where the clip space put it.
  uint32_t tlIn = 0;
  uint32_t tlDur = 0;
};

// What one add did: its status, the clip as stored (all but its file,
// which is the row's, not copied again for every add), and the clips it
// replaced (stored clips of the name it took and the same file).
struct AddResult {
  uint32_t status = 0;
  ClipRow stored;
  std::vector<ClipRow> replaced;
};

// A clip space the loader adds to: the host's (not owned) or a scratch one
// of the loader's own, which it empties without its callbacks and closes.
class Space {
public:
  explicit Space(void* handle) noexcept : m_handle(handle) {}
  struct ScratchTag {};
  explicit Space(ScratchTag);
  Space(Space&& other) noexcept = delete;
  Space(const Space&) = delete;
  Space& operator=(const Space&) = delete;
  Space& operator=(Space&&) = delete;
  ~Space();

  bool ok() const noexcept { return m_handle != nullptr; }
  // Whether a clip the clip space does not add is a failure (memory), not
  // a refusal: always in a scratch clip space, which has no add callback.
  bool RefusalFails() const noexcept { return m_owned || m_refusalFails; }
  void SetRefusalFails(bool fails) noexcept { m_refusalFails = fails; }
  // Whether the clip space holds no clip (steps cursor 0).
  bool HoldsNothing();
  // Says that the clips to come are all it will hold, each of a name of its
  // own: no add can replace one, and none looks up its name first.
  void SetOnlyOwnClips() noexcept { m_onlyOwn = true; }
  bool OnlyOwnClips() const noexcept { return m_onlyOwn; }
  void* handle() const noexcept { return m_handle; }

  // rbnAddClip with the row's name cut to the eight bytes the clip space
  // keeps. A scratch clip space hears of replaced clips through its delete
  // callback; in the host's, whose callbacks stay the host's, a lookup of
  // the name before the add finds the clip a replacement under that name
  // removes.
  AddResult Add(const ClipRow& row);
  // rbnDelClip of the clip of that name.
  uint32_t Delete(const std::string& name);
  // Every clip in name order (cursor 0). False when a step failed.
  bool List(std::vector<ClipRow>* rows);
  // Hands each clip in name order (cursor 0) to each, one row filled again
  // for every clip, so that a walk holds no copy of the clip space; its file
  // name is left empty (no walk needs it). False when a step failed.
  bool Each(const std::function<void(const ClipRow& clip)>& each);
  uint32_t SetSpacing(int32_t spacing);
  int32_t Spacing();

private:
  friend struct SpaceCallbacks;
  std::optional<ClipRow> Holding(const std::string& key);
  void* m_handle = nullptr;
  bool m_owned = false;
  bool m_refusalFails = false;
  bool m_onlyOwn = false;
  std::vector<ClipRow>* m_replaced = nullptr;
};

}  // namespace rbload
