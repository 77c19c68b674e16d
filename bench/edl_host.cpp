// The smallest host that does the tool's main job: reads a CSV clip list of
// plain rows (name,file,in,out after a header line, no quotes, names of
// their own), adds the rows with rbnAddClip in name order, so that each
// clip keeps its length where the layout places it as the tool's do, and
// writes the EDL with rbnWriteEdl, titled as the tool titles it (the
// output's base name). What the tool costs beyond it is what its rules
// cost; edl_bench runs both.
//
//   edl_host LIST.csv OUT.edl
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

namespace {

bool ReadWhole(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[1 << 16];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text->append(block, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

struct Row {
  std::string_view name, file;
  uint32_t in = 0, out = 0;
};

uint32_t Number(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

// "out.edl" -> "out", as the tool titles an EDL it writes to a file.
std::string Title(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: edl_host LIST.csv OUT.edl\n");
    return 2;
  }
  std::string text;
  if (!ReadWhole(argv[1], &text)) {
    std::fprintf(stderr, "edl_host: cannot read %s\n", argv[1]);
    return 1;
  }
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  if (space == nullptr) return 1;
  std::vector<Row> rows;
  std::string_view rest(text);
  bool header = true;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (header || line.empty()) {
      header = false;
      continue;
    }
    std::string_view fields[4];
    for (int f = 0; f < 3; ++f) {
      const size_t comma = line.find(',');
      fields[f] = line.substr(0, comma);
      line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
    }
    fields[3] = line;
    rows.push_back(Row{fields[0], fields[1], Number(fields[2]), Number(fields[3])});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  std::string name, file;
  for (const Row& row : rows) {
    name.assign(row.name);
    file.assign(row.file);
    CMasterClip clip;
    clip.SetClipName(name.c_str());
    clip.SetName(file.c_str());
    clip.Record().dwSrcIn = row.in;
    clip.Record().dwSrcOut = row.out;
    clip.Range().dwDur = row.out - row.in;
    if (rbnAddClip(space, &clip) != RBN_OK) {
      std::fprintf(stderr, "edl_host: %s not added\n", name.c_str());
      return 1;
    }
  }
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  std::snprintf(settings.szTitle, sizeof settings.szTitle, "%s", Title(argv[2]).c_str());
  const uint32_t written = rbnWriteEdl(space, argv[2], nullptr, &settings);
  // Exits without emptying the clip space, as the tool does: the last close
  // would sleep a millisecond a clip.
  if (written != RBN_OK) {
    std::fprintf(stderr, "edl_host: %s not written\n", argv[2]);
    return 1;
  }
  return 0;
}
