// How the exported clip operations grow with the number of stored clips.
//
// A find, a step and an add that lands last are logarithmic or constant; an
// add that does not land last and every delete lay out the whole timeline,
// so they grow linearly. Compare the per-operation times across sizes.
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <reelbin/reelbin.h>

namespace {

std::string NameOf(int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
  return name;
}

CMasterClip Clip(const std::string& name) {
  CMasterClip clip;
  clip.SetClipName(name.c_str());
  clip.SetName("media.mov");
  clip.Record().dwSrcIn = 0;
  clip.Record().dwSrcOut = 250;
  return clip;
}

// One clip space of n clips per size, built once and kept for the run:
// emptying a clip space pauses a millisecond per clip.
void* Space(int64_t n) {
  static std::map<int64_t, void*> spaces;
  void*& space = spaces[n];
  if (space == nullptr) {
    space = rbnOpen(nullptr, nullptr, nullptr);
    for (int64_t i = 0; i < n; ++i) {
      CMasterClip clip = Clip(NameOf(2 * i + 1));  // odd numbers: the even ones are free
      rbnAddClip(space, &clip);
    }
  }
  return space;
}

void BM_FindClip(benchmark::State& state) {
  void* space = Space(state.range(0));
  std::mt19937 random(1);
  std::uniform_int_distribution<int64_t> pick(0, state.range(0) - 1);
  for (auto _ : state) {
    std::string name = NameOf(2 * pick(random) + 1);
    CMasterClip clip;
    benchmark::DoNotOptimize(rbnFindClip(space, 0, name.data(), &clip));
  }
}

void BM_GetClipStep(benchmark::State& state) {
  void* space = Space(state.range(0));
  CMasterClip clip;
  for (auto _ : state) benchmark::DoNotOptimize(rbnGetClip(space, &clip, 0, 1));
}

// Adds a clip that sorts last and deletes it again: the add is logarithmic,
// the delete lays the timeline out.
void BM_AddLastThenDelete(benchmark::State& state) {
  void* space = Space(state.range(0));
  const std::string name = NameOf(2 * state.range(0) + 1);
  for (auto _ : state) {
    CMasterClip clip = Clip(name);
    rbnAddClip(space, &clip);
    rbnDelClip(space, &clip);
  }
}

// The same with the layout switched off, which leaves the logarithmic parts.
void BM_AddLastThenDeleteLayoutOff(benchmark::State& state) {
  void* space = Space(state.range(0));
  rbnSetClipSpacing(space, RBN_SPACING_OFF);
  const std::string name = NameOf(2 * state.range(0) + 1);
  for (auto _ : state) {
    CMasterClip clip = Clip(name);
    rbnAddClip(space, &clip);
    rbnDelClip(space, &clip);
  }
  rbnSetClipSpacing(space, 300);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1 << 10)->Arg(1 << 13)->Arg(1 << 16); }

BENCHMARK(BM_FindClip)->Apply(Sizes);
BENCHMARK(BM_GetClipStep)->Apply(Sizes);
BENCHMARK(BM_AddLastThenDelete)->Apply(Sizes);
BENCHMARK(BM_AddLastThenDeleteLayoutOff)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
