// Writing and reading an OpenTimelineIO timeline through reelbin_load: the
// write walks the clip space once and streams the JSON in pieces, so its
// time per clip should stay flat from 10^5 to 10^6 clips; the read parses
// the whole document and adds the clips in name order. Compare the clips
// per second across sizes.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

namespace {

// A clip space of n clips, 8-character names and 46-character paths, laid
// out by one load. Left open: emptying a clip space pauses a millisecond
// per clip.
void* Filled(int64_t n) {
  std::string text = "name,file,in,out\n";
  char line[96];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "C%07lld,/media/evening-bulletin/takes/clip-%07lld.mxf,0,%lld\n",
                  static_cast<long long>(i), static_cast<long long>(i), static_cast<long long>(25 + i % 200));
    text += line;
  }
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = RBL_INPUT_CSV;
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  if (rblLoadBuffer(space, text.data(), text.size(), &options, nullptr, nullptr, nullptr) != RBL_OK) return nullptr;
  return space;
}

int32_t Append(void* user, const char* bytes, size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 1;
}

void BM_WriteOtio(benchmark::State& state) {
  void* space = Filled(state.range(0));
  if (space == nullptr) {
    state.SkipWithError("the clips did not load");
    return;
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (rblWriteOtio(space, nullptr, &Append, nullptr, &out) != RBL_OK) {
      state.SkipWithError("the timeline was not written");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_ReadOtio(benchmark::State& state) {
  void* space = Filled(state.range(0));
  std::string text;
  if (space == nullptr || rblWriteOtio(space, nullptr, &Append, nullptr, &text) != RBL_OK) {
    state.SkipWithError("the timeline was not written");
    return;
  }
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = RBL_INPUT_OTIO;
  for (auto _ : state) {
    void* fresh = rbnOpen(nullptr, nullptr, nullptr);
    const uint32_t status = rblLoadBuffer(fresh, text.data(), text.size(), &options, nullptr, nullptr, nullptr);
    if (status == RBL_E_UNREADABLE) {
      state.SkipWithError("this build reads no .otio");
      break;
    }
    if (status != RBL_OK) {
      state.SkipWithError("the timeline did not load");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WriteOtio)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOtio)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
