// qel over 100,000 software and 100,000 hardware records (N on the command
// line), each step a child process of its own so that its time and peak
// memory are its own, against a peer doing the same work in the same run:
//
//   import   qel import of N rows, against SQLite inserting them into a table
//            with the same three indexes, committed (synchronous=FULL)
//   export   qel export of both databases, against SQLite writing them as CSV
//   search   qel search over both, against a LIKE over every column in SQLite
//   backup   qel backup (checked), against tar czf of the same files
//   restore  qel restore into an empty directory, against tar xzf
//
// Export's peak memory is also shown for N/10 records: it must not grow
// with the record count. Medians of three runs.
//
// With --journal both databases are journaled (qel journal on) before the
// imports, and qel history of one code is timed over the software
// journal's N entries: once making its index by code, once with it there;
// beside it qel config, the part of that which is qel's own start (its
// sweep of the temporary directory for scratch left by a killed qel).
//
//   qel_bench [--journal] [N]
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Wall time in seconds and peak resident memory as ru_maxrss gives it, in kilobytes on Linux. A
// step made of two processes is also stored as one Measure, see the import step in main.
struct Measure {
  double Seconds = 0;
  long PeakKb = 0;
};

// Runs `work` in a child; its wall time and peak resident memory.
Measure InChild(const std::function<int()>& work) {
  // Text still in the stdio buffer would be copied into the child by fork, and the freopen in Run
  // would flush it a second time.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // A child running Run comes back here only if something failed, since a successful execv
  // replaces the process. _exit ends the copy without running the parent's exit handlers.
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage {};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the highest peak
  // among all children waited for so far.
  wait4(pid, &status, 0, &usage);
  Measure m{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
  // A failed step ends the whole benchmark, so a median is never taken over a run that did not do
  // its work.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a step failed (status %d)\n", status);
    std::exit(1);
  }
  return m;
}

// Call it only inside a child: it changes the working directory, redirects stdout and then
// replaces the process. `args` is taken by value so that execv gets writable strings that stay
// alive until the call.
int Run(const std::string& dir, std::vector<std::string> args) {
  if (chdir(dir.c_str()) != 0) return 1;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // execv does not search PATH, so args[0] has to be a path, and a relative one would be resolved
  // from `dir` after the chdir.
  execv(argv[0], argv.data());
  return 127;
}

// Sorts by time and returns the middle run whole, so the peak shown belongs to the run with the
// median time and is not a median of peaks. Three runs give index 1; an empty vector is not
// allowed.
Measure Median(std::vector<Measure> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.Seconds < b.Seconds; });
  return runs[runs.size() / 2];
}

// The rows: every text field of the form filled, codes unique.
void WriteCsv(const std::string& path, const char* header, int count, const char* prefix) {
  std::ofstream out(path, std::ios::binary);
  out << header << "\r\n";
  // With prefix S, i = 1000 gives code S1000, Department 0, AS-3, Widget 1000, SN7000 and R100. No
  // value holds a comma or a quote, which is what lets SqliteImport split at bare commas.
  for (int i = 0; i < count; ++i) {
    out << prefix << i << ",Department " << i % 40 << ",AS-" << i % 997 << ",Ferngrove Supply,Widget " << i
        << ",SN" << i * 7 << ",R" << i % 300 << ",Pat Quill " << i % 50 << "\r\n";
  }
}

// Both headers name eight columns in the order WriteCsv writes them; only the first and the fifth
// differ between the two.
constexpr const char* kSoftwareHeader =
    "DEPT SER NUM,DEPT,ASDP NUMBER,MANUFACTURER,SOFTWARE TITLE,SERIAL NUMBER,ROOM NUMBER,PRIMARY USER";
constexpr const char* kHardwareHeader =
    "PLANT PROPERTY NUMBER,DEPT,ASDP NUMBER,MANUFACTURER,MODEL,SERIAL NUMBER,ROOM NUMBER,PRIMARY USER";

// Runs each statement in `sql` in turn, handing result rows to `row` if one is given. Returns 0
// when all ran to the end, 1 at the first failure.
int Sqlite(const std::string& path, const std::string& sql, const std::function<void(sqlite3_stmt*)>& row = {}) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_stmt* statement = nullptr;
  int code = 0;
  for (const char* next = sql.c_str(); *next != '\0' && code == 0;) {
    if (sqlite3_prepare_v2(db, next, -1, &statement, &next) != SQLITE_OK) return 1;
    // prepare moves `next` past the statement it compiled and yields a null statement when only
    // blanks or comments are left.
    if (statement == nullptr) break;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      if (row) row(statement);
    }
    if (step != SQLITE_DONE) code = 1;
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return code;
}

// SQLite: the same rows into a table with the three indexes, committed.
int SqliteImport(const std::string& dbPath, const std::string& csv, const std::string& table) {
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  // The UNIQUE on code makes SQLite build an index by itself; with the two created here that makes
  // three.
  std::string sql = "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE; CREATE TABLE " + table +
                    "(code TEXT UNIQUE, dept TEXT, asdp TEXT, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT);"
                    "CREATE INDEX " + table + "_dept ON " + table + "(dept); CREATE INDEX " + table +
                    "_asdp ON " + table + "(asdp);";
  if (Sqlite(dbPath, sql) != 0) return 1;
  sqlite3* db = nullptr;
  sqlite3_open(dbPath.c_str(), &db);
  // synchronous belongs to the connection, so the setting made through Sqlite() is gone and is
  // repeated here. One transaction around all rows means one commit, not one per row.
  sqlite3_exec(db, "PRAGMA synchronous=FULL; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES(?,?,?,?,?,?,?,?)").c_str(), -1, &insert, nullptr);
  while (std::getline(in, line)) {
    // getline removes only the line feed; the carriage return would otherwise end up in the last
    // column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    for (int column = 1; column <= 8; ++column) {
      std::size_t end = line.find(',', start);
      if (end == std::string::npos) end = line.size();
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as the next getline overwrites
      // `line`.
      sqlite3_bind_text(insert, column, line.data() + start, static_cast<int>(end - start), SQLITE_TRANSIENT);
      start = end + 1;
    }
    if (sqlite3_step(insert) != SQLITE_DONE) return 1;
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const int code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return code == SQLITE_OK ? 0 : 1;
}

int SqliteExport(const std::string& dbPath, const std::string& table, const std::string& out) {
  std::FILE* file = std::fopen(out.c_str(), "w");
  // The order is that of text, so S10 comes before S2. Every column is non-null because
  // SqliteImport binds all eight, and fputs relies on that.
  const int code = Sqlite(dbPath, "SELECT * FROM " + table + " ORDER BY code", [&](sqlite3_stmt* s) {
    for (int c = 0; c < 8; ++c) {
      std::fputs(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), file);
      std::fputs(c == 7 ? "\r\n" : ",", file);
    }
  });
  std::fclose(file);
  return code;
}

// The last figure is qel's time over the peer's: 3 s against 2 s prints x1.50, so above 1 qel is
// the slower.
void Report(const char* what, const Measure& qel, const Measure& peer, const char* peerName) {
  std::printf("%-28s %8.3f s %8ld KiB   %-22s %8.3f s %8ld KiB   time x%.2f\n", what, qel.Seconds, qel.PeakKb,
              peerName, peer.Seconds, peer.PeakKb, qel.Seconds / peer.Seconds);
}

}  // namespace

int main(int argc, char** argv) {
  bool journaled = false;
  int n = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--journal") {
      journaled = true;
    } else {
      n = std::atoi(argv[i]);
    }
  }
  const std::string qel = QEL_PATH;
  const fs::path work = fs::temp_directory_path() / ("qel-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string csvDir = (work / "csv").string();
  fs::create_directories(csvDir);
  WriteCsv(csvDir + "/software.csv", kSoftwareHeader, n, "S");
  WriteCsv(csvDir + "/hardware.csv", kHardwareHeader, n, "H");
  WriteCsv(csvDir + "/software-small.csv", kSoftwareHeader, n / 10, "S");
  std::printf("qel over %d software and %d hardware records (medians of 3)%s\n", n, n,
              journaled ? ", journaled" : "");

  std::vector<Measure> qi, pi, qe, pe, qs, ps, qb, pb, qr, pr, small, hm, ht, start;
  std::string set;
  for (int run = 0; run < 3; ++run) {
    set = (work / ("set" + std::to_string(run))).string();
    const std::string peer = (work / ("peer" + std::to_string(run))).string();
    fs::create_directories(set);
    fs::create_directories(peer);
    InChild([&] { return Run(set, {qel, "init", "--site", "BENCH SITE", "--printer", "1"}); });
    if (journaled) InChild([&] { return Run(set, {qel, "journal", "on"}); });
    Measure a = InChild([&] { return Run(set, {qel, "import", csvDir + "/software.csv"}); });
    Measure b = InChild([&] { return Run(set, {qel, "import", csvDir + "/hardware.csv"}); });
    qi.push_back({a.Seconds + b.Seconds, std::max(a.PeakKb, b.PeakKb)});
    Measure c = InChild([&] { return SqliteImport(peer + "/peer.db", csvDir + "/software.csv", "software"); });
    Measure d = InChild([&] { return SqliteImport(peer + "/peer.db", csvDir + "/hardware.csv", "hardware"); });
    pi.push_back({c.Seconds + d.Seconds, std::max(c.PeakKb, d.PeakKb)});
    if (journaled) {
      const std::string code = "S" + std::to_string(n / 2);
      hm.push_back(InChild([&] { return Run(set, {qel, "history", code, "--db", "software"}); }));
      ht.push_back(InChild([&] { return Run(set, {qel, "history", code, "--db", "software"}); }));
      start.push_back(InChild([&] { return Run(set, {qel, "config"}); }));
    }

    qe.push_back(InChild([&] { return Run(set, {qel, "export", "-o", peer}); }));
    pe.push_back(InChild([&] {
      return SqliteExport(peer + "/peer.db", "software", peer + "/s.csv") |
             SqliteExport(peer + "/peer.db", "hardware", peer + "/h.csv");
    }));
    // The last record of each database holds the text; every field of every
    // record is looked at.
    const std::string needle = "widget " + std::to_string(n - 1);
    qs.push_back(InChild([&] { return Run(set, {qel, "search", needle}); }));
    ps.push_back(InChild([&] {
      std::string sql;
      for (const char* table : {"software", "hardware"}) {
        sql += std::string("SELECT * FROM ") + table + " WHERE 0";
        for (const char* column : {"code", "dept", "asdp", "a", "b", "c", "d", "e"}) {
          sql += std::string(" OR ") + column + " LIKE '%" + needle + "%'";
        }
        sql += ";";
      }
      return Sqlite(peer + "/peer.db", sql);
    }));
    const std::string archive = (work / ("backup" + std::to_string(run) + ".tar.gz")).string();
    qb.push_back(InChild([&] { return Run(set, {qel, "backup", "-o", archive}); }));
    pb.push_back(InChild([&] {
      return Run(set, {"/bin/tar", "czf", peer + "/peer.tar.gz", "QEL.CFG", "qelS.DAT", "qelS.IXC", "qelS.IXN",
                       "qelS.ixA", "qel.DAT", "qel.IXC", "qel.IXN", "qel.ixA"});
    }));
    const std::string into = (work / ("restore" + std::to_string(run))).string();
    const std::string peerInto = (work / ("untar" + std::to_string(run))).string();
    fs::create_directories(into);
    fs::create_directories(peerInto);
    qr.push_back(InChild([&] { return Run(into, {qel, "restore", archive}); }));
    pr.push_back(InChild([&] { return Run(peerInto, {"/bin/tar", "xzf", peer + "/peer.tar.gz"}); }));

    const std::string smallSet = (work / ("small" + std::to_string(run))).string();
    fs::create_directories(smallSet);
    InChild([&] { return Run(smallSet, {qel, "import", csvDir + "/software-small.csv"}); });
    small.push_back(InChild([&] { return Run(smallSet, {qel, "export", "--db", "software", "-o", "out.csv"}); }));
  }
  std::printf("%-28s %21s   %-22s\n", "", "qel", "peer");
  Report("import (both)", Median(qi), Median(pi), "SQLite inserts");
  Report("export (both, code order)", Median(qe), Median(pe), "SQLite to CSV");
  Report("search (both)", Median(qs), Median(ps), "SQLite LIKE");
  Report("backup (checked)", Median(qb), Median(pb), "tar czf");
  Report("restore (checked)", Median(qr), Median(pr), "tar xzf");
  if (journaled) {
    std::printf("history of one code, index made:  %8.3f s\n", Median(hm).Seconds);
    std::printf("history of one code, index there: %8.3f s\n", Median(ht).Seconds);
    std::printf("qel config (qel's own start):     %8.3f s\n", Median(start).Seconds);
  }
  const Measure smallExport = Median(small);
  std::printf("export peak memory: %ld KiB for %d software records, %ld KiB for %d of both\n", smallExport.PeakKb,
              n / 10, Median(qe).PeakKb, n);
  std::printf("archive size: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(work / "backup0.tar.gz")));
  fs::remove_all(work);
  return 0;
}
