// Benchmark: the keyed-file kit against Berkeley DB, SQLite and LMDB on the
// same random keys (1..20 bytes, with record numbers): inserts, point
// lookups of present and absent keys, a full ordered scan; plus appending
// and reading 498-byte records. Each engine runs in a child process of its
// own, so that its peak memory can be told apart.
//
// Three tables per key count: every peer at its fastest settings (all
// lines); every engine syncing at commit (the two committed lines); every
// appended record durable on its own (AddRec). --settings prints what each
// engine is set to in each.
//
//   keyed_bench [--tsv] [--settings] [--fastest-only] [key counts...]
//       (default 10000 100000 1000000; 10000000 takes up to 0.5 GB of disk
//       under /tmp and 1.3 GB of memory, one engine at a time, and some
//       13 minutes on a loaded machine)
//
// --tsv prints one line per figure instead of the tables (for
// scripts/bench.sh): keyed, key count, phase, engine, value.
// --fastest-only measures the first table alone.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/keyed/Engines.h"
#include "platform/Backend.h"
#include "platform/MemoryBackend.h"

namespace {

using bench::Durability;

enum Phase { kInsert, kInsertCommitted, kFindPresent, kFindAbsent, kScan, kAddRecord, kAddRecordCommitted,
             kGetRecord, kSyncedInsertCommitted, kSyncedAddRecordCommitted, kEachAddRecord, kPhases };
const char* const kPhaseNames[kPhases] = {
    "insert",        "insert+commit",        "find present",          "find absent",
    "ordered scan",  "AddRec 498 B",         "AddRec+commit",         "GetRec 498 B",
    "synced insert+commit", "synced AddRec+commit", "AddRec, each durable"};

// The tables: a durability and the lines it is measured for.
struct Table {
  Durability durability;
  const char* title;
  Phase first, last;  // the lines, first to last
};
const Table kTables[] = {
    {Durability::kBest, "each at its fastest settings", kInsert, kGetRecord},
    {Durability::kSyncAtCommit, "every commit synced to disk", kSyncedInsertCommitted, kSyncedAddRecordCommitted},
    {Durability::kEachRecord, "every appended record durable on its own (outlives the program)", kEachAddRecord,
     kEachAddRecord},
};

struct Result {
  double opsPerSecond[kPhases] = {};
  long peakKb = 0;  // peak resident memory above the child's size before the engine started
  bool ok = false;
};

// Keys in one buffer: memory for the keys is the same for every engine.
struct KeySet {
  std::string bytes;
  std::vector<std::uint32_t> offsets;  // n + 1
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes).substr(offsets[i], offsets[i + 1] - offsets[i]);
  }
  std::size_t size() const { return offsets.size() - 1; }
};

void MakeKeys(std::size_t n, KeySet* present, KeySet* absent) {
  std::mt19937_64 random(20261222 + n);
  std::unordered_set<std::string> seen;
  seen.reserve(n * 2);
  present->offsets = {0};
  absent->offsets = {0};
  while (present->size() < n || absent->size() < n) {
    const int length = 1 + static_cast<int>(random() % 20);
    std::string key;
    for (int i = 0; i < length; ++i) key += static_cast<char>(33 + random() % 94);
    if (!seen.insert(key).second) continue;
    KeySet* set = present->size() < n && (absent->size() >= n || random() % 2 == 0) ? present : absent;
    set->bytes += key;
    set->offsets.push_back(static_cast<std::uint32_t>(set->bytes.size()));
  }
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The keys inserted, committed, looked up and scanned.
void RunKeys(bench::Engine& engine, const KeySet& keys, const KeySet& absent, Result* result) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < n; ++i) engine.Insert(keys[i], static_cast<std::int32_t>(i + 1));
  result->opsPerSecond[kInsert] = n / Seconds(start);
  // The commit: written out, and (where the engine commits to disk at all)
  // synced.
  engine.Commit();
  result->opsPerSecond[kInsertCommitted] = n / Seconds(start);

  std::int32_t record = 0;
  std::size_t found = 0;
  start = std::chrono::steady_clock::now();
  for (std::uint32_t i : order) found += engine.Find(keys[i], &record) && record == std::int32_t(i + 1);
  result->opsPerSecond[kFindPresent] = n / Seconds(start);
  if (found != n) std::fprintf(stderr, "%s: found %zu of %zu keys\n", engine.Name(), found, n);

  std::size_t wrong = 0;
  start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < absent.size(); ++i) wrong += engine.Find(absent[i], &record);
  result->opsPerSecond[kFindAbsent] = absent.size() / Seconds(start);

  start = std::chrono::steady_clock::now();
  const long long scanned = engine.Scan();
  result->opsPerSecond[kScan] = scanned / Seconds(start);
  result->ok = found == n && wrong == 0 && scanned == static_cast<long long>(n);
}

// Appends `records` records, then commits; the seconds of the appends alone
// and with the commit.
void AddRecords(bench::Engine& engine, std::size_t records, double* appending, double* committed) {
  std::string body(bench::kRecordSize, '\0');
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < records; ++i) {
    std::memcpy(body.data() + 4, &i, sizeof i);
    engine.AddRecord(body.data());
  }
  *appending = records / Seconds(start);
  engine.Commit();
  *committed = records / Seconds(start);
}

bool GetRecords(bench::Engine& engine, std::size_t records, double* opsPerSecond) {
  std::string body(bench::kRecordSize, '\0');
  std::mt19937 pick(11);
  std::size_t right = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t number = 1 + pick() % records;
    engine.GetRecord(static_cast<std::int32_t>(number), body.data());
    std::size_t stored = 0;
    std::memcpy(&stored, body.data() + 4, sizeof stored);
    right += stored == number - 1;
  }
  *opsPerSecond = records / Seconds(start);
  return right == records;
}

Result RunEngine(bench::Engine& engine, Durability durability, const KeySet& keys, const KeySet& absent,
                 const std::string& dir) {
  Result result;
  const std::size_t records = std::min<std::size_t>(keys.size(), 100000);
  // Give back what making the keys freed and start the high-water mark
  // again, so that the peak is the engine's own.
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long baseline = StatusKb("VmRSS:");
  engine.Open(dir, durability);
  double* r = result.opsPerSecond;
  switch (durability) {
    case Durability::kBest:
      RunKeys(engine, keys, absent, &result);
      AddRecords(engine, records, &r[kAddRecord], &r[kAddRecordCommitted]);
      result.ok = GetRecords(engine, records, &r[kGetRecord]) && result.ok;
      break;
    case Durability::kSyncAtCommit: {
      RunKeys(engine, keys, absent, &result);
      r[kSyncedInsertCommitted] = r[kInsertCommitted];
      double appending = 0;
      AddRecords(engine, records, &appending, &r[kSyncedAddRecordCommitted]);
      result.ok = GetRecords(engine, records, &r[kGetRecord]) && result.ok;
      break;
    }
    case Durability::kEachRecord: {
      double committed = 0;
      AddRecords(engine, records, &r[kEachAddRecord], &committed);
      result.ok = GetRecords(engine, records, &r[kGetRecord]);
      break;
    }
  }
  engine.Close();
  result.peakKb = StatusKb("VmHWM:") - baseline;
  return result;
}

// Runs engine `e` in a child process of its own, which makes the keys itself.
Result RunInChild(int e, Durability durability, std::size_t n) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    char pattern[] = "/tmp/qel-keyed-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) _exit(1);
    platform::MemoryBackend backend;
    platform::UseBackend(&backend);
    KeySet keys, absent;
    // The appends alone need no keys.
    MakeKeys(durability == Durability::kEachRecord ? std::min<std::size_t>(n, 100000) : n, &keys, &absent);
    auto engines = bench::AllEngines();
    const Result r = RunEngine(*engines[static_cast<std::size_t>(e)], durability, keys, absent, pattern);
    std::string remove = std::string("rm -rf ") + pattern;
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", pattern);
    if (write(pipeEnds[1], &r, sizeof r) != sizeof r) _exit(1);
    _exit(0);
  }
  close(pipeEnds[1]);
  Result r;
  if (read(pipeEnds[0], &r, sizeof r) != sizeof r) r.ok = false;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

void PrintSettings(const std::vector<std::unique_ptr<bench::Engine>>& engines) {
  for (const Table& table : kTables) {
    std::printf("%s:\n", table.title);
    for (const auto& engine : engines) {
      std::printf("  %-12s %s\n", engine->Name(), engine->Settings(table.durability).c_str());
    }
  }
}

void PrintTable(const Table& table, std::size_t n, const std::vector<std::unique_ptr<bench::Engine>>& engines,
                const std::vector<Result>& results) {
  std::printf("\n%zu keys (%zu records of %d bytes), %s\n%-22s", n, std::min<std::size_t>(n, 100000),
              bench::kRecordSize, table.title, "ops/s");
  for (const auto& engine : engines) std::printf("%14s", engine->Name());
  for (std::size_t e = 1; e < engines.size(); ++e) std::printf("   kit/%-8.8s", engines[e]->Name());
  std::printf("\n");
  for (int p = table.first; p <= table.last; ++p) {
    std::printf("%-22s", kPhaseNames[p]);
    for (const Result& r : results) std::printf("%14.0f", r.opsPerSecond[p]);
    for (std::size_t e = 1; e < results.size(); ++e) {
      std::printf("%14.2f", results[0].opsPerSecond[p] / results[e].opsPerSecond[p]);
    }
    std::printf("\n");
  }
  if (table.durability == Durability::kBest) {
    std::printf("%-22s", "peak MB");
    for (const Result& r : results) std::printf("%14.1f", r.peakKb / 1024.0);
    std::printf("\n");
  }
  std::printf("%-22s", "results right");
  for (const Result& r : results) std::printf("%14s", r.ok ? "yes" : "NO");
  std::printf("\n");
}

void PrintTsv(const Table& table, std::size_t n, const std::vector<std::unique_ptr<bench::Engine>>& engines,
              const std::vector<Result>& results) {
  for (std::size_t e = 0; e < engines.size(); ++e) {
    const Result& r = results[e];
    if (!r.ok) continue;
    for (int p = table.first; p <= table.last; ++p) {
      std::printf("keyed\t%zu\t%s\t%s\t%.0f\n", n, kPhaseNames[p], engines[e]->Name(), r.opsPerSecond[p]);
    }
    if (table.durability == Durability::kBest) {
      std::printf("keyed\t%zu\tpeak MB\t%s\t%.1f\n", n, engines[e]->Name(), r.peakKb / 1024.0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  bool tsv = false, settings = false, fastestOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tsv") == 0) {
      tsv = true;
    } else if (std::strcmp(argv[i], "--settings") == 0) {
      settings = true;
    } else if (std::strcmp(argv[i], "--fastest-only") == 0) {
      fastestOnly = true;
    } else {
      counts.push_back(std::strtoul(argv[i], nullptr, 10));
    }
  }
  const auto engines = bench::AllEngines();
  if (settings) {
    PrintSettings(engines);
    if (counts.empty()) return 0;
  }
  if (counts.empty()) counts = {10000, 100000, 1000000};
  const char* only = std::getenv("QEL_BENCH_ONLY");  // an engine's name, for profiling
  for (std::size_t n : counts) {
    for (const Table& table : kTables) {
      if (fastestOnly && &table != &kTables[0]) break;
      std::vector<Result> results;
      for (std::size_t e = 0; e < engines.size(); ++e) {
        results.push_back(only == nullptr || std::strcmp(only, engines[e]->Name()) == 0
                              ? RunInChild(static_cast<int>(e), table.durability, n)
                              : Result{});
      }
      if (tsv) {
        PrintTsv(table, n, engines, results);
      } else {
        PrintTable(table, n, engines, results);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
