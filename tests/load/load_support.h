// What the loading suites share: a clip space emptied without the close's
// millisecond per clip, and a load that records what a host sees of it
// (status, summary, notices, the stored callback and the clips as
// rbnGetClip walks them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

namespace rbltest {

// A stored clip as a host reads it.
struct Clip {
  std::string name;
  std::string file;
  uint32_t srcIn = 0;
  uint32_t srcOut = 0;
  uint32_t tlIn = 0;
  uint32_t tlDur = 0;
  bool operator==(const Clip&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Clip& clip);

struct Notice {
  uint32_t size = 0;  // the record's dwSize
  uint32_t severity = 0;
  std::string kind;
  std::string file;
  uint32_t line = 0;
  std::string text;
};

// A clip space for one test. Emptied by marking, which deletes without
// callbacks and without the pause per clip of the last close.
class Space {
public:
  Space();
  ~Space();
  Space(const Space&) = delete;
  Space& operator=(const Space&) = delete;

  void* Handle() const noexcept { return m_handle; }
  // Adds a clip of the source length as its timeline duration.
  void Add(const char* name, const char* file, uint32_t in, uint32_t out);
  // Every clip in name order, by cursor 1 so that the loader's cursor 0 stays.
  std::vector<Clip> Clips() const;

private:
  void* m_handle;
};

struct Options {
  explicit Options(uint32_t kind = RBL_INPUT_AUTO, uint32_t given = 0) : input(kind), flags(given) {}
  Options& Spacing(int32_t value) {
    spacing = value;
    return *this;
  }
  Options& Rate(uint32_t fps) {
    rate = fps;
    return *this;
  }
  Options& Shown(const char* name) {
    shown = name;
    return *this;
  }

  uint32_t input;
  uint32_t flags;
  std::optional<int32_t> spacing;  // RBL_SPACING_GIVEN with this spacing
  uint32_t rate = 0;
  const char* shown = nullptr;
};

struct Loaded {
  uint32_t status = 0;
  RBLSUMMARY summary{};
  std::vector<Notice> notices;
  std::vector<std::string> stored;  // the stored callback's calls, "NAME line"
  std::vector<Clip> clips;

  // Each notice as "kind line: text", in the order said.
  std::vector<std::string> Said() const;
  // The notices of one kind, as Said gives them.
  std::vector<std::string> Said(const std::string& kind) const;
  std::vector<std::string> Kinds() const;
};

// Loads text into space (a fresh one when null) and reads what it holds after.
Loaded LoadText(const std::string& text, const Options& options = Options(), Space* space = nullptr);
Loaded LoadPath(const std::filesystem::path& path, const Options& options = Options(), Space* space = nullptr);

// The options record the loads above pass.
RBLOPTIONS MakeOptions(const Options& options);

// Collects notices for the calls that take a notice callback.
void Collect(void* user, const RBLNOTICE* notice);

// "kind line: text".
std::string Shown(const Notice& notice);

}  // namespace rbltest
