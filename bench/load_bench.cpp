// Loading a clip list through reelbin_load: every add is O(log n) wherever
// it lands, so the time per row grows only slowly with the list. A CSV list
// is added twice, its rows in their own (here shuffled) order to be named,
// then in name order, where every add is an append; an EDL once, in name
// order. Compare the rows per second across sizes.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <reelbin/reelbin_load.h>

namespace {

std::vector<int64_t> Order(int64_t n, bool shuffled) {
  std::vector<int64_t> order(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(9));
  return order;
}

std::string Csv(int64_t n) {
  std::string text = "name,file,in,out\n";
  char line[96];
  for (const int64_t i : Order(n, true)) {
    std::snprintf(line, sizeof line, "C%07lld,/media/clip.mxf,0,%lld\n", static_cast<long long>(i),
                  static_cast<long long>(25 + i % 200));
    text += line;
  }
  return text;
}

std::string Edl(int64_t n) {
  std::string text = "TITLE: bench\nFCM: NON-DROP FRAME\n";
  char line[160];
  uint32_t record = 0;
  for (const int64_t i : Order(n, false)) {
    const uint32_t length = static_cast<uint32_t>(25 + i % 200);
    auto tc = [](uint32_t f) {
      char out[16];
      std::snprintf(out, sizeof out, "%02u:%02u:%02u:%02u", f / 108000 % 24, f / 1800 % 60, f / 30 % 60, f % 30);
      return std::string(out);
    };
    std::snprintf(line, sizeof line, "%03lld  C%07lld V     C        %s %s %s %s\n", static_cast<long long>(i % 1000),
                  static_cast<long long>(i), tc(0).c_str(), tc(length).c_str(), tc(record).c_str(),
                  tc(record + length).c_str());
    text += line;
    record += length + 30;
  }
  return text;
}

void Load(benchmark::State& state, const std::string& text, uint32_t input) {
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = input;
  for (auto _ : state) {
    // Left open: emptying a clip space pauses a millisecond per clip.
    void* space = rbnOpen(nullptr, nullptr, nullptr);
    if (rblLoadBuffer(space, text.data(), text.size(), &options, nullptr, nullptr, nullptr) != RBL_OK) {
      state.SkipWithError("the list did not load");
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadShuffledCsv(benchmark::State& state) { Load(state, Csv(state.range(0)), RBL_INPUT_CSV); }
void BM_LoadEdlInNameOrder(benchmark::State& state) { Load(state, Edl(state.range(0)), RBL_INPUT_EDL); }

BENCHMARK(BM_LoadShuffledCsv)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEdlInNameOrder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
