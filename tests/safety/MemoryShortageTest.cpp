// Memory running out in the real programs, in a terminal (tmux), at a
// moment the test chooses (the test library MemoryCap makes memory full on
// SIGUSR1): each program ends through the keyed-file fatal error report
// with code 8, KEYFILE.ERR written, the terminal given back, exit status 0;
// the next start of an entry program recovers and every record is there.
// Built in the plain build only (the library replaces the allocator, as
// AddressSanitizer does).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
namespace keys = e2e::keys;
using Lines = std::vector<std::string>;

constexpr int kRecords = 500;

struct ShortageCase {
  const char* name;
  const char* program;
  const records::DatabaseLayout* layout;  // the one it changes; null for printout
  std::string ready;                      // on screen when memory becomes full
  std::string keys;                       // typed then
  Lines report;                           // KEYFILE.ERR after its time stamp line
};

// KEYFILE.ERR's lines, CR LF ended.
Lines ErrorFileLines(const std::string& path) {
  const std::string text = test_support::ReadFileIfAny(path);
  Lines lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Starts the entry program and brings it to its main menu, dismissing the
// start-up check's notices; then Quit. True when it ended with 0.
// True while `pid` sleeps in a call that waits for input (read, poll,
// select and their kin, by their numbers on this machine): it has drawn
// its screen and reads the next key. Memory made full before that could
// run short in the drawing, and the report would then take the test's
// keys as the one it waits for.
bool WaitingForInput(int pid) {
  const std::string stat = test_support::ReadFileIfAny("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(") ");
  if (state == std::string::npos || state + 2 >= stat.size() || stat[state + 2] != 'S') return false;
  const std::string call = test_support::ReadFileIfAny("/proc/" + std::to_string(pid) + "/syscall");
  const long number = std::strtol(call.c_str(), nullptr, 10);
  for (const long waiting : {SYS_read, SYS_poll, SYS_select, SYS_pselect6, SYS_ppoll, SYS_epoll_wait}) {
    if (number == waiting && !call.empty() && call[0] != 'r') return true;  // "running" has no number
  }
  return false;
}

bool StartAndQuit(const ShortageCase& c, const std::string& dir) {
  e2e::Session session(e2e::ShellQuote(c.program), {.directory = dir});
  for (int notices = 0; notices < 5; ++notices) {
    if (session.WaitForText("Add a new record to the database", 2000)) {
      session.Type("Q");
      return session.WaitForExit() == 0;
    }
    if (!session.WaitForText(" Error: ", 0)) continue;
    session.Type(keys::kEnter);
  }
  ADD_FAILURE() << "never at the main menu\n" << session.Screen();
  return false;
}

TEST(MemoryShortage, EndsThroughTheFatalErrorReport) {
  const records::DatabaseLayout& software = records::SoftwareLayout();
  const records::DatabaseLayout& hardware = records::HardwareLayout();
  const std::string failing = "Error occured in procedure/function ";
  const ShortageCase cases[] = {
      {"software_db, a listing started", SOFTWARE_DB_PATH, &software, "Add a new record to the database",
       "LSD", {"", "Error 8: Not enough memory", "", "", failing + "NextKey"}},
      {"software_db, a record saved", SOFTWARE_DB_PATH, &software, "-Add Record",
       "ZZ1" + std::string(keys::kF2), {"", "Error 8: Not enough memory", "", "", failing}},
      {"hardware_db, a listing started", HARDWARE_DB_PATH, &hardware, "Add a new record to the database",
       "LSD", {"", "Error 8: Not enough memory", "", "", failing + "NextKey"}},
      {"printout, a report", PRINTOUT_PATH, nullptr, "Enter Choice:", "5",
       {"", "Error 8: Rebuild with error texts enabled for debugging info.", ""}},
  };
  for (const ShortageCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir("shortage");
    test_support::WriteSiteConfig(dir.Path(), "SHORTAGE TEST", 1);
    {
      const fs::path previous = fs::current_path();
      fs::current_path(dir.Path());
      safety::WriteDatabase(software, safety::SampleSlots(software, kRecords));
      safety::WriteDatabase(hardware, safety::SampleSlots(hardware, kRecords));
      fs::current_path(previous);
    }
    const auto softwareBefore = safety::RecordsInUse(software, dir.Path());
    const auto hardwareBefore = safety::RecordsInUse(hardware, dir.Path());
    {
      const std::string command = "LD_PRELOAD=" + e2e::ShellQuote(MEMORY_CAP_LIBRARY) + " " +
                                  e2e::ShellQuote(c.program);
      e2e::Session session(safety::ThenStatusAndModes(command), {.directory = dir.Path()});
      if (c.ready == "-Add Record") {
        ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();
        session.Type("A");
      }
      ASSERT_TRUE(session.WaitForText(c.ready)) << session.Screen();
      const int program = safety::ChildOf(session.ProgramPid());
      ASSERT_NE(program, 0);
      ASSERT_TRUE(test_support::WaitUntil([&] { return WaitingForInput(program); })) << "never waited for a key";
      ASSERT_EQ(kill(program, SIGUSR1), 0);
      session.Type(c.keys);
      ASSERT_TRUE(session.WaitForText("Keyed File Error", 10000)) << session.Screen();
      EXPECT_TRUE(session.WaitForText("║  8" + c.report[1].substr(7))) << session.Screen();
      EXPECT_TRUE(session.WaitForText("See KEYFILE.ERR for more information")) << session.Screen();
      Lines lines = ErrorFileLines(dir.Path("KEYFILE.ERR"));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind("Keyed File Fatal Error generated at  ", 0), 0u) << lines[0];
      lines.erase(lines.begin());
      // The kit operation the program was in; saving ran short before it
      // reached the kit.
      EXPECT_EQ(lines, c.report);
      session.Type(" ");
      EXPECT_TRUE(session.WaitForText("STATUS 0")) << session.Screen();
      EXPECT_TRUE(session.WaitForText(safety::kRestoredModes)) << session.Screen();
      EXPECT_EQ(session.Query("#{alternate_on}"), "0");
    }
    if (c.layout != nullptr) {
      EXPECT_TRUE(fs::exists(dir.Path(c.layout->MarkerFileName))) << "the next start must check";
      EXPECT_TRUE(StartAndQuit(c, dir.Path()));
    }
    const e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, dir.Path()}, dir.Path());
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(safety::RecordsInUse(software, dir.Path()), softwareBefore);
    EXPECT_EQ(safety::RecordsInUse(hardware, dir.Path()), hardwareBefore);
  }
}

}  // namespace
