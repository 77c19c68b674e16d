// How the store's single-clip operations grow with the number of stored
// clips, for the library's store and, up to 4096 clips, the reference store
// (tests/store/reference_index.h).
//
// Every operation is timed on its own (manual time); whatever puts the store
// back as it was (the delete after a timed add, the add after a timed
// delete) runs outside the timing, so the store keeps its size. Stores are
// built once per size and emptied quietly at exit: a store that is destroyed
// full pauses a millisecond per clip.
//
// Compare across sizes: BM_RandomAdd/1000000 against BM_RandomAdd/1000, the
// bulk adds against each other, BM_AppendAdd against BM_BareSetInsert, and
// the latency counters of BM_LongestOperation (microseconds). At 10^6 a
// random delete or find is bound by memory: BM_TwoDependentReads/1000000 is
// the floor of any operation that finds a clip through a leaf. The ratios
// move by a tenth or more from one run to the next on a shared machine:
// compare within one run, best with --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true and the medians, so that the
// repetitions of the sizes compared share the machine's slow moments.
// The pairs BM_StoreAdd, BM_StoreFind, BM_StoreDelete and BM_Walk beside
// BM_AnchorBtreeAdd, ...Find, ...Delete and ...Walk set the store against
// abseil's B-tree of the same keys: run them side by side, pinned with
// taskset, and compare within the run.
// BM_BytesPerClip counts what the first build of each size took, and holds
// only when it runs first, before anything has freed memory for a build to
// reuse: read it from a run without interleaving. BM_BytesPerClipWithPaths
// is the same for clips of 8-character names and distinct 46-character file
// paths, one per clip, as a server's clip list holds them; sqlite_bench
// gives SQLite's bytes a row for the same clips.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <absl/container/btree_map.h>
#include <benchmark/benchmark.h>
#include <reelbin/reelbin.h>

#include "resident.h"
#include "store/master_lookup_add.h"
#include "store/master_lookup.h"
#include "store/master_lookup_impl.h"
#include "store/node_pool.h"
#include "store/reference_index.h"

template class BasicMasterLookup<ReferenceIndex>;

namespace {

using ReferenceStore = BasicMasterLookup<ReferenceIndex>;
using Clock = std::chrono::steady_clock;

// Stored clips bear the odd numbers, so the even ones are free to add.
std::string NameOf(int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
  return name;
}

CMasterClip Clip(const std::string& name) {
  CMasterClip clip(name.c_str());
  clip.SetName("media.mov");
  clip.Record().dwSrcIn = 0;
  clip.Record().dwSrcOut = 250;
  return clip;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Empties a store without its pause per clip: no callbacks, no layouts.
template <typename Store>
void EmptyQuietly(Store& store) {
  store.SetOwner(nullptr, nullptr);
  store.SetClipSpacing(RBN_SPACING_OFF);
  CMasterClip clip;
  while (store.FindNextClip("", &clip, 0) != Store::kNotFound) store.DelClip(&clip, StoreFlag::kQuiet);
}

// The clips 1, 3, 5, ... 2n - 1 in random order.
std::vector<int64_t> Shuffled(int64_t n, uint32_t seed) {
  std::vector<int64_t> numbers(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) numbers[static_cast<size_t>(i)] = 2 * i + 1;
  std::mt19937 random(seed);
  std::shuffle(numbers.begin(), numbers.end(), random);
  return numbers;
}

using rbbench::ResidentBytes;

template <typename Store>
struct Built {
  std::unique_ptr<Store> store = std::make_unique<Store>();
  double bytesPerClip = 0;
  ~Built() { EmptyQuietly(*store); }
};

// One store of n clips per size and per fill (each lambda its own), built
// once by fill(store, n).
template <typename Store, typename Fill>
Store& BuiltOnce(int64_t n, Fill fill) {
  static std::map<int64_t, Built<Store>> built;
  auto found = built.find(n);
  if (found == built.end()) {
    found = built.try_emplace(n).first;
    fill(*found->second.store, n);
  }
  return *found->second.store;
}

// One store of n clips per size, built once in random order.
template <typename Store>
Store& Cached(int64_t n, double* bytesPerClip = nullptr) {
  static std::map<int64_t, Built<Store>> built;
  auto found = built.find(n);
  if (found == built.end()) {
    found = built.try_emplace(n).first;
    const size_t before = ResidentBytes();
    for (int64_t i : Shuffled(n, 7)) {
      CMasterClip clip = Clip(NameOf(i));
      found->second.store->AddClip(&clip, StoreFlag::kNotify);
    }
    found->second.bytesPerClip = static_cast<double>(ResidentBytes() - before) / static_cast<double>(n);
  }
  if (bytesPerClip != nullptr) *bytesPerClip = found->second.bytesPerClip;
  return *found->second.store;
}

// Times one operation on a clip of each name that next() gives, and undoes
// it outside the timing, so that the store keeps its size.
template <typename Store, typename Next, typename Op, typename Undo>
void TimeAndUndo(benchmark::State& state, Store& store, Next next, Op op, Undo undo) {
  for (auto _ : state) {
    CMasterClip clip = Clip(next());
    const auto start = Clock::now();
    op(store, clip);
    state.SetIterationTime(Seconds(start, Clock::now()));
    undo(store, clip);
  }
}

template <typename Store>
void BM_RandomAdd(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::mt19937 random(1);
  std::uniform_int_distribution<int64_t> pick(0, n);
  TimeAndUndo(
      state, Cached<Store>(n), [&] { return NameOf(2 * pick(random)); },
      [](Store& s, CMasterClip& c) { s.AddClip(&c, StoreFlag::kNotify); },
      [](Store& s, CMasterClip& c) { s.DelClip(&c, StoreFlag::kQuiet); });
}

template <typename Store>
void BM_RandomDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::mt19937 random(2);
  std::uniform_int_distribution<int64_t> pick(0, n - 1);
  TimeAndUndo(
      state, Cached<Store>(n), [&] { return NameOf(2 * pick(random) + 1); },
      [](Store& s, CMasterClip& c) { s.DelClip(&c, StoreFlag::kNotify); },
      [](Store& s, CMasterClip& c) { s.AddClip(&c, StoreFlag::kQuiet); });
}

template <typename Store>
void BM_AppendAdd(benchmark::State& state) {
  // After every stored name.
  TimeAndUndo(
      state, Cached<Store>(state.range(0)), [] { return std::string("D0000000"); },
      [](Store& s, CMasterClip& c) { s.AddClip(&c, StoreFlag::kNotify); },
      [](Store& s, CMasterClip& c) { s.DelClip(&c, StoreFlag::kQuiet); });
}

// The same clip object into a bare std::set keyed by name: the floor for an
// append.
void BM_BareSetInsert(benchmark::State& state) {
  struct NameLess {
    bool operator()(const std::unique_ptr<CMasterClip>& a, const std::unique_ptr<CMasterClip>& b) const noexcept {
      return timeline::NameBefore(a->Record().pszClip, b->Record().pszClip);
    }
  };
  std::set<std::unique_ptr<CMasterClip>, NameLess> bare;
  for (int64_t i : Shuffled(state.range(0), 7)) bare.insert(std::make_unique<CMasterClip>(Clip(NameOf(i))));
  for (auto _ : state) {
    CMasterClip clip = Clip("D0000000");
    const auto start = Clock::now();
    const auto inserted = bare.insert(std::make_unique<CMasterClip>(clip)).first;
    state.SetIterationTime(Seconds(start, Clock::now()));
    bare.erase(inserted);
  }
}

template <typename Store>
void BM_Find(benchmark::State& state) {
  const int64_t n = state.range(0);
  Store& store = Cached<Store>(n);
  std::mt19937 random(3);
  std::uniform_int_distribution<int64_t> pick(0, n - 1);
  for (auto _ : state) {
    const std::string name = NameOf(2 * pick(random) + 1);
    CMasterClip clip;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(store.FindClips(name.c_str(), &clip, 0));
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

template <typename Store>
void BM_Step(benchmark::State& state) {
  Store& store = Cached<Store>(state.range(0));
  CMasterClip clip;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(store.GetClip(&clip, 0, 1));
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

// Times Translate at random positions from 0 to last.
template <typename Store>
void TimeTranslates(benchmark::State& state, Store& store, uint32_t seed, uint32_t last) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> pick(0, last);
  for (auto _ : state) {
    const uint32_t position = pick(random);
    CMasterClip clip;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(store.Translate(position, &clip));
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

template <typename Store>
void BM_Translate(benchmark::State& state) {
  const int64_t n = state.range(0);
  Store& store = Cached<Store>(n);
  // 250 frames per clip and the default spacing of 300.
  TimeTranslates(state, store, 4, static_cast<uint32_t>(n * 550));
}

// A store grown by appends in name order, so that no add lays it out: past
// the timeline's end the clamp piles the in points up at its largest, and
// they stop rising. Positions over the timeline, that pile included.
template <typename Store>
void BM_TranslateAppended(benchmark::State& state) {
  Store& store = BuiltOnce<Store>(state.range(0), [](Store& s, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      CMasterClip clip = Clip(NameOf(2 * i + 1));
      s.AddClip(&clip, StoreFlag::kNotify);
    }
  });
  TimeTranslates(state, store, 9, RBN_MAX_TIMELINE_IN);
}

// A store laid out under a negative spacing that every clip outlasts, so
// that each overlaps the next, as in a crossfade: 250 frames, 100 of them
// shared with the next clip. The last name goes in first and the others in
// random order, so that each add lays out. The clamp cuts a clip placed past
// the timeline's end to one frame, shorter than the overlap: 65536 such
// clips are about as many as fit. Positions over the clips.
template <typename Store>
void BM_TranslateCrossfaded(benchmark::State& state) {
  const int64_t n = state.range(0);
  Store& store = BuiltOnce<Store>(n, [](Store& s, int64_t count) {
    s.SetClipSpacing(-100);
    for (int64_t i : Shuffled(count, 8)) {
      // The last name first.
      CMasterClip clip = Clip(NameOf(s.Count() == 0 ? 2 * count : i));
      clip.Range().dwDur = 250;
      s.AddClip(&clip, StoreFlag::kNotify);
    }
  });
  TimeTranslates(state, store, 10, static_cast<uint32_t>(n * 150));
}

// A store with the layout off from the start, grown in random order: the
// first clip starts at 0 and the clamp piles every later one up at the
// timeline's last in point, in among the others by name. Positions over
// the timeline, that pile included.
template <typename Store>
void BM_TranslateLayoutOff(benchmark::State& state) {
  Store& store = BuiltOnce<Store>(state.range(0), [](Store& s, int64_t n) {
    s.SetClipSpacing(RBN_SPACING_OFF);
    for (int64_t i : Shuffled(n, 11)) {
      CMasterClip clip = Clip(NameOf(i));
      s.AddClip(&clip, StoreFlag::kNotify);
    }
  });
  TimeTranslates(state, store, 12, RBN_MAX_TIMELINE_IN);
}

// n clips into a new store, in random order or in name order.
template <typename Store>
void BulkAdd(benchmark::State& state, bool randomOrder) {
  const int64_t n = state.range(0);
  std::vector<int64_t> numbers = Shuffled(n, 5);
  if (!randomOrder) std::sort(numbers.begin(), numbers.end());
  std::vector<CMasterClip> clips;
  clips.reserve(numbers.size());
  for (int64_t i : numbers) clips.push_back(Clip(NameOf(i)));
  for (auto _ : state) {
    Store store;
    const auto start = Clock::now();
    for (CMasterClip& clip : clips) store.AddClip(&clip, StoreFlag::kNotify);
    state.SetIterationTime(Seconds(start, Clock::now()));
    EmptyQuietly(store);
  }
  state.counters["per_clip_us"] =
      benchmark::Counter(static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

template <typename Store>
void BM_BulkAddRandom(benchmark::State& state) {
  BulkAdd<Store>(state, true);
}
template <typename Store>
void BM_BulkAppend(benchmark::State& state) {
  BulkAdd<Store>(state, false);
}

// A mix of single-clip operations on one store, each timed: the latency
// percentiles are how long the instance lock is held.
template <typename Store>
void BM_LongestOperation(benchmark::State& state) {
  const int64_t n = state.range(0);
  Store& store = Cached<Store>(n);
  std::mt19937 random(6);
  std::uniform_int_distribution<int64_t> pick(0, n - 1);
  std::vector<double> micros;
  for (auto _ : state) {
    // A stored name or a free one.
    CMasterClip clip = Clip(NameOf(2 * pick(random) + static_cast<int64_t>(random() % 2)));
    const auto kind = static_cast<uint32_t>(random() % 5);
    const size_t count = store.Count();
    const auto start = Clock::now();
    switch (kind) {
      case 0: store.AddClip(&clip, StoreFlag::kNotify); break;
      case 1: store.DelClip(&clip, StoreFlag::kNotify); break;
      case 2: store.FindClips(clip.Record().pszClip, &clip, 0); break;
      case 3: store.GetClip(&clip, 0, 0); break;
      default: store.Translate(static_cast<uint32_t>(random() % static_cast<uint32_t>(n * 550)), &clip); break;
    }
    const auto stop = Clock::now();
    state.SetIterationTime(Seconds(start, stop));
    micros.push_back(Seconds(start, stop) * 1e6);
    // Back to n clips, outside the timing.
    if (store.Count() > count) store.DelClip(&clip, StoreFlag::kQuiet);
    if (store.Count() < count) store.AddClip(&clip, StoreFlag::kQuiet);
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["p99.9_us"] = at(0.999);
  state.counters["max_us"] = micros.back();
}

// A distinct file path of 46 characters for each clip.
std::string PathOf(int64_t i) {
  char path[64];
  std::snprintf(path, sizeof path, "/srv/media/archive/reel_%07lld/take_01_av.mxf", static_cast<long long>(i));
  return path;
}

template <typename Store>
void BM_BytesPerClipWithPaths(benchmark::State& state) {
  const int64_t n = state.range(0);
  // Kept to the end, so that no later build reuses what this one took.
  static std::map<int64_t, Built<Store>> built;
  Built<Store>& store = built[n];
  if (store.bytesPerClip == 0) {
    const size_t before = ResidentBytes();
    for (int64_t i : Shuffled(n, 9)) {
      CMasterClip clip = Clip(NameOf(i));
      clip.SetName(PathOf(i).c_str());
      store.store->AddClip(&clip, StoreFlag::kNotify);
    }
    store.bytesPerClip = static_cast<double>(ResidentBytes() - before) / static_cast<double>(n);
  }
  for (auto _ : state) benchmark::DoNotOptimize(store.bytesPerClip);
  state.counters["bytes_per_clip"] = store.bytesPerClip;
}

template <typename Store>
void BM_BytesPerClip(benchmark::State& state) {
  double bytes = 0;
  Cached<Store>(state.range(0), &bytes);
  for (auto _ : state) benchmark::DoNotOptimize(bytes);
  state.counters["bytes_per_clip"] = bytes;
}

// What no store of n clips can beat on this machine: an operation that
// reads a node no cache holds and then the clip it points to, as a lookup of
// a random name in a store far bigger than the caches does. Two dependent
// reads at random, the first over memory the size of the store's leaves,
// the second over slots laid out as the store lays out its clips (the same
// pool, on huge pages). What a random delete costs beyond this at 10^6 is
// its own work, to set against its cost at 10^3. The reads chase each other
// through a random cycle, so that none can start before the one it needs;
// the time is per pair.
void BM_TwoDependentReads(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  NodePool<64, 64> nodes;                                  // about as big as the leaves: 32 bytes a clip
  NodePool<sizeof(StoredClip), alignof(StoredClip)> clips;  // as the clips are kept
  std::vector<void**> clipSlots(n);
  for (void**& slot : clipSlots) slot = new (clips.Allocate()) void*{};
  std::vector<void**> nodeSlots(n / 2);
  for (void**& slot : nodeSlots) slot = new (nodes.Allocate()) void*{};
  std::mt19937 random(8);
  std::shuffle(clipSlots.begin(), clipSlots.end(), random);
  std::shuffle(nodeSlots.begin(), nodeSlots.end(), random);
  // Node i points to a clip, and that clip to node i + 1, round the cycle.
  for (size_t i = 0; i < nodeSlots.size(); ++i) {
    *nodeSlots[i] = clipSlots[i];
    *clipSlots[i] = nodeSlots[(i + 1) % nodeSlots.size()];
  }
  constexpr int kPairs = 16;
  void* at = nodeSlots[0];
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int k = 0; k < 2 * kPairs; ++k) at = *static_cast<void**>(at);
    benchmark::DoNotOptimize(at);
    state.SetIterationTime(Seconds(start, Clock::now()) / kPairs);
  }
}


// ---- Pairs: the store against abseil's B-tree, the C interface's walk ------
//
// Each pair runs the same keys the same way, so that a reader compares
// BM_StoreAdd/1000 with BM_AnchorBtreeAdd/1000 and BM_Walk/1000000 with
// BM_AnchorBtreeWalk/1000000 within one run. The anchor is the store's own
// shape: an 8-byte tag (a name's first eight bytes, big-endian) and a
// pointer. A batch of kBatch operations is timed at once and undone outside
// the timing, so that the clock's own cost (tens of ns) does not hide a
// difference of a few ns; the time is per operation.

constexpr int kBatch = 64;

uint64_t TagOf(const std::string& name) {
  uint64_t tag = 0;
  for (size_t i = 0; i < 8; ++i) tag |= uint64_t{i < name.size() ? static_cast<unsigned char>(name[i]) : 0u} << (56 - 8 * i);
  return tag;
}

// What the anchor's pointers point at: a record of the size a walk copies
// out per clip, allocated in the order the clips are added (random), as the
// store's slots are.
struct Record144 {
  unsigned char bytes[144];
};

struct AnchorTree {
  absl::btree_map<uint64_t, void*> map;
  std::vector<std::unique_ptr<Record144>> records;
};

AnchorTree& AnchorCached(int64_t n) {
  static std::map<int64_t, AnchorTree> built;
  auto found = built.find(n);
  if (found == built.end()) {
    found = built.try_emplace(n).first;
    for (int64_t i : Shuffled(n, 7)) {
      auto record = std::make_unique<Record144>();
      std::memset(record->bytes, static_cast<int>(i & 0xFF), sizeof record->bytes);
      found->second.map.emplace(TagOf(NameOf(i)), record.get());
      found->second.records.push_back(std::move(record));
    }
  }
  return found->second;
}

// kBatches batches of kBatch distinct names each, from pick(): made before
// the timing starts, and taken in turn, so that a run spends its time on the
// operations rather than on making names.
constexpr size_t kBatches = 256;

template <typename Pick>
std::vector<std::vector<std::string>> Batches(Pick pick) {
  std::vector<std::vector<std::string>> batches(kBatches);
  for (std::vector<std::string>& batch : batches) {
    std::set<std::string> names;
    while (names.size() < static_cast<size_t>(kBatch)) names.insert(pick());
    batch.assign(names.begin(), names.end());
    std::mt19937 random(static_cast<uint32_t>(batch.size()));
    std::shuffle(batch.begin(), batch.end(), random);
  }
  return batches;
}

std::vector<std::vector<uint64_t>> TagBatches(const std::vector<std::vector<std::string>>& names) {
  std::vector<std::vector<uint64_t>> tags;
  for (const std::vector<std::string>& batch : names) {
    tags.emplace_back();
    for (const std::string& name : batch) tags.back().push_back(TagOf(name));
  }
  return tags;
}

std::vector<std::vector<CMasterClip>> ClipBatches(const std::vector<std::vector<std::string>>& names) {
  std::vector<std::vector<CMasterClip>> clips;
  for (const std::vector<std::string>& batch : names) {
    clips.emplace_back();
    for (const std::string& name : batch) clips.back().push_back(Clip(name));
  }
  return clips;
}

void PerOperation(benchmark::State& state, Clock::time_point start) {
  state.SetIterationTime(Seconds(start, Clock::now()) / kBatch);
}

// The names free to add (even) and the names stored (odd), for n clips.
std::vector<std::vector<std::string>> FreeNames(int64_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> pick(0, n);
  return Batches([&] { return NameOf(2 * pick(random)); });
}
std::vector<std::vector<std::string>> StoredNames(int64_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> pick(0, n - 1);
  return Batches([&] { return NameOf(2 * pick(random) + 1); });
}

void BM_StoreAdd(benchmark::State& state) {
  const int64_t n = state.range(0);
  CMasterLookup& store = Cached<CMasterLookup>(n);
  std::vector<std::vector<CMasterClip>> batches = ClipBatches(FreeNames(n, 1));
  size_t turn = 0;
  for (auto _ : state) {
    std::vector<CMasterClip>& clips = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (CMasterClip& clip : clips) store.AddClip(&clip, StoreFlag::kNotify);
    PerOperation(state, start);
    for (CMasterClip& clip : clips) store.DelClip(&clip, StoreFlag::kQuiet);
  }
}

void BM_AnchorBtreeAdd(benchmark::State& state) {
  const int64_t n = state.range(0);
  AnchorTree& tree = AnchorCached(n);
  const std::vector<std::vector<uint64_t>> batches = TagBatches(FreeNames(n, 1));
  Record144 spare{};
  size_t turn = 0;
  for (auto _ : state) {
    const std::vector<uint64_t>& tags = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (uint64_t tag : tags) benchmark::DoNotOptimize(tree.map.emplace(tag, &spare));
    PerOperation(state, start);
    for (uint64_t tag : tags) tree.map.erase(tag);
  }
}

void BM_StoreFind(benchmark::State& state) {
  const int64_t n = state.range(0);
  CMasterLookup& store = Cached<CMasterLookup>(n);
  const std::vector<std::vector<std::string>> batches = StoredNames(n, 3);
  size_t turn = 0;
  for (auto _ : state) {
    const std::vector<std::string>& names = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (const std::string& name : names) benchmark::DoNotOptimize(store.FindClips(name.c_str(), nullptr, 0));
    PerOperation(state, start);
  }
}

void BM_AnchorBtreeFind(benchmark::State& state) {
  const int64_t n = state.range(0);
  AnchorTree& tree = AnchorCached(n);
  const std::vector<std::vector<uint64_t>> batches = TagBatches(StoredNames(n, 3));
  size_t turn = 0;
  for (auto _ : state) {
    const std::vector<uint64_t>& tags = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (uint64_t tag : tags) benchmark::DoNotOptimize(tree.map.find(tag)->second);
    PerOperation(state, start);
  }
}

void BM_StoreDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  CMasterLookup& store = Cached<CMasterLookup>(n);
  std::vector<std::vector<CMasterClip>> batches = ClipBatches(StoredNames(n, 2));
  size_t turn = 0;
  for (auto _ : state) {
    std::vector<CMasterClip>& clips = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (CMasterClip& clip : clips) store.DelClip(&clip, StoreFlag::kNotify);
    PerOperation(state, start);
    for (CMasterClip& clip : clips) store.AddClip(&clip, StoreFlag::kQuiet);
  }
}

void BM_AnchorBtreeDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  AnchorTree& tree = AnchorCached(n);
  const std::vector<std::vector<uint64_t>> batches = TagBatches(StoredNames(n, 2));
  std::vector<void*> values(kBatch);
  size_t turn = 0;
  for (auto _ : state) {
    const std::vector<uint64_t>& tags = batches[turn++ % kBatches];
    const auto start = Clock::now();
    for (size_t k = 0; k < tags.size(); ++k) {
      const auto found = tree.map.find(tags[k]);
      values[k] = found->second;
      tree.map.erase(found);
    }
    PerOperation(state, start);
    for (size_t k = 0; k < tags.size(); ++k) tree.map.emplace(tags[k], values[k]);
  }
}

// A clip space of n clips through the C interface, built once per size in
// random order; emptied at exit without a callback and without the pause a
// close makes per clip.
struct OpenSpace {
  void* handle = nullptr;
  ~OpenSpace() {
    if (handle == nullptr) return;
    CMasterClip clip;
    while (rbnGetClip(handle, &clip, 1, 0) == RBN_OK) rbnDelClip(handle, &clip);
    rbnClose(handle);
  }
};

void* SpaceOf(int64_t n) {
  static std::map<int64_t, OpenSpace> open;
  auto found = open.find(n);
  if (found == open.end()) {
    found = open.try_emplace(n).first;
    found->second.handle = rbnOpen(nullptr, nullptr, nullptr);
    for (int64_t i : Shuffled(n, 7)) {
      CMasterClip clip = Clip(NameOf(i));
      rbnAddClip(found->second.handle, &clip);
    }
  }
  return found->second.handle;
}

// rbnGetClip with restart 0 round and round the store: ns a step (the one
// answer per lap that there is no more clip counts as a step too).
void BM_Walk(benchmark::State& state) {
  void* handle = SpaceOf(state.range(0));
  CMasterClip clip;
  rbnGetClip(handle, &clip, 1, 0);
  for (auto _ : state) benchmark::DoNotOptimize(rbnGetClip(handle, &clip, 0, 0));
}

// The anchor's walk: every entry in order, its 144-byte record copied out.
void BM_AnchorBtreeWalk(benchmark::State& state) {
  AnchorTree& tree = AnchorCached(state.range(0));
  Record144 out{};
  auto at = tree.map.begin();
  for (auto _ : state) {
    if (at == tree.map.end()) at = tree.map.begin();
    std::memcpy(&out, at->second, sizeof out);
    benchmark::DoNotOptimize(out);
    ++at;
  }
}

// The fixed cost of a call: a one-clip space, the step and the find that
// answer its clip.
void BM_GetClipOneClip(benchmark::State& state) {
  void* handle = SpaceOf(1);
  CMasterClip clip;
  for (auto _ : state) benchmark::DoNotOptimize(rbnGetClip(handle, &clip, 1, 0));
}

void BM_FindClipOneClip(benchmark::State& state) {
  void* handle = SpaceOf(1);
  CMasterClip clip;
  char name[16];
  for (auto _ : state) {
    std::memcpy(name, "C0000001", 9);
    benchmark::DoNotOptimize(rbnFindClip(handle, 0, name, &clip));
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->MinTime(0.2);
}
void ReferenceSizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(4096)->UseManualTime()->MinTime(0.2); }

BENCHMARK(BM_BytesPerClipWithPaths<CMasterLookup>)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_BytesPerClip<CMasterLookup>)->Arg(1000)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_BytesPerClip<ReferenceStore>)->Arg(4096)->Iterations(1);
BENCHMARK(BM_RandomAdd<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_RandomAdd<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_RandomDelete<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_RandomDelete<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_AppendAdd<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_AppendAdd<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_BareSetInsert)->Apply(Sizes);
BENCHMARK(BM_Find<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_Find<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_Step<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_Step<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_Translate<CMasterLookup>)->Apply(Sizes);
BENCHMARK(BM_Translate<ReferenceStore>)->Apply(ReferenceSizes);
BENCHMARK(BM_TranslateAppended<CMasterLookup>)->Arg(1000)->Arg(1000000)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_TranslateLayoutOff<CMasterLookup>)->Arg(1000)->Arg(1000000)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_TranslateCrossfaded<CMasterLookup>)->Arg(1000)->Arg(65536)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_BulkAddRandom<CMasterLookup>)->Arg(4096)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_BulkAddRandom<ReferenceStore>)->Arg(4096)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkAddRandom<CMasterLookup>)->Arg(1000000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BulkAppend<CMasterLookup>)->Arg(1000000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LongestOperation<CMasterLookup>)->Arg(1000000)->UseManualTime()->Iterations(300000);
BENCHMARK(BM_TwoDependentReads)->Arg(1000)->Arg(1000000)->UseManualTime()->MinTime(0.2);
// The time is per operation, a run's is kBatch times more (and as much
// again to undo): a short minimum keeps the run's whole time near a second.
void Pairs(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(1000000)->UseManualTime()->MinTime(0.01); }
BENCHMARK(BM_StoreAdd)->Apply(Pairs);
BENCHMARK(BM_AnchorBtreeAdd)->Apply(Pairs);
BENCHMARK(BM_StoreFind)->Apply(Pairs);
BENCHMARK(BM_AnchorBtreeFind)->Apply(Pairs);
BENCHMARK(BM_StoreDelete)->Apply(Pairs);
BENCHMARK(BM_AnchorBtreeDelete)->Apply(Pairs);
BENCHMARK(BM_Walk)->Arg(1000)->Arg(1000000)->MinTime(0.3);
BENCHMARK(BM_AnchorBtreeWalk)->Arg(1000)->Arg(1000000)->MinTime(0.3);
BENCHMARK(BM_GetClipOneClip)->MinTime(0.3);
BENCHMARK(BM_FindClipOneClip)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
