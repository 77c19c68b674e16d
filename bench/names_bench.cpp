// Names and paths through the C interface: adds whose names collide, and
// the memory a clip space holds per clip.
//
// BM_Adds<CollidingNames> loads n clips of random names of 1 to 8 capital letters
// (a fixed seed), each from a file of its own, into a new clip space with
// rbnAddClip. Short names collide over and over: the 1-character names of
// one letter all end up renamed from the one stem they pad to, so an add
// that walked the names already renamed from its stem would make the load
// grow as n^2. Compare the sizes within one run: 400,000 rows against
// 200,000. BM_Adds<DistinctNames> is its anchor: as many adds whose names
// never collide.
//
// BM_BytesPerClip* counts the resident bytes a space of n clips adds (heap
// headers and page rounding included), for 8-character names and
// 64-character paths: spread over 1,000 folders, and each in a folder of its
// own. As in store_bench, the figure holds only when it is read from a run
// without interleaving: each build is kept, so that no later one reuses what
// it took.
//
// BM_AddPaths* times the adds of clips with such paths (the folder table's
// work at an add) against the same adds with short paths.
//
// BM_CopyOut is rbnGetClip of the one clip of a space into a host's clip
// object, against BM_LayerCopy, the clip-control layer's whole copy of that
// clip object.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <reelbin/reelbin.h>

#include "resident.h"

namespace {

using rbbench::ResidentBytes;

std::vector<std::string> CollidingNames(size_t n) {
  std::mt19937 random(20270104);
  std::uniform_int_distribution<int> length(1, 8);
  std::uniform_int_distribution<int> letter(0, 25);
  std::vector<std::string> names(n);
  for (std::string& name : names) {
    name.resize(static_cast<size_t>(length(random)));
    for (char& c : name) c = static_cast<char>('A' + letter(random));
  }
  return names;
}

void* Open(const char* path) {
  void* space = rbnOpen(nullptr, nullptr, path);
  if (space == nullptr) std::abort();
  return space;
}

// Empties a space clip by clip: closing it would pause a millisecond a clip.
void Empty(void* space) {
  rbnSetClipSpacing(space, RBN_SPACING_OFF);
  CMasterClip clip;
  while (rbnGetClip(space, &clip, 1, 0) == RBN_OK) rbnDelClip(space, &clip);
}

// The anchor: as many names of eight random letters, distinct, in random
// order, so that no add collides.
// Times the adds of fresh copies of clips into one clip space, emptied
// outside the time after each round.
void TimeAdds(benchmark::State& state, const std::vector<CMasterClip>& clips, const char* path) {
  void* space = Open(path);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<CMasterClip> work(clips);
    state.ResumeTiming();
    for (CMasterClip& clip : work) rbnAddClip(space, &clip);
    state.PauseTiming();
    Empty(space);
    state.ResumeTiming();
  }
  rbnClose(space);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

std::vector<std::string> DistinctNames(size_t n) {
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%07u", 'A' + static_cast<int>(i % 26), static_cast<unsigned>(i));
    names[i] = name;
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  return names;
}

template <std::vector<std::string> (*Names)(size_t)>
void BM_Adds(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<std::string> names = Names(n);
  std::vector<CMasterClip> clips(n);
  for (size_t i = 0; i < n; ++i) {
    char file[48];
    std::snprintf(file, sizeof file, "/media/rushes/take_%07zu.mov", i);
    clips[i].SetClipName(names[i].c_str());
    clips[i].SetName(file);
    clips[i].Record().dwSrcOut = 250;
  }
  TimeAdds(state, clips, "names-bench-colliding");
}

// Clip names of eight characters, distinct, in random order.
std::vector<uint32_t> Shuffled(size_t n) {
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  return order;
}

// 64 characters: a 35-character folder, one of 1,000, and a 29-character
// file name of its own.
std::string SharedFolderPath(uint32_t i) {
  char path[80];
  std::snprintf(path, sizeof path, "/srv/media/projects/news_/bin_%04u/C%07u_take01_video_v01.mxf", i % 1000, i);
  return path;
}

// 64 characters, in a folder of its own.
std::string OwnFolderPath(uint32_t i) {
  char path[80];
  std::snprintf(path, sizeof path, "/srv/media/archive/library/reel_%07u/take_01_video_av_001.mxf", i);
  return path;
}

template <std::string (*Path)(uint32_t)>
void BM_BytesPerClip(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  static std::map<size_t, double> measured;
  if (measured.count(n) == 0) {
    const std::vector<uint32_t> order = Shuffled(n);
    char spaceName[48];
    std::snprintf(spaceName, sizeof spaceName, "names-bench-bytes-%zu-%p", n, reinterpret_cast<void*>(Path));
    const size_t before = ResidentBytes();
    void* space = Open(spaceName);  // kept open: the next build must not reuse its memory
    CMasterClip clip;
    for (uint32_t i : order) {
      char name[16];
      std::snprintf(name, sizeof name, "N%07u", i);
      clip.SetClipName(name);
      const std::string path = Path(i);
      if (path.size() != 64) std::abort();
      clip.SetName(path.c_str());
      clip.Record().dwSrcOut = 250;
      rbnAddClip(space, &clip);
    }
    measured[n] = static_cast<double>(ResidentBytes() - before) / static_cast<double>(n);
  }
  for (auto _ : state) benchmark::DoNotOptimize(measured[n]);
  state.counters["bytes_per_clip"] = measured[n];
}

// Adds of clips with 64-character paths, in random name order, into a
// space emptied clip by clip between runs: the cost of finding (or making)
// each clip's folder at its add, for folders shared by 1,000 clips each
// and for a folder of each clip's own. BM_AddPaths<ShortPath> is their
// anchor: the same adds with paths kept whole inside the stored clip.
std::string ShortPath(uint32_t i) {
  char path[32];
  std::snprintf(path, sizeof path, "take_%07u.mxf", i);
  return path;
}

template <std::string (*Path)(uint32_t)>
void BM_AddPaths(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<uint32_t> order = Shuffled(n);
  std::vector<CMasterClip> clips(n);
  for (size_t i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", order[i]);
    clips[i].SetClipName(name);
    clips[i].SetName(Path(order[i]).c_str());
    clips[i].Record().dwSrcOut = 250;
  }
  TimeAdds(state, clips, "names-bench-paths");
}

// A copy out through the interface: the first clip of a one-clip space,
// with a 64-character path, into the host's clip object; with the clip's
// seldom fields set too (a side block) or not. Its anchor is the
// clip-control layer's own whole copy of the same clip object.
CMasterClip CopiedClip(bool side) {
  CMasterClip clip;
  clip.SetClipName("ABCDEFGH");
  clip.SetName(SharedFolderPath(7).c_str());
  clip.Record().dwSrcOut = 250;
  if (side) clip.Record().dwRecIn = 1;
  return clip;
}

void BM_CopyOut(benchmark::State& state) {
  void* space = Open(state.range(0) != 0 ? "names-bench-copy-side" : "names-bench-copy");
  CMasterClip clip = CopiedClip(state.range(0) != 0);
  rbnAddClip(space, &clip);
  CMasterClip out;
  for (auto _ : state) {
    if (rbnGetClip(space, &out, 1, 0) != RBN_OK) std::abort();
    benchmark::DoNotOptimize(&out);
  }
  Empty(space);
  rbnClose(space);
}

void BM_LayerCopy(benchmark::State& state) {
  const CMasterClip clip = CopiedClip(state.range(0) != 0);
  CMasterClip out;
  for (auto _ : state) {
    out.SetClip(clip);
    benchmark::DoNotOptimize(&out);
  }
}

}  // namespace

BENCHMARK(BM_BytesPerClip<SharedFolderPath>)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_BytesPerClip<OwnFolderPath>)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_Adds<CollidingNames>)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Adds<DistinctNames>)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AddPaths<ShortPath>)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddPaths<SharedFolderPath>)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddPaths<OwnFolderPath>)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyOut)->Arg(0)->Arg(1);
BENCHMARK(BM_LayerCopy)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
