// No reader ever puts out a record half old and half new, fails, or puts
// out a record twice or not at all: while a writer in its own process
// rewrites every record in turn, alternating two versions whose every field
// differs (their codes too, so that the indexes are re-keyed), the real qel
// binary exports (in file order and in each index's order) and searches
// the data set, the real printout prints every record on a page of its
// own, and the real qel serve shows every record's page, its search pages,
// its lists and the report CSV (ServeReaders.cpp), again and again; every
// record each of them puts out is one of the two versions, and each record
// is put out exactly once.
//
// The writer stores each record in two halves with a pause between, as a
// writer preempted in the middle of its store would; the second case does
// the same with a writer whose stores take no lock, and requires the
// readers then to put out torn records, qel serve's among them: what shows
// that the first case could fail, and that the locks are what keeps it
// passing. (The halves meet at PRIMARY USER: the fields a list groups by
// and a report page's summary lie in the first half, so a list cannot
// show a torn record, and a report page's rows could not either; the
// report's CSV shows every field.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"
#include "tests/serve/ServeProcess.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tests/torn/Readers.h"
#include "tests/torn/TwoVersions.h"

extern char** environ;

namespace {

using torn::Covers;
using torn::ReadOut;
using torn::Reader;
using torn::Site;

constexpr int kRecords = 3000;
constexpr int kRunsPerReader = 6;

// qel with `args`: its lines, one per record, after the column names when
// it writes CSV.
Reader Qel(const char* name, std::vector<std::string> args) {
  return {name, Covers::kEveryRecordOnce, [args](const Site& site) {
            std::vector<std::string> argv = {QEL_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            const e2e::RunResult run = e2e::RunWithoutTerminal(argv, site.Directory);
            ReadOut out{run.status == 0, run.err, {}};
            std::istringstream lines(run.out);
            std::string line;
            if (args.back() != "--json") std::getline(lines, line);  // the column names
            while (std::getline(lines, line)) out.Records.push_back(line);
            return out;
          }};
}

// printout's complete hardware record printout into the file LPT1: its
// pages, one per record, each ended by a form feed.
Reader Printout() {
  return {"printout's report of every hardware record", Covers::kEveryRecordOnce, [](const Site& site) {
            const std::string printed = site.Directory + "/LPT1";
            std::remove(printed.c_str());
            e2e::Session session("exec " + e2e::ShellQuote(PRINTOUT_PATH), {.directory = site.Directory});
            ReadOut out;
            if (!session.WaitForText("RECORDS IN USE:")) {
              out.Failure = session.Screen();
              return out;
            }
            session.Type("1");  // the report; 9 then ends the program once it is printed
            session.Type("9");
            out.Done = session.WaitForExit() == 0;
            if (!out.Done) out.Failure = session.Screen();
            std::istringstream pages(test_support::ReadFileIfAny(printed));
            std::string page;
            while (std::getline(pages, page, '\x0C')) out.Records.push_back(page);
            return out;
          }};
}

// The readers of the qel binary and printout.
std::vector<Reader> ProgramReaders() {
  return {
      Qel("export in file order", {"export", "--db", "hardware", "--order", "file"}),
      Qel("export as JSON", {"export", "--db", "hardware", "--order", "file", "--json"}),
      Qel("export in code order", {"export", "--db", "hardware", "--order", "code"}),
      Qel("export in department order", {"export", "--db", "hardware", "--order", "department"}),
      Qel("export in ASDP order", {"export", "--db", "hardware", "--order", "asdp"}),
      Qel("search", {"search", "--csv", "-"}),
      Printout(),
  };
}

// The slot whose record `text` is: the number in its code, "q-<slot>" or
// "z-<slot>" (0 when there is none).
int SlotIn(const std::string& text) {
  for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
    if (at > 0 && (text[at - 1] == 'q' || text[at - 1] == 'z') && at + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      return std::stoi(text.substr(at + 1));
    }
  }
  return 0;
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
  long TornByServe = 0;
};

// Holds `read` to what `reader` must put out: every record once, or some of
// them and none twice, or a text for every record.
void CheckCoverage(const Reader& reader, const ReadOut& read) {
  if (reader.What == Covers::kEveryRecordCounted) {
    EXPECT_EQ(read.Records.size(), std::size_t(kRecords)) << reader.Name;
    return;
  }
  std::map<int, int> timesPutOut;
  for (const std::string& record : read.Records) ++timesPutOut[SlotIn(record)];
  if (reader.What == Covers::kEveryRecordOnce) {
    EXPECT_EQ(read.Records.size(), std::size_t(kRecords)) << reader.Name;
    EXPECT_EQ(timesPutOut.size(), std::size_t(kRecords)) << reader.Name << ": records missing";
  }
  for (const auto& [slot, times] : timesPutOut) {
    if (slot < 1 || slot > kRecords || times != 1) {
      ADD_FAILURE() << reader.Name << " put out record " << slot << " " << times << " times";
      break;
    }
  }
}

// Every reader run kRunsPerReader times beside a writer: the records they
// put out, and how many of them mix the two versions. Each run must end
// well and put out what its reader covers.
Tally ReadBesideWriter(bool unlockedWriter) {
  test_support::TempDir dir("torn");
  // printout's site: printer type 0, so that LPT1 holds the pages' text alone.
  test_support::WriteSiteConfig(dir.Path(), "BRAMBLEWICK DEPOT", 0);
  const e2e::RunResult made = e2e::RunWithoutTerminal({TORN_WRITER_PATH, "make", std::to_string(kRecords)},
                                                      dir.Path());
  EXPECT_EQ(made.status, 0) << made.err;
  servetest::ServeProcess server(dir.Path(), "127.0.0.1");
  EXPECT_NE(server.Port(), 0) << server.FirstLine();
  const Site site{dir.Path(), kRecords, server.Port()};
  std::vector<Reader> readers = ProgramReaders();
  const std::size_t firstOfServe = readers.size();
  for (Reader& reader : torn::ServeReaders()) readers.push_back(std::move(reader));
  Tally tally;
  std::map<std::string, long> tornBy, recordsBy;
  RewritingWriter writer(dir.Path(), unlockedWriter);
  for (int run = 0; run < kRunsPerReader; ++run) {
    for (std::size_t r = 0; r < readers.size(); ++r) {
      const Reader& reader = readers[r];
      const ReadOut read = reader.Read(site);
      EXPECT_TRUE(read.Done) << reader.Name << ": " << read.Failure;
      for (const std::string& record : read.Records) {
        if (!torn::Mixes(record)) continue;
        ++tally.Torn;
        ++tornBy[reader.Name];
        if (r >= firstOfServe) ++tally.TornByServe;
        if (!unlockedWriter) ADD_FAILURE() << reader.Name << " put out a torn record: " << record.substr(0, 120);
      }
      CheckCoverage(reader, read);
      tally.Records += static_cast<long>(read.Records.size());
      recordsBy[reader.Name] += static_cast<long>(read.Records.size());
    }
  }
  for (const Reader& reader : readers) EXPECT_GT(recordsBy[reader.Name], 0) << reader.Name << " put out no record";
  const long rewrites = writer.Stop();
  EXPECT_GT(rewrites, 0) << "the writer rewrote nothing";
  EXPECT_EQ(server.Stop(), 0) << server.Rest();
  std::printf("records read %ld, torn %ld, rewrites %ld\n", tally.Records, tally.Torn, rewrites);
  for (const auto& [name, torn] : tornBy) std::printf("  torn by %s: %ld\n", name.c_str(), torn);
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
  EXPECT_GT(tally.TornByServe, 0) << "qel serve's pages met no torn record";
}

}  // namespace
