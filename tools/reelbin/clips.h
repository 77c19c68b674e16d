// The tool's one door to the clip objects: a clip space of the library and
// the plain clip rows the rest of the tool works with. Only clips.cpp fills
// or reads a CMasterClip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rbtool {

// One clip as the tool reads and shows it. Frame counts throughout.
struct ClipRow {
  std::string name;
  std::string file;
  uint32_t srcIn = 0;
  uint32_t srcOut = 0;
  std::optional<uint32_t> dur;  // timeline duration asked for; the source length when absent
  int64_t created = -1;         // -1: unset
  uint32_t mark = 0;
  uint32_t line = 0;            // where it was read, for messages
  // Where the clip space put it.
  uint32_t tlIn = 0;
  uint32_t tlDur = 0;
};

// What one add did: its status, the name it was stored under, and the clips
// it replaced (removed in its favour).
struct AddResult {
  uint32_t status = 0;
  ClipRow stored;
  std::vector<ClipRow> replaced;
};

// A clip space of the library. It is never emptied on the way out: emptying
// sleeps a millisecond per clip, and the tool's clip spaces live until the
// process exits.
class ClipSpace {
public:
  ClipSpace();
  ClipSpace(const ClipSpace&) = delete;
  ClipSpace& operator=(const ClipSpace&) = delete;

  bool ok() const noexcept { return m_handle != nullptr; }
  void* handle() const noexcept { return m_handle; }

  // rbnAddClip with the row's name cut to the eight bytes the clip space
  // keeps (CutName).
  AddResult Add(const ClipRow& row);
  // rbnDelClip; the removed clip in removed.
  uint32_t Del(const std::string& name, ClipRow* removed);
  // rbnFindClip with flags; the result value and the clip found.
  uint32_t Find(const std::string& name, uint32_t flags, ClipRow* found);
  // rbnGetClip on a cursor.
  uint32_t Step(bool restart, uint32_t selector, ClipRow* clip);
  // Every clip in name order (cursor 0).
  std::vector<ClipRow> List();
  uint32_t Spacing(int32_t value);

private:
  friend struct ClipSpaceCallbacks;
  void* m_handle = nullptr;
  std::vector<ClipRow>* m_replaced = nullptr;
};

// The clip space keeps eight bytes of a name: name cut to at most size
// bytes, never inside a UTF-8 character (reelbin_load's cut).
std::string CutName(const std::string& name, size_t size = 8);

// "NEWS from news-late.mov"
std::string Describe(const ClipRow& row);

}  // namespace rbtool
