// Media at the scale of a server's folder: 1,000 short files (MOV and MXF,
// a second of test pattern and tone each, made once with the ffmpeg
// program and copied), probed in this process (rblProbeMedia, the cost
// scan and conform pay a file), scanned by `reelbin scan`, and a 1,000-clip
// list of them conformed by `reelbin conform`, the tool run as a user runs
// it; and their poster frames, alone and in the page of `reelbin timeline
// --posters`. Each reports per_file, the seconds a file (a clip); run it
// pinned to one core:
//
//   taskset -c 3 build/default/bin/media_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <reelbin/reelbin_load.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

// Runs a program with its arguments, no shell between; its output to
// /dev/null. True when it exits 0 (or 1, for the tool's notices, if allowed).
bool Spawn(std::vector<std::string> args, bool oneIsFine = false) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0 || (oneIsFine && WEXITSTATUS(status) == 1);
}

struct Folder {
  fs::path root;
  std::vector<std::string> files[2];  // MOV, MXF
  bool ok = false;

  Folder() {
    root = fs::temp_directory_path() / ("reelbin_media_bench_" + std::to_string(getpid()));
    fs::create_directories(root / "mov");
    fs::create_directories(root / "mxf");
    const std::vector<std::string> source = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                             "sine=sample_rate=48000", "-t", "1", "-timecode", "10:00:00:00"};
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = source;
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    ok = Spawn(with({"-c:v", "mpeg4", "-c:a", "aac", (root / "one.mov").string()})) &&
         Spawn(with({"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-f", "mxf", (root / "one.mxf").string()}));
    if (!ok) return;
    const char* kinds[2] = {"mov", "mxf"};
    for (int kind = 0; kind < 2; ++kind) {
      for (int i = 0; i < kFiles; ++i) {
        const fs::path file = root / kinds[kind] / ("clip" + std::to_string(10000 + i) + "." + kinds[kind]);
        fs::copy_file(root / (std::string("one.") + kinds[kind]), file, fs::copy_options::overwrite_existing);
        files[kind].push_back(file.string());
      }
      // The list conform checks: every file, its whole range.
      std::ofstream list(root / (std::string("list-") + kinds[kind] + ".csv"));
      list << "name,file,in,out\n";
      for (size_t i = 0; i < files[kind].size(); ++i) list << "C" << 10000 + i << "," << files[kind][i] << ",900000,900025\n";
    }
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

Folder& Media() {
  static Folder folder;
  return folder;
}

void PerFile(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kFiles);
  // Seconds a file ("225us").
  state.counters["per_file"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) == 0 ? "mov" : "mxf");
}

// The probe alone, in this process: what scan and conform pay a file.
void BM_Probe(benchmark::State& state) {
  Folder& media = Media();
  if (!media.ok) return state.SkipWithError("the ffmpeg program did not make the media");
  const auto& files = media.files[state.range(0) == 0 ? 0 : 1];
  for (auto _ : state) {
    for (const std::string& file : files) {
      RBLMEDIA probed{};
      probed.dwSize = sizeof probed;
      if (rblProbeMedia(file.c_str(), 25, &probed) != RBL_OK) return state.SkipWithError("a probe failed");
      benchmark::DoNotOptimize(probed.dwFrames);
    }
  }
  PerFile(state);
}
BENCHMARK(BM_Probe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `reelbin scan FOLDER -o list.csv`: the walk, 1,000 probes and the list.
void BM_ToolScan(benchmark::State& state) {
  Folder& media = Media();
  if (!media.ok) return state.SkipWithError("the ffmpeg program did not make the media");
  const char* kind = state.range(0) == 0 ? "mov" : "mxf";
  for (auto _ : state) {
    if (!Spawn({REELBIN_TOOL, "scan", (media.root / kind).string(), "-o", (media.root / "scanned.csv").string()})) {
      return state.SkipWithError("reelbin scan failed");
    }
  }
  PerFile(state);
}
BENCHMARK(BM_ToolScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `reelbin conform LIST --media FOLDER`: a 1,000-clip list, each clip's
// media found by path among 1,000 files and probed once.
void BM_ToolConform(benchmark::State& state) {
  Folder& media = Media();
  if (!media.ok) return state.SkipWithError("the ffmpeg program did not make the media");
  const char* kind = state.range(0) == 0 ? "mov" : "mxf";
  for (auto _ : state) {
    if (!Spawn({REELBIN_TOOL, "conform", (media.root / (std::string("list-") + kind + ".csv")).string(), "--fps", "25",
                "--media", (media.root / kind).string()})) {
      return state.SkipWithError("reelbin conform failed or found clips that do not fit");
    }
  }
  PerFile(state);
}
BENCHMARK(BM_ToolConform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A poster frame in this process: the probe and the JPEG of frame 12.
void BM_Poster(benchmark::State& state) {
  Folder& media = Media();
  if (!media.ok) return state.SkipWithError("the ffmpeg program did not make the media");
  const auto& files = media.files[state.range(0) == 0 ? 0 : 1];
  std::string jpeg;
  const auto gather = [](void* user, const char* bytes, size_t length) -> int32_t {
    static_cast<std::string*>(user)->append(bytes, length);
    return 1;
  };
  for (auto _ : state) {
    for (const std::string& file : files) {
      RBLMEDIA probed{};
      probed.dwSize = sizeof probed;
      jpeg.clear();
      if (rblProbeMedia(file.c_str(), 25, &probed) != RBL_OK ||
          rblMediaPoster(file.c_str(), &probed, 12, 96, gather, &jpeg) != RBL_OK) {
        return state.SkipWithError("a poster failed");
      }
    }
  }
  PerFile(state);
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_Poster)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `reelbin timeline LIST --posters -o page.html` of the 1,000-clip list: the
// page's bytes a clip beside those of the same page without posters.
void BM_ToolTimelinePosters(benchmark::State& state) {
  Folder& media = Media();
  if (!media.ok) return state.SkipWithError("the ffmpeg program did not make the media");
  const char* kind = state.range(0) == 0 ? "mov" : "mxf";
  const std::string list = (media.root / (std::string("list-") + kind + ".csv")).string();
  const fs::path page = media.root / "posters.html", plain = media.root / "plain.html";
  if (!Spawn({REELBIN_TOOL, "timeline", list, "--fps", "25", "-o", plain.string()})) {
    return state.SkipWithError("reelbin timeline failed");
  }
  for (auto _ : state) {
    if (!Spawn({REELBIN_TOOL, "timeline", list, "--fps", "25", "--posters", "-o", page.string()})) {
      return state.SkipWithError("reelbin timeline --posters failed");
    }
  }
  PerFile(state);
  state.counters["page_bytes_a_clip"] = static_cast<double>(fs::file_size(page)) / kFiles;
  state.counters["plain_bytes_a_clip"] = static_cast<double>(fs::file_size(plain)) / kFiles;
}
BENCHMARK(BM_ToolTimelinePosters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
