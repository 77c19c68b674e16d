// Writing and reading an OpenTimelineIO timeline through reelbin_load: the
// write walks the clip space once and streams the JSON in pieces, so its
// time per clip should stay flat from 10^5 to 10^6 clips; the read streams
// the file through RapidJSON's SAX reader and adds the clips in name order.
// Compare the clips per second across sizes, and the reader on its own
// (BM_ParseOtio, compiled in where RapidJSON is) with the whole load and
// with RapidJSON's parse alone (BM_ParseJsonAlone), which it stands on.
//
// The loads' counters say the memory a read takes beside the file's text:
// the peak of the resident set while it runs, less what was resident
// before, in bytes and as a share of the file's size.
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "resident.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef REELBIN_OTIO_BENCH_READER
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "read.h"
#endif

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

// The peak of the resident set since the last ResetPeak, from
// /proc/self/status; 0 where it cannot be read.
size_t PeakResident() {
  size_t kib = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = static_cast<size_t>(std::strtoull(line + 6, nullptr, 10));
    }
    std::fclose(status);
  }
  return kib * 1024;
}

// Makes the peak the resident set as it is now (Linux 4.0 on), after the
// heap gave back what it holds free, so that a run is measured from what
// the runs before it still hold.
void ResetPeak() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// What a run added at its peak to what was resident before it.
void CountPeak(benchmark::State& state, size_t before, size_t fileBytes) {
  const size_t peak = PeakResident();
  const double added = peak > before ? static_cast<double>(peak - before) : 0.0;
  state.counters["peak_added_bytes"] = added;
  state.counters["peak_added_per_file"] = fileBytes != 0 ? added / static_cast<double>(fileBytes) : 0.0;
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

// Empties a clip space by marking, then closes it: the last close of a
// space that holds clips pauses a millisecond per clip.
void Drop(void* space) {
  rbnMarkAllClips(space);
  rbnDeleteMarkedClips(space);
  rbnClose(space);
}

// The .otio text of a timeline of state.range(0) clips.
bool TimelineText(benchmark::State& state, std::string* text) {
  void* space = Filled(state.range(0));
  if (space == nullptr || rblWriteOtio(space, nullptr, &Append, nullptr, text) != RBL_OK) {
    state.SkipWithError("the timeline was not written");
    return false;
  }
  Drop(space);
  return true;
}

void BM_ReadOtio(benchmark::State& state) {
  std::string text;
  if (!TimelineText(state, &text)) return;
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = RBL_INPUT_OTIO;
  size_t before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    before = rbbench::ResidentBytes();
    state.ResumeTiming();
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
    // Emptied outside the time.
    state.PauseTiming();
    CountPeak(state, before, text.size());
    Drop(fresh);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#ifdef REELBIN_OTIO_BENCH_READER
// The reader alone: the file's text to the events and notices the load
// would take, no clip space.
void BM_ParseOtio(benchmark::State& state) {
  std::string text;
  if (!TimelineText(state, &text)) return;
  size_t before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    before = rbbench::ResidentBytes();
    state.ResumeTiming();
    const rbload::ReadList list = rbload::ReadOtio(text, rbload::Counting{});
    if (list.unreadable || list.events.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the timeline did not read");
      break;
    }
    state.PauseTiming();
    CountPeak(state, before, text.size());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOtio)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

// What the reader stands on: RapidJSON's parse of the same text, through
// the same stream, to a handler that keeps nothing. The reader's time less
// this one's is its own.
struct Nothing : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Nothing> {
  bool Default() { return true; }
};

void BM_ParseJsonAlone(benchmark::State& state) {
  std::string text;
  if (!TimelineText(state, &text)) return;
  for (auto _ : state) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    Nothing nothing;
    if (reader.Parse<0>(stream, nothing).IsError()) {
      state.SkipWithError("the timeline is no JSON");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseJsonAlone)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_WriteOtio)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOtio)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
