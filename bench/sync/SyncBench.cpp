// qel sync over 100,000 software and 100,000 hardware records (N on the
// command line) into a PostgreSQL server of its own (a Unix socket in a
// temporary directory), against psql's \copy of the same rows from CSV
// files into tables of the same text columns, key and department index:
//
//   first sync      into an empty database: the tables made, every row added
//   unchanged sync  the same data set again: every row compared, none written
//   psql \copy      the rows as qel export writes them, loaded in two \copy
//
// Each run gets a database of its own; medians of three runs, the time and
// the rows per second, and the ratio to the peer.
//
//   sync_bench [N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mirror/MirrorTables.h"
#include "records/DatabaseLayout.h"
#include "tests/safety/Fixture.h"
#include "tests/support/PgServer.h"

namespace {

namespace fs = std::filesystem;

// Runs argv in `dir` with its output thrown away; its wall time in seconds.
double Timed(const std::string& dir, std::vector<std::string> argv) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // qel sync says 1 when nothing changed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return seconds;
}

// Records with every form field filled to about two thirds of its length.
safety::Slots Records(const records::DatabaseLayout& db, int count) {
  safety::Slots slots = safety::SampleSlots(db, count);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    for (const records::Field& field : db.Fields) {
      if (field.Label.empty() || field.Offset == db.CodeIndex().KeyField.Offset ||
          field.Offset == db.NameIndex().KeyField.Offset || field.Offset == db.AsdpIndex().KeyField.Offset) {
        continue;
      }
      std::string text = "Ferngrove " + std::to_string(i * 31 % 100003) + " widget line of text";
      text.resize(field.MaxLength * 2 / 3, '.');
      records::SetFieldText(slots[i]->data(), field, text);
    }
  }
  return slots;
}

// The peer's table: the CSV's columns (the form fields) as text, keyed by
// the code, indexed by department.
std::string PeerTable(const mirror::MirrorTable& table) {
  std::string sql = "CREATE TABLE peer_" + table.Name + " (";
  for (const records::Field& field : table.Database->Fields) {
    if (!field.Label.empty()) sql += mirror::ColumnName(field) + " text NOT NULL, ";
  }
  sql += "PRIMARY KEY (" + table.CodeColumn + ")); CREATE INDEX ON peer_" + table.Name + " (" +
         table.DepartmentColumn + ")";
  return sql;
}

double Median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

void Report(const char* what, double seconds, double rows, double peer) {
  std::printf("%-22s %8.3f s %10.0f rows/s   x%.2f of psql \\copy\n", what, seconds, rows / seconds, seconds / peer);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  test_support::PgServer server;
  const fs::path work = fs::temp_directory_path() / ("qel-sync-bench-" + std::to_string(getpid()));
  const std::string set = (work / "set").string();
  fs::create_directories(set);
  fs::current_path(set);
  safety::WriteDatabase(records::SoftwareLayout(), Records(records::SoftwareLayout(), n));
  safety::WriteDatabase(records::HardwareLayout(), Records(records::HardwareLayout(), n));
  Timed(set, {QEL_PATH, "init", "--site", "BENCH SITE", "--printer", "1"});
  Timed(set, {QEL_PATH, "export", "-o", work.string()});
  std::printf("qel sync of %d software and %d hardware records (medians of 3)\n", n, n);

  std::vector<double> first, again, peer;
  for (int run = 0; run < 3; ++run) {
    const std::string mirror = "mirror" + std::to_string(run), copy = "copy" + std::to_string(run);
    server.Sql("CREATE DATABASE " + mirror);
    server.Sql("CREATE DATABASE " + copy);
    first.push_back(Timed(set, {QEL_PATH, "sync", "--to", server.Conninfo(mirror)}));
    again.push_back(Timed(set, {QEL_PATH, "sync", "--to", server.Conninfo(mirror)}));
    for (const mirror::MirrorTable& table : mirror::MirrorTables()) server.Sql(PeerTable(table), copy);
    peer.push_back(Timed(work.string(), {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", server.Conninfo(copy),
                                         "-c", "\\copy peer_qel_software FROM 'software.csv' CSV HEADER", "-c",
                                         "\\copy peer_qel_hardware FROM 'hardware.csv' CSV HEADER"}));
  }
  const double rows = 2.0 * n;
  const double copied = Median(peer);
  std::printf("%-22s %8.3f s %10.0f rows/s\n", "psql \\copy (peer)", copied, rows / copied);
  Report("first sync", Median(first), rows, copied);
  Report("unchanged re-sync", Median(again), rows, copied);
  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
