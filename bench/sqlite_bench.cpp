// What SQLite takes for the clips of store_bench's BM_BytesPerClipWithPaths:
// resident bytes a row of an in-memory table keyed by the clip name, one row
// per clip with its 8-character name, its distinct 46-character file path
// and the fields that a copy of a stored clip gives back, with the record's
// unused bytes as a 96-byte blob (Blob/1) and without (Blob/0). Measured as
// the store is: what the process's resident memory grows by, per row. Each
// size's database is kept to the end, so that no later one reuses its pages.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "resident.h"

namespace {

using rbbench::ResidentBytes;

void Check(int result, sqlite3* db, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::abort();
  }
}

struct Closer {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

// The rows of one size and kind, in the random order the store's clips come in.
Database Load(int64_t n, bool blob) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(":memory:", &raw) != SQLITE_OK) std::abort();
  Database db(raw);
  Check(sqlite3_exec(db.get(),
                     "CREATE TABLE clips(name TEXT PRIMARY KEY, file TEXT, value INTEGER, mark INTEGER,"
                     " tl_in INTEGER, tl_dur INTEGER, src_in INTEGER, src_out INTEGER, range_in INTEGER,"
                     " range_out INTEGER, one_frame INTEGER, user1 INTEGER, user2 INTEGER, created INTEGER,"
                     " line_flags INTEGER, rec_in INTEGER, rec_out INTEGER, reserved BLOB) WITHOUT ROWID",
                     nullptr, nullptr, nullptr),
        db.get(), "create");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db.get(),
                           "INSERT INTO clips VALUES(?1, ?2, 0, 0, ?3, 250, 0, 250, 0, 0, 0, 0, 0, -1, 0, 0, 0, ?4)",
                           -1, &insert, nullptr),
        db.get(), "prepare");
  std::vector<int64_t> numbers(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) numbers[static_cast<size_t>(i)] = 2 * i + 1;
  std::mt19937 random(9);
  std::shuffle(numbers.begin(), numbers.end(), random);
  const uint8_t reserved[96] = {};
  Check(sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), db.get(), "begin");
  int64_t rank = 0;
  for (int64_t i : numbers) {
    char name[32];
    char path[64];
    std::snprintf(name, sizeof name, "C%07lld", static_cast<long long>(i));
    std::snprintf(path, sizeof path, "/srv/media/archive/reel_%07lld/take_01_av.mxf", static_cast<long long>(i));
    sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, path, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, rank++ * 300);
    if (blob) {
      sqlite3_bind_blob(insert, 4, reserved, sizeof reserved, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(insert, 4);
    }
    Check(sqlite3_step(insert), db.get(), "insert");
    sqlite3_reset(insert);
  }
  Check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get(), "commit");
  sqlite3_finalize(insert);
  return db;
}

void BM_SqliteBytesPerRow(benchmark::State& state) {
  const int64_t n = state.range(0);
  const bool blob = state.range(1) != 0;
  static std::map<std::pair<int64_t, bool>, std::pair<Database, double>> loaded;
  auto found = loaded.find({n, blob});
  if (found == loaded.end()) {
    const size_t before = ResidentBytes();
    Database db = Load(n, blob);
    const double bytes = static_cast<double>(ResidentBytes() - before) / static_cast<double>(n);
    found = loaded.emplace(std::make_pair(n, blob), std::make_pair(std::move(db), bytes)).first;
  }
  for (auto _ : state) benchmark::DoNotOptimize(found->second.second);
  state.counters["bytes_per_row"] = found->second.second;
}

BENCHMARK(BM_SqliteBytesPerRow)
    ->ArgNames({"rows", "blob"})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
