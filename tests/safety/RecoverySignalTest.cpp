// A termination signal while software_db checks and rebuilds a large
// database at start-up (600,000 records, the indexes gone after an unclean
// end: tenths of a second of work with no key read) ends the program at
// once: it is gone after the signal before the rebuild is done, the
// terminal is given back, and the next start recovers every record.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/ShellRun.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 600000;
const records::DatabaseLayout& kLayout = records::SoftwareLayout();

// True while `pid` has `path` open (the check reads the data file). The
// process may end while its descriptors are read: then it has nothing open
// (the iterator's own increment would throw).
bool HasOpen(int pid, const fs::path& path) {
  std::error_code error;
  for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end; !error && fd != end;
       fd.increment(error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd->path(), unreadable) == path) return true;
  }
  return false;
}

// The state letter of `pid` in /proc (R, S, T, Z, ...); '\0' when it is gone.
char ProcessState(int pid) {
  const std::string stat = test_support::ReadFileIfAny("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(") ");
  return state == std::string::npos || state + 2 >= stat.size() ? '\0' : stat[state + 2];
}

bool Gone(int pid) {
  const char state = ProcessState(pid);
  return state == '\0' || state == 'Z';
}

// Stops `pid` and waits until it is stopped (or gone).
bool StopAndWait(int pid) {
  return kill(pid, SIGSTOP) == 0 && test_support::WaitUntil([&] {
           const char state = ProcessState(pid);
           return state == 'T' || state == 't' || Gone(pid);
         });
}

// Lets `pid` run a millisecond at a time, stopped in between, until it has
// `path` open, and leaves it stopped there: however loaded the machine, the
// program cannot get far past the moment its start-up check opens the data
// file, so a signal sent now reaches it inside the check (a rebuild of
// kRecords records takes a few tenths of a second here). False when it never
// opened the file.
bool StopOnceItHasOpen(int pid, const fs::path& path) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  if (!StopAndWait(pid)) return false;
  while (!HasOpen(pid, path)) {
    if (Clock::now() > deadline || kill(pid, SIGCONT) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!StopAndWait(pid)) return false;
  }
  return true;
}

bool AnyIndexMissing(const test_support::TempDir& dir) {
  for (const records::IndexLayout& index : kLayout.Indexes) {
    if (!fs::exists(dir.Path(index.FileName))) return true;
  }
  return false;
}

// The data file of kRecords records, written once; each case gets a copy
// with no indexes and the marker an unclean end leaves.
class RecoverySignal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new test_support::TempDir("recovery-source");
    const fs::path previous = fs::current_path();
    fs::current_path(source_->Path());
    safety::WriteDatabase(kLayout, safety::SampleSlots(kLayout, kRecords));
    fs::current_path(previous);
  }
  static void TearDownTestSuite() {
    delete source_;
    source_ = nullptr;
  }

  static void PrepareUncleanEnd(const test_support::TempDir& dir) {
    test_support::WriteSiteConfig(dir.Path(), "SIGNAL TEST", 1);
    fs::copy_file(source_->Path(kLayout.DataFileName), dir.Path(kLayout.DataFileName));
    test_support::WriteFile(dir.Path(kLayout.MarkerFileName), std::string("killed\n"));
  }

  static test_support::TempDir* source_;
};

test_support::TempDir* RecoverySignal::source_ = nullptr;

struct SignalCase {
  const char* name;
  int signal;  // 0: the terminal is closed
};

TEST_F(RecoverySignal, EndsTheProgramAtOnceAndTheNextStartRecovers) {
  const SignalCase cases[] = {
      {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},
      {"terminal closed", 0},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir("recovery-signal");
    PrepareUncleanEnd(dir);
    {
      e2e::Session session(safety::ThenStatusAndModes(e2e::ShellQuote(SOFTWARE_DB_PATH)),
                           {.directory = dir.Path()});
      const int shell = session.ProgramPid();
      int program = 0;
      ASSERT_TRUE(test_support::WaitUntil([&] {
        program = safety::ChildOf(shell);
        return program != 0;
      }));
      ASSERT_TRUE(StopOnceItHasOpen(program, dir.Path(kLayout.DataFileName))) << "the start-up check never began";
      // The signal waits while the program is stopped; it is taken the
      // moment the program goes on.
      const Clock::time_point sent = Clock::now();
      if (c.signal != 0) {
        ASSERT_EQ(kill(program, c.signal), 0);
      } else {
        session.CloseTerminal();
      }
      ASSERT_EQ(kill(program, SIGCONT), 0);
      ASSERT_TRUE(test_support::WaitUntil([&] { return Gone(program); }));
      const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
      std::cout << "[ figures  ] " << c.name << ": program gone " << seconds << " s after the signal\n";
      // Ended, not merely soon: before the rebuild it was in could finish.
      EXPECT_TRUE(AnyIndexMissing(dir)) << "the rebuild ran to its end before the program did";
      if (c.signal != 0) {
        EXPECT_TRUE(session.WaitForText("STATUS " + std::to_string(128 + c.signal))) << session.Screen();
        EXPECT_TRUE(session.WaitForText(safety::kRestoredModes)) << session.Screen();
        EXPECT_EQ(session.Query("#{alternate_on}"), "0");
      }
    }
    EXPECT_TRUE(fs::exists(dir.Path(kLayout.MarkerFileName))) << "the next start must check again";

    // The next start recovers: one notice, then the main menu; Quit.
    {
      const Clock::time_point started = Clock::now();
      e2e::Session session(e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir.Path()});
      ASSERT_TRUE(session.WaitForText("Error:")) << session.Screen();
      std::cout << "[ figures  ] " << c.name << ": the next start recovered in "
                << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
      session.Type(e2e::keys::kEnter);
      ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();
      session.Type("Q");
      ASSERT_EQ(session.WaitForExit(), 0) << session.Screen();
    }
    const e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, dir.Path()}, dir.Path());
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(safety::RecordsInUse(kLayout, dir.Path()).size(), std::size_t(kRecords));
    EXPECT_EQ(safety::IndexKeyProblems(kLayout, dir.Path()), std::vector<std::string>{});
  }
}

}  // namespace
