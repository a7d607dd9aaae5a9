// No reader ever puts out a record half old and half new: while a writer
// in its own process rewrites every record in turn, alternating two
// versions whose every field differs, the real qel binary exports (in
// file order and in index order) and searches the data set again and
// again; not one record it puts out mixes the two versions. (In an
// index's order a walk beside a writer that re-keys every record sees
// records moved, twice or not at all, and may meet the index half
// written back: those orders are not part of this test.)
//
// The writer stores each record in two halves with a pause between, as a
// writer preempted in the middle of its store would; the second case does
// the same with a writer whose stores take no lock, and requires the
// readers then to put out torn records: what shows that the first case
// could fail, and that the locks are what keeps it passing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"
#include "tests/support/TempDir.h"
#include "tests/torn/TwoVersions.h"

extern char** environ;

namespace {

constexpr int kRecords = 3000;
constexpr int kRunsPerReader = 6;

struct Reader {
  const char* Name;
  std::vector<std::string> Args;  // after the qel binary
};

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"export in file order", {"export", "--db", "hardware", "--order", "file"}},
      {"export as JSON", {"export", "--db", "hardware", "--order", "file", "--json"}},
      {"search", {"search", "--csv", "-"}},
  };
  return readers;
}

// The writer rewriting the data set in `dir` in a process of its own.
class RewritingWriter {
 public:
  RewritingWriter(const std::string& dir, bool unlocked) : dir_(dir) {
    const std::string out = dir + "/writer.out";
    std::vector<std::string> args = {TORN_WRITER_PATH, "rewrite"};
    if (unlocked) args.push_back("unlocked");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Asks the writer to stop and waits for it; the rewrites it made.
  long Stop() {
    std::ofstream(dir_ + "/stop").put('\n');
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid_ = -1;
    long rewrites = -1;
    std::ifstream(dir_ + "/writer.out") >> rewrites;
    return rewrites;
  }
  ~RewritingWriter() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

struct Tally {
  long Records = 0;
  long Torn = 0;
};

// Every reader run kRunsPerReader times beside a writer: the records
// they put out, and how many of them mix the two versions.
Tally ReadBesideWriter(bool unlockedWriter) {
  test_support::TempDir dir("torn");
  const e2e::RunResult made = e2e::RunWithoutTerminal({TORN_WRITER_PATH, "make", std::to_string(kRecords)},
                                                      dir.Path());
  EXPECT_EQ(made.status, 0) << made.err;
  Tally tally;
  RewritingWriter writer(dir.Path(), unlockedWriter);
  for (int run = 0; run < kRunsPerReader; ++run) {
    for (const Reader& reader : Readers()) {
      std::vector<std::string> args = {QEL_PATH};
      args.insert(args.end(), reader.Args.begin(), reader.Args.end());
      const e2e::RunResult read = e2e::RunWithoutTerminal(args, dir.Path());
      EXPECT_EQ(read.status, 0) << reader.Name << ": " << read.err;
      std::istringstream lines(read.out);
      std::string line;
      if (reader.Args.back() != "--json") std::getline(lines, line);  // the column names
      long records = 0;
      while (std::getline(lines, line)) {
        ++records;
        if (torn::Mixes(line)) {
          ++tally.Torn;
          if (!unlockedWriter) ADD_FAILURE() << reader.Name << " put out a torn record: " << line.substr(0, 120);
        }
      }
      EXPECT_EQ(records, kRecords) << reader.Name;
      tally.Records += records;
    }
  }
  const long rewrites = writer.Stop();
  EXPECT_GT(rewrites, 0) << "the writer rewrote nothing";
  std::printf("records read %ld, torn %ld, rewrites %ld\n", tally.Records, tally.Torn, rewrites);
  return tally;
}

TEST(TornRecords, NoReaderPutsOutARecordHalfOldAndHalfNew) {
  const Tally tally = ReadBesideWriter(false);
  EXPECT_EQ(tally.Torn, 0);
}

// What the locks prevent. Each rewrite leaves its record half old and half
// new for the length of the pause, so the readers' many thousands of
// copies meet some of them whatever the machine and its load.
TEST(TornRecords, WithoutTheWritersLocksReadersPutOutTornRecords) {
  const Tally tally = ReadBesideWriter(true);
  EXPECT_GT(tally.Torn, 0);
}

}  // namespace
