// What one clip object costs: a whole copy, and the memory a clip space holds
// per stored clip. Names that fit are kept inside the object, so a copy
// allocates nothing for them.
#include <malloc.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <reelbin/reelbin.h>

namespace {

CMasterClip Clip(int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
  CMasterClip clip;
  clip.SetClipName(name);
  clip.SetName((std::string("/media/news/bulletin/") + name + ".mxf").c_str());
  clip.Record().dwSrcOut = 250;
  return clip;
}

void BM_ClipCopy(benchmark::State& state) {
  const CMasterClip original = Clip(1);
  for (auto _ : state) {
    CMasterClip copy(original);
    benchmark::DoNotOptimize(&copy);
  }
}

void BM_ClipAssign(benchmark::State& state) {
  const CMasterClip original = Clip(1);
  CMasterClip target = Clip(2);
  for (auto _ : state) {
    target = original;
    benchmark::DoNotOptimize(&target);
  }
}

// Heap bytes in use after adding n clips, per clip. The clip space is left
// open: emptying it would pause a millisecond per clip.
void BM_MemoryPerStoredClip(benchmark::State& state) {
  const int64_t n = state.range(0);
  double perClip = 0;
  for (auto _ : state) {
    void* space = rbnOpen(nullptr, nullptr, nullptr);
    const size_t before = mallinfo2().uordblks;
    for (int64_t i = 0; i < n; ++i) {
      CMasterClip clip = Clip(i);
      rbnAddClip(space, &clip);
    }
    perClip = static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(n);
  }
  state.counters["bytes_per_clip"] = perClip;
}

BENCHMARK(BM_ClipCopy);
BENCHMARK(BM_ClipAssign);
BENCHMARK(BM_MemoryPerStoredClip)->Arg(1 << 14)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
