// Loading a clip list through the tool's loader: every add is O(log n)
// wherever it lands, so the time per row grows only slowly with the list.
// A CSV list is loaded twice, its rows in their own (here shuffled) order
// to be named, then in name order, where every add is an append; an EDL
// once, in name order. Compare the rows per second across sizes.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "clips.h"

namespace {

std::vector<rbtool::ClipRow> Rows(int64_t n) {
  std::vector<rbtool::ClipRow> rows;
  for (int64_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
    rbtool::ClipRow row;
    row.name = name;
    row.file = "/media/clip.mxf";
    row.srcOut = static_cast<uint32_t>(25 + i % 200);
    rows.push_back(row);
  }
  std::shuffle(rows.begin(), rows.end(), std::mt19937(9));
  return rows;
}

// Clip spaces are left open: emptying one pauses a millisecond per clip.
void BM_LoadShuffled(benchmark::State& state) {
  const std::vector<rbtool::ClipRow> rows = Rows(state.range(0));
  for (auto _ : state) {
    auto* space = new rbtool::ClipSpace;
    rbtool::Load(*space, rows, 300, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The second pass, and an EDL's only one: the clips in name order.
void BM_LoadInNameOrder(benchmark::State& state) {
  std::vector<rbtool::ClipRow> rows = Rows(state.range(0));
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (auto _ : state) {
    auto* space = new rbtool::ClipSpace;
    rbtool::Load(*space, rows, 300, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LoadShuffled)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadInNameOrder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
