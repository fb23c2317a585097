// The indexed database beside SQLite on a store shaped like the program's stored lists: records
// keyed by a 255-byte name compared without regard to case, about 550 bytes each. Both run at
// matched durability: "nosync" (never forced to disk; SQLite synchronous=OFF) and "sync" (every
// change forced to disk; SQLite synchronous=FULL with one transaction per change).
// SQLite also gets what the list store has: one process holding its files (locking_mode=EXCLUSIVE,
// so no file lock is taken per statement) and as much cache (the list store's caches together).
// Its journal stays the default rollback journal, one transaction per change, as the list store
// writes each change in place.
// Counters: records per second (wall clock: the syncing runs wait on the disk), and the bytes on
// disk after the inserts. "Walk" lists the records in key order, reading each one; "WalkKeys"
// walks the index alone; "WalkAfterRefresh" is the walk as the program lists a stored list, under
// the list's lock after a look at its change stamp, set beside the same walk by SQLite with its
// ordinary locking (a shared lock on the file for each read transaction, and a look at the
// file's change counter to know whether its cache still holds), as both then see another
// process's changes.
// After the usual table one line per figure gives both rates and the list store's rate over
// SQLite's. On a busy machine run it pinned with --benchmark_repetitions=5 and
// --benchmark_enable_random_interleaving=true (so that both sides meet the same spells of load):
// each line then gives the medians, and the ratio's median with its smallest and largest value
// over the repetitions. The files live in the temporary folder under names of the process's own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "median.h"
#include "support/database/btree_page_cache.h"
#include "support/database/db_record.h"
#include "support/database/indexed_database.h"
#include "support/database/read_cache.h"
#include "support/platform/file_lock.h"
#include "support/text/little_endian.h"

namespace {

constexpr int kNameBytes = 256;  // 255 characters and the terminator
constexpr int kOrder = 11;

// Name (256 bytes, zero-padded), record address, record tag: 272 bytes.
class BenchKey : public vqBtreeKey {
 public:
  BenchKey() : vqBtreeKey(bytes_), bytes_{} {}
  int KeySize() const override { return kNameBytes + 16; }
  bool IsEqual(const vqBtreeKey& other) const override { return Compare(other) == 0; }
  bool IsGreater(const vqBtreeKey& other) const override { return Compare(other) > 0; }
  void Set(const std::string& name, uint64_t address) {
    std::memset(bytes_, 0, sizeof(bytes_));
    std::memcpy(bytes_, name.data(), std::min<size_t>(name.size(), kNameBytes - 1));
    const vqInt64 value(static_cast<int64_t>(address));
    std::memcpy(bytes_ + kNameBytes, &value, 8);
  }
  uint64_t Address() const {
    vqInt64 value;
    std::memcpy(&value, bytes_ + kNameBytes, 8);
    return static_cast<uint64_t>(value.Get());
  }

 private:
  int Compare(const vqBtreeKey& other) const {
    const uint8_t* a = Bytes();
    const uint8_t* b = other.Bytes();
    for (int i = 0; i < kNameBytes; ++i) {
      unsigned x = a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i];
      unsigned y = b[i] >= 'a' && b[i] <= 'z' ? b[i] - 32 : b[i];
      if (x != y) return x < y ? -1 : 1;
      if (x == 0) return 0;
    }
    return 0;
  }
  uint8_t bytes_[kNameBytes + 16];
};

// Nine fields (name 256, address 256, port 4, six empty): 556 bytes after the object header.
std::vector<uint8_t> RecordImage(const std::string& name, uint64_t address) {
  std::vector<uint8_t> bytes(16 + 556, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    const vqUInt32 value(v);
    std::memcpy(bytes.data() + at, &value, 4);
  };
  const vqInt64 tag(-1);
  const vqInt64 self(static_cast<int64_t>(address));
  std::memcpy(bytes.data(), &tag, 8);
  std::memcpy(bytes.data() + 8, &self, 8);
  put32(16, 9);
  put32(20, kNameBytes);
  std::memcpy(bytes.data() + 24, name.data(), std::min<size_t>(name.size(), 255));
  put32(24 + 256, kNameBytes);
  std::memcpy(bytes.data() + 284, "192.168.100.200", 15);
  put32(284 + 256, 4);
  put32(544, 59152);
  return bytes;  // fields 3 to 8: zero length words
}

class BenchRecord : public DbRecordBase {
 public:
  BenchRecord(vqIndexedDatabase* db, std::string name) : DbRecordBase(db), name_(std::move(name)) {}
  vqDatabaseError Read(uint64_t address) override {
    uint8_t image[16 + 556];
    vqDatabaseError result = DataFile()->Read(image, sizeof(image), address);
    if (result == vqDatabaseError::kNoError) SetAddress(address);
    return result;
  }
  vqDatabaseError Add() override {
    const uint64_t address = DataFile()->Allocate(StoredSize() + 16, kAllocFirstFit);
    if (address == 0) return DataFile()->LastError();
    SetAddress(address);
    const std::vector<uint8_t> image = RecordImage(name_, address);
    vqDatabaseError result = DataFile()->Write(image.data(), image.size(), address);
    if (result != vqDatabaseError::kNoError) return result;
    BenchKey key;
    BenchKey work;
    key.Set(name_, address);
    return IndexInsert(&key, &work, 0, false) ? vqDatabaseError::kNoError
                                              : Database()->IndexError(0);
  }
  int Find() override {
    BenchKey key;
    BenchKey work;
    key.Set(name_, 0);
    if (!IndexFind(&key, &work, 0, false)) return 0;
    SetAddress(key.Address());
    return 1;
  }
  int Delete() override {
    if (!Find() || !DeleteAt(Address())) return 0;
    BenchKey key;
    BenchKey work;
    key.Set(name_, 0);
    return IndexDelete(&key, &work, 0, false);
  }
  uint32_t StoredSize() const override { return 556; }

 private:
  std::string name_;
};

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = (i % 2 ? "Contact " : "contact ") + std::to_string(i * 7919 % 100003);
    name += std::string(40, i % 3 ? 'x' : 'Y');
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  return names;
}

std::string Scratch(const char* name) {
  const std::string own = std::to_string(getpid()) + "_" + name;
  return (std::filesystem::temp_directory_path() / own).string();
}

uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// ---- The indexed database ----

struct OurStore {
  std::string data = Scratch("quorin_bench.ihd");
  std::string index = Scratch("quorin_bench.ihx");
  vqIndexedDatabase db;
  bool sync;

  explicit OurStore(bool forced) : sync(forced) {
    std::filesystem::remove(data);
    std::filesystem::remove(index);
    BenchKey prototype;
    if (db.Open(data.c_str(), index.c_str(), prototype, kOrder, true, true, 65025, 255, 'E',
                'E') != vqDatabaseError::kNoError) {
      std::abort();
    }
  }
  ~OurStore() {
    (void)db.Close();  // the files are removed next
    std::filesystem::remove(data);
    std::filesystem::remove(index);
  }
  void Insert(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      BenchRecord record(&db, name);
      if (record.Add() != vqDatabaseError::kNoError) std::abort();
      if (sync && db.Flush() != vqDatabaseError::kNoError) std::abort();
    }
  }
};

void BM_Quorin_Insert(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    {
      OurStore store(state.range(1) != 0);
      state.ResumeTiming();
      store.Insert(names);
      state.PauseTiming();
      if (store.db.Flush() != vqDatabaseError::kNoError) std::abort();
      state.counters["bytes_on_disk"] =
          static_cast<double>(FileSize(store.data) + FileSize(store.index));
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Quorin_Find(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  OurStore store(false);
  store.Insert(names);
  std::vector<std::string> order = names;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (auto _ : state) {
    for (const std::string& name : order) {
      BenchRecord record(&store.db, name);
      if (!record.Find() || !record.Reload()) std::abort();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One walk in key order reading each record; stops the run unless it saw `expected` records.
void WalkRecords(OurStore& store, int64_t expected) {
  vqBtree* tree = store.db.GetIndex(0);
  BenchKey key;
  BenchKey work;
  int64_t seen = 0;
  for (int more = tree->First(&key, false); more; more = tree->Next(&key, &work, false)) {
    BenchRecord record(&store.db, "");
    if (!record.ReadAt(key.Address())) std::abort();
    ++seen;
  }
  if (seen != expected) std::abort();
}

void BM_Quorin_Walk(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  OurStore store(false);
  store.Insert(names);
  for (auto _ : state) WalkRecords(store, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As the program lists a stored list: it takes the list's lock (shared), reads the change stamp
// kept in the lock file and catches up with the files (a full look at both headers, emptying the
// caches, only when the stamp or the files moved), then the walk reads each record.
void BM_Quorin_WalkAfterRefresh(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  OurStore store(false);
  store.Insert(names);
  const std::string lockPath = store.data + ".lock";
  for (auto _ : state) {
    FileLock lock;
    uint64_t stamp = 0;
    if (lock.Lock(lockPath.c_str(), FileLockMode::kShared, true, 0) != FileLockResult::kLocked ||
        !lock.ReadStamp(&stamp) ||
        store.db.RefreshUnlessStamped(stamp) != vqDatabaseError::kNoError) {
      std::abort();
    }
    WalkRecords(store, state.range(0));
  }
  std::filesystem::remove(lockPath);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The index alone: the keys in order, no record read.
void BM_Quorin_WalkKeys(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  OurStore store(false);
  store.Insert(names);
  vqBtree* tree = store.db.GetIndex(0);
  for (auto _ : state) {
    BenchKey key;
    BenchKey work;
    int64_t seen = 0;
    for (int more = tree->First(&key, false); more; more = tree->Next(&key, &work, false)) {
      benchmark::DoNotOptimize(key.Address());
      ++seen;
    }
    if (seen != state.range(0)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Quorin_Delete(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  std::vector<std::string> order = names;
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  for (auto _ : state) {
    state.PauseTiming();
    {
      OurStore store(state.range(1) != 0);
      store.sync = false;
      store.Insert(names);
      store.sync = state.range(1) != 0;
      state.ResumeTiming();
      for (const std::string& name : order) {
        BenchRecord record(&store.db, name);
        if (!record.Delete()) std::abort();
        if (store.sync && store.db.Flush() != vqDatabaseError::kNoError) std::abort();
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- SQLite ----

// SQLite gets as much memory as the list store's caches: the data file's read cache and the
// index's page cache (the index file's own read cache serves only pages off the page grid).
constexpr size_t kSqliteCacheBytes = vqReadCache::kCapacity + vqBtreePageCache::kBudget;

struct SqliteStore {
  std::string path = Scratch("quorin_bench.sqlite");
  sqlite3* db = nullptr;

  // `exclusive`: one process holds the file (no lock per statement); otherwise SQLite's ordinary
  // locking, with which other processes may read and write it.
  explicit SqliteStore(bool sync, bool exclusive = true) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(kSqliteCacheBytes / 1024);
    Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    if (exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    Exec(cache.c_str());
    Exec("CREATE TABLE list(name TEXT PRIMARY KEY COLLATE NOCASE, record BLOB NOT NULL)");
  }
  ~SqliteStore() {
    sqlite3_close(db);
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  void Insert(const std::vector<std::string>& names) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO list(name, record) VALUES(?, ?)", -1, &insert, nullptr);
    for (const std::string& name : names) {
      const std::vector<uint8_t> image = RecordImage(name, 0);
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, image.data() + 16, 556, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
};

void BM_Sqlite_Insert(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    {
      SqliteStore store(state.range(1) != 0);
      state.ResumeTiming();
      store.Insert(names);
      state.PauseTiming();
      state.counters["bytes_on_disk"] = static_cast<double>(FileSize(store.path));
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sqlite_Find(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  SqliteStore store(false);
  store.Insert(names);
  std::vector<std::string> order = names;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(store.db, "SELECT record FROM list WHERE name = ?", -1, &find, nullptr);
  for (auto _ : state) {
    for (const std::string& name : order) {
      sqlite3_bind_text(find, 1, name.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(find) != SQLITE_ROW) std::abort();
      benchmark::DoNotOptimize(sqlite3_column_blob(find, 0));
      sqlite3_reset(find);
    }
  }
  sqlite3_finalize(find);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sqlite_Walk(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  SqliteStore store(false);
  store.Insert(names);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(store.db, "SELECT name, record FROM list ORDER BY name", -1, &walk, nullptr);
  for (auto _ : state) {
    int64_t seen = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(walk, 1));
      ++seen;
    }
    sqlite3_reset(walk);
    if (seen != state.range(0)) std::abort();
  }
  sqlite3_finalize(walk);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As a program that shares its file with other processes lists it: one read transaction, under
// the file's shared lock, after a look at whether another process changed the file.
void BM_Sqlite_WalkAfterRefresh(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  SqliteStore store(false, false);
  store.Insert(names);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(store.db, "SELECT name, record FROM list ORDER BY name", -1, &walk, nullptr);
  for (auto _ : state) {
    store.Exec("BEGIN");
    int64_t seen = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(walk, 1));
      ++seen;
    }
    sqlite3_reset(walk);
    store.Exec("COMMIT");
    if (seen != state.range(0)) std::abort();
  }
  sqlite3_finalize(walk);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The name index alone (it holds every column the query asks for).
void BM_Sqlite_WalkKeys(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  SqliteStore store(false);
  store.Insert(names);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(store.db, "SELECT name FROM list ORDER BY name", -1, &walk, nullptr);
  for (auto _ : state) {
    int64_t seen = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(walk, 0));
      ++seen;
    }
    sqlite3_reset(walk);
    if (seen != state.range(0)) std::abort();
  }
  sqlite3_finalize(walk);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sqlite_Delete(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  std::vector<std::string> order = names;
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  for (auto _ : state) {
    state.PauseTiming();
    {
      SqliteStore store(state.range(1) != 0);
      store.Insert(names);
      sqlite3_stmt* erase = nullptr;
      sqlite3_prepare_v2(store.db, "DELETE FROM list WHERE name = ?", -1, &erase, nullptr);
      state.ResumeTiming();
      for (const std::string& name : order) {
        sqlite3_bind_text(erase, 1, name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(erase) != SQLITE_DONE) std::abort();
        sqlite3_reset(erase);
      }
      state.PauseTiming();
      sqlite3_finalize(erase);
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sizes x durability (0 nosync, 1 sync). Syncing runs are few and long: one pass each.
void Changes(benchmark::internal::Benchmark* b) {
  for (int n : {100, 1000, 10000, 100000}) b->Args({n, 0});
  for (int n : {100, 1000}) b->Args({n, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void SyncedLarge(benchmark::internal::Benchmark* b) {
  b->Args({10000, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void Reads(benchmark::internal::Benchmark* b) {
  for (int n : {100, 1000, 10000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// ---- One line per figure ----

// Passes everything to the console reporter and keeps the rate of every run, repetitions apart.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      const std::string& function = run.run_name.function_name;
      const size_t split = function.find('_', 3);  // "BM_<side>_<figure>"
      if (split == std::string::npos) continue;
      Figure& figure = figures_[{function.substr(split + 1), run.run_name.args}];
      (function.compare(3, split - 3, "Quorin") == 0 ? figure.ours : figure.sqlite)
          .push_back(rate->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per figure that both sides ran: records per second of each (medians), and the list
  // store's rate over SQLite's (the median of the ratios of runs taken in the same order, with
  // their range).
  void PrintFigures() const {
    std::printf("\nlist store / SQLite (exclusive locking but for WalkAfterRefresh, %zu MiB "
                "cache), records per second "
                "(median of the runs; ratio median [min-max])\n",
                kSqliteCacheBytes >> 20);
    for (const auto& [key, figure] : figures_) {
      const std::vector<double>* sqlite = &figure.sqlite;
      const size_t pairs = std::min(figure.ours.size(), sqlite->size());
      if (pairs == 0) continue;
      std::vector<double> ratios;
      for (size_t i = 0; i < pairs; ++i) ratios.push_back(figure.ours[i] / (*sqlite)[i]);
      std::sort(ratios.begin(), ratios.end());
      std::printf("%-17s %-13s %10.0f/s %10.0f/s  %5.2f [%.2f-%.2f] x%zu\n", key.first.c_str(),
                  Label(key.second).c_str(), Median(figure.ours), Median(*sqlite),
                  Median(ratios), ratios.front(), ratios.back(), pairs);
    }
  }

 private:
  struct Figure {
    std::vector<double> ours;
    std::vector<double> sqlite;
  };

  // "10000/1" -> "10000 sync": the records, then the durability of the changing figures.
  static std::string Label(const std::string& args) {
    const size_t slash = args.find('/');
    if (slash == std::string::npos) return args;
    return args.substr(0, slash) + (args.substr(slash + 1) == "0" ? " nosync" : " sync");
  }

  // (figure, arguments "records[/sync]") -> the rates of each side.
  std::map<std::pair<std::string, std::string>, Figure> figures_;
};

}  // namespace

BENCHMARK(BM_Quorin_Insert)->Apply(Changes);
BENCHMARK(BM_Sqlite_Insert)->Apply(Changes);
BENCHMARK(BM_Quorin_Insert)->Apply(SyncedLarge);
BENCHMARK(BM_Sqlite_Insert)->Apply(SyncedLarge);
BENCHMARK(BM_Quorin_Find)->Apply(Reads);
BENCHMARK(BM_Sqlite_Find)->Apply(Reads);
BENCHMARK(BM_Quorin_Walk)->Apply(Reads);
BENCHMARK(BM_Sqlite_Walk)->Apply(Reads);
BENCHMARK(BM_Quorin_WalkAfterRefresh)->Apply(Reads);
BENCHMARK(BM_Sqlite_WalkAfterRefresh)->Apply(Reads);
BENCHMARK(BM_Quorin_WalkKeys)->Apply(Reads);
BENCHMARK(BM_Sqlite_WalkKeys)->Apply(Reads);
BENCHMARK(BM_Quorin_Delete)->Apply(Changes);
BENCHMARK(BM_Sqlite_Delete)->Apply(Changes);
BENCHMARK(BM_Quorin_Delete)->Apply(SyncedLarge);
BENCHMARK(BM_Sqlite_Delete)->Apply(SyncedLarge);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintFigures();
  benchmark::Shutdown();
  return 0;
}
