// A journaled writer killed at random moments (recovered by the next
// writer, or by qel check --repair), and its power cut at each sync (with the last write torn or not): after the restart's recovery the
// journal verifies and says exactly what the records are, for every record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "check/QelCheck.h"
#include "journal/Maintenance.h"
#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "repair/DatabaseCheck.h"
#include "tests/journal/JournalAgreement.h"
#include "tests/journal/JournalWorkload.h"
#include "tests/safety/ChildLines.h"
#include "tests/support/PowerLossFiles.h"
#include "tests/support/TempDir.h"

namespace {

// Stops a journaling writer partway and checks that journal and records agree after recovery. The
// writer runs in a child process, ended either by SIGKILL at a random moment or at a chosen sync
// of a simulated file system. The parent then recovers the files, through Restart or the check
// program's repair, and only after that calls ExpectInStep, which compares the two. Both kinds of
// crash are tried on both database layouts.
const records::DatabaseLayout* const kLayouts[] = {&records::SoftwareLayout(), &records::HardwareLayout()};

void Quiet(const std::string&) {}

// Restarts the writer for no change: its recovery, then a clean end.
std::vector<std::string> Restart(const records::DatabaseLayout& layout) {
  std::vector<std::string> lines;
  EXPECT_EQ(journal_test::RunJournalWorkload(layout, 1, 0, "Z", [&](const std::string& l) { lines.push_back(l); }), 0);
  return lines;
}

void ExpectInStep(const records::DatabaseLayout& layout) {
  const repair::DatabaseCheck check = repair::CheckDatabase(layout);
  EXPECT_TRUE(check.Clean()) << (check.Clean() ? "" : check.Problems().front());
  const std::vector<std::string> problems = journal_test::Disagreements(layout);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The writer in a child process, killed once it has reported `changes`
// changes and a further `delay`.
void RunAndKill(const records::DatabaseLayout& layout, unsigned seed, int changes, std::chrono::microseconds delay,
                const std::string& prefix) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // The child must leave through _exit on each path. Returning would carry on with the rest of
    // the tests in a second process.
    journal_test::RunJournalWorkload(layout, seed, 400, prefix, [&](const std::string& line) {
      const std::string text = line + "\n";
      if (write(fds[1], text.data(), text.size()) < 0) _exit(1);
    });
    _exit(0);
  }
  // Without this the parent would itself hold the write end open, and read would never report the
  // end if the child stopped early.
  close(fds[1]);
  int seen = 0;
  std::string buffer;
  char chunk[256];
  while (seen < changes) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    // Counts the letter E instead of whole lines, so a line split over two reads is neither missed
    // nor counted twice. It relies on one E for each reported change.
    for (ssize_t i = 0; i < n; ++i) seen += chunk[i] == 'E';
  }
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  // Closed only after the kill; closed sooner, the child's next write would fail and end it at
  // another moment.
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // False if the child got through all its 400 changes and left by _exit, in which case nothing
  // was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before the kill";
}

TEST(JournalCrash, KillsAtRandomMomentsLeaveTheJournalAndTheRecordsInStep) {
  // The fixed seed repeats the same workloads and delays, though the exact instruction a kill
  // lands on still varies.
  std::mt19937 random(20270102);
  int kills = 0, marked = 0;
  for (const records::DatabaseLayout* layout : kLayouts) {
    for (int lane = 0; lane < 6; ++lane) {
      test_support::CurrentTempDir dir;
      ASSERT_EQ(journal::TurnOn(*layout).Code, 0);
      // All ten kills hit the same directory, so each writer starts from files that were recovered
      // the round before.
      for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(layout->DataFileName + " lane " + std::to_string(lane) + " kill " + std::to_string(k));
        RunAndKill(*layout, random(), static_cast<int>(random() % 60), std::chrono::microseconds(random() % 2000),
                   "L" + std::to_string(k) + "-");
        ++kills;
        if (k % 2 == 0) {
          for (const std::string& line : Restart(*layout)) marked += line.find("not made") != std::string::npos;
        } else {
          // qel check --repair recovers the same way as the next writer.
          std::ostringstream report;
          const int code = check::RunQelCheck({"--repair", dir.Path()}, report);
          EXPECT_NE(code, check::kProblems) << report.str();
          marked += report.str().find("not made") != std::string::npos;
        }
        ExpectInStep(*layout);
        if (HasFailure()) return;
      }
    }
  }
  std::printf("journaled writers killed %d times; restarts that marked entries not made %d\n", kills, marked);
  // 2 layouts, 6 lanes and 10 kills make 120.
  EXPECT_GE(kills, 100);
}

// Syncs is filled in only by a run that reached its end; after a crash it stays 0.
struct PowerRun {
  std::vector<std::string> Lines;
  int Syncs = 0;
  bool Crashed = false;
};

PowerRun RunWithPowerLoss(const records::DatabaseLayout& layout, const std::string& dir, int crashAt, bool tear) {
  PowerRun run;
  run.Lines = safety::RunInChild([&](const safety::LineSender& send) {
    platform::MemoryBackend backend;
    platform::UseBackend(&backend);
    test_support::PowerLossFiles fs(platform::RealFiles(), dir);
    // 0 means no crash, for the run that only counts syncs. The product wraps as unsigned and
    // gives each crash point its own repeatable value.
    if (crashAt > 0) fs.CrashAtSync(crashAt, tear, static_cast<unsigned>(crashAt) * 2654435761u);
    fs.OnCrash([&] {
      send("C");
      // Leaves at once without unwinding, so no destructor can write or close files after the
      // power is gone.
      _exit(0);
    });
    const platform::ScopedFileSystem installed(fs);
    journal_test::RunJournalWorkload(layout, 77, 40, "P", Quiet);
    send("Y " + std::to_string(fs.Syncs()));
  });
  run.Crashed = std::find(run.Lines.begin(), run.Lines.end(), "C") != run.Lines.end();
  // The last line is the count: "Y 37" gives 37.
  if (!run.Crashed && !run.Lines.empty()) run.Syncs = std::stoi(run.Lines.back().substr(2));
  return run;
}

TEST(JournalCrash, APowerLossAtEverySyncLeavesTheJournalAndTheRecordsInStep) {
  int crashPoints = 0;
  for (const records::DatabaseLayout* layout : kLayouts) {
    // A journaled database with history: deleted slots, changed records.
    test_support::CurrentTempDir base;
    ASSERT_EQ(journal::TurnOn(*layout).Code, 0);
    ASSERT_EQ(journal_test::RunJournalWorkload(*layout, 5, 60, "B", Quiet), 0);
    PowerRun dry;
    {
      test_support::CurrentTempDir dir;
      test_support::CopyFiles(base.Path(), dir.Path());
      // Counts the syncs on a copy of the base. Later runs use the same files and the same
      // workload, so sync n falls at the same point and each crash is reached.
      dry = RunWithPowerLoss(*layout, dir.Path(), 0, false);
    }
    ASSERT_GT(dry.Syncs, 10);
    for (int crashAt = 1; crashAt <= dry.Syncs; ++crashAt) {
      for (bool tear : {false, true}) {
        SCOPED_TRACE(layout->DataFileName + " sync " + std::to_string(crashAt) + (tear ? " torn" : ""));
        test_support::CurrentTempDir dir;
        test_support::CopyFiles(base.Path(), dir.Path());
        ASSERT_TRUE(RunWithPowerLoss(*layout, dir.Path(), crashAt, tear).Crashed);
        ++crashPoints;
        Restart(*layout);
        ExpectInStep(*layout);
        if (HasFailure()) return;
      }
    }
  }
  std::printf("journaled power-loss crash points %d\n", crashPoints);
  // More than 10 syncs, torn and not, on 2 layouts give at least 11 x 2 x 2 = 44.
  EXPECT_GE(crashPoints, 40);
}

}  // namespace
