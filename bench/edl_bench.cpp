// The EDL against its floors, side by side in one run:
// - rbnWriteEdl of 10^5 and 10^6 clips against fwrite, fsync and rename of
//   the same bytes (the anchor: what writing the file costs at all);
// - `reelbin edl` of a CSV of 10^6 rows (8-character names, 46-character
//   paths, in no order) against edl_host, the smallest host that reads the
//   same rows and writes the same EDL through the C interface. Both run as
//   processes on the same file; wall time, and peak resident memory from
//   wait4's rusage as a counter.
// The ratios are printed after the table. Pin the run to one core:
//
//   taskset -c 2 build/default/bin/edl_bench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("reelbin-edl-bench-" + std::to_string(getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// 46 bytes: a folder of a thousand, a name of its own.
std::string PathOf(uint64_t i) {
  char path[64];
  std::snprintf(path, sizeof path, "/media/archive/news/%03llu/take-%014llu.mxf",
                static_cast<unsigned long long>(i % 1000), static_cast<unsigned long long>(i));
  return path;
}

// ---- rbnWriteEdl against fwrite, fsync and rename ---------------------------

// A clip space of n clips, added in name order.
void* SpaceOf(int64_t n) {
  static std::map<int64_t, void*> spaces;
  void*& space = spaces[n];
  if (space != nullptr) return space;
  space = rbnOpen(nullptr, nullptr, nullptr);
  char name[24];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
    CMasterClip clip;
    clip.SetClipName(name);
    clip.SetName(PathOf(static_cast<uint64_t>(i)).c_str());
    clip.Record().dwSrcIn = static_cast<uint32_t>(i % 5000);
    clip.Record().dwSrcOut = clip.Record().dwSrcIn + 5;
    clip.Range().dwDur = 5;
    rbnAddClip(space, &clip);
  }
  // Ten frames apart: a million clips stay within the timeline.
  rbnSetClipSpacing(space, 5);
  return space;
}

EDLLISTSTRUCT Settings() {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  std::snprintf(settings.szTitle, sizeof settings.szTitle, "bench");
  return settings;
}

void WriteEdl(benchmark::State& state, int64_t n) {
  void* space = SpaceOf(n);
  const EDLLISTSTRUCT settings = Settings();
  const std::string path = (Scratch() / "write.edl").string();
  for (auto _ : state) {
    if (rbnWriteEdl(space, path.c_str(), nullptr, &settings) != RBN_OK) state.SkipWithError("rbnWriteEdl failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

// The walk rbnWriteEdl makes, cursor 0 stepped through every clip, with
// nothing written: what of the write is the store's step.
void StepAll(benchmark::State& state, int64_t n) {
  void* space = SpaceOf(n);
  CMasterClip clip;
  for (auto _ : state) {
    int64_t steps = 0;
    for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 0) == RBN_OK; restart = 0) ++steps;
    if (steps != n) state.SkipWithError("the walk missed clips");
  }
}

// The same bytes as rbnWriteEdl's, written as it writes them: a new file,
// synced, renamed onto the target.
void WriteAnchor(benchmark::State& state, int64_t n) {
  const std::string edl = (Scratch() / ("anchor-" + std::to_string(n) + ".edl")).string();
  const EDLLISTSTRUCT settings = Settings();
  if (rbnWriteEdl(SpaceOf(n), edl.c_str(), nullptr, &settings) != RBN_OK) state.SkipWithError("rbnWriteEdl failed");
  const std::string bytes = FileText(edl);
  const std::string temporary = edl + ".tmp";
  for (auto _ : state) {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0 ||
        fsync(fileno(file)) != 0 || std::fclose(file) != 0 || std::rename(temporary.c_str(), edl.c_str()) != 0) {
      state.SkipWithError("anchor write failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// ---- reelbin edl against the smallest host ----------------------------------

constexpr int64_t kRows = 1000000;

// Eight characters of base 36 from a bijection of the row number: distinct
// names in no order.
std::string NameOf(uint64_t i) {
  constexpr uint64_t kNames = 2821109907456ull;  // 36^8
  uint64_t x = i * 2654435761ull % kNames;  // the multiplier is prime to 2 and 3
  char name[9] = {};
  for (int c = 7; c >= 0; --c, x /= 36) name[c] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[x % 36];
  return name;
}

const std::string& CsvPath() {
  static const std::string path = [] {
    const std::string made = (Scratch() / "rows.csv").string();
    std::ofstream file(made, std::ios::binary);
    file << "name,file,in,out\n";
    char line[128];
    for (int64_t i = 0; i < kRows; ++i) {
      const auto in = static_cast<unsigned>(i * 7919 % 100000);
      std::snprintf(line, sizeof line, "%s,%s,%u,%u\n", NameOf(static_cast<uint64_t>(i)).c_str(),
                    PathOf(static_cast<uint64_t>(i)).c_str(), in, in + 1 + static_cast<unsigned>(i % 250));
      file << line;
    }
    return made;
  }();
  return path;
}

struct Ran {
  bool ok = false;
  double seconds = 0;
  double peakBytes = 0;
};

// Runs argv with its output thrown away: wall time and peak resident memory.
Ran Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ran;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return ran;
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ran.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux gives kilobytes
  return ran;
}

// The same output name in two folders, so that both EDLs carry one title.
std::string OutputOf(const char* who) {
  const fs::path folder = Scratch() / who;
  fs::create_directories(folder);
  return (folder / "out.edl").string();
}

void RunProcess(benchmark::State& state, const std::vector<std::string>& args) {
  Ran last;
  for (auto _ : state) {
    last = Spawn(args);
    if (!last.ok) {
      state.SkipWithError((args[0] + " failed").c_str());
      break;
    }
    state.SetIterationTime(last.seconds);
  }
  state.counters["peak_MB"] = last.peakBytes / 1e6;
}

void ToolEdl(benchmark::State& state) {
  RunProcess(state, {REELBIN_TOOL, "edl", CsvPath(), "-o", OutputOf("tool")});
}

void HostEdl(benchmark::State& state) {
  RunProcess(state, {REELBIN_EDL_HOST, CsvPath(), OutputOf("host")});
}

// ---- The ratios ----------------------------------------------------------------

// The console table, then each benchmark against its anchor.
class Ratios : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (m_seen.count(name) > 0) continue;
      double peak = 0;
      if (const auto found = run.counters.find("peak_MB"); found != run.counters.end()) peak = found->second.value;
      m_seen[name] = {run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit), peak};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ratio = [this](const char* what, const std::string& a, const std::string& b) {
      if (m_seen.count(a) == 0 || m_seen.count(b) == 0) return;
      std::printf("%-44s %.3f s / %.3f s = %.2fx\n", what, m_seen[a].seconds, m_seen[b].seconds,
                  m_seen[a].seconds / m_seen[b].seconds);
      if (m_seen[b].peak > 0) {
        std::printf("%-44s %.0f MB / %.0f MB = %.2fx\n", "  peak resident memory", m_seen[a].peak, m_seen[b].peak,
                    m_seen[a].peak / m_seen[b].peak);
      }
    };
    ratio("rbnWriteEdl 10^5 / fwrite+fsync+rename", "WriteEdl/100000", "WriteAnchor/100000");
    ratio("rbnWriteEdl 10^6 / fwrite+fsync+rename", "WriteEdl/1000000", "WriteAnchor/1000000");
    ratio("  of it the walk alone (rbnGetClip)", "StepAll/1000000", "WriteAnchor/1000000");
    ratio("reelbin edl 10^6 rows / edl_host", "ToolEdl/1000000", "HostEdl/1000000");
  }

private:
  struct Seen {
    double seconds;
    double peak;
  };
  std::map<std::string, Seen> m_seen;
};

}  // namespace

int main(int argc, char** argv) {
  // The processes first: a child's peak memory counts the memory of the
  // process it was spawned from until it starts its program, and the
  // clip spaces below hold hundreds of megabytes.
  benchmark::RegisterBenchmark("ToolEdl/1000000", &ToolEdl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  benchmark::RegisterBenchmark("HostEdl/1000000", &HostEdl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  for (const int64_t n : {int64_t{100000}, int64_t{1000000}}) {
    std::string size(1, '/');  // appended, not "/" + ...: -Wrestrict at -O3 in GCC 12
    size += std::to_string(n);
    benchmark::RegisterBenchmark(("WriteEdl" + size).c_str(), [n](benchmark::State& s) { WriteEdl(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("WriteAnchor" + size).c_str(), [n](benchmark::State& s) { WriteAnchor(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("StepAll" + size).c_str(), [n](benchmark::State& s) { StepAll(s, n); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Both wrote the same EDL, or the comparison means nothing.
  const std::string tool = FileText(OutputOf("tool")), host = FileText(OutputOf("host"));
  if (!tool.empty() && !host.empty() && tool != host) std::printf("the tool's EDL and the host's differ\n");
  std::error_code ignored;
  if (std::getenv("EDL_BENCH_KEEP") == nullptr) fs::remove_all(Scratch(), ignored);
  return 0;
}
