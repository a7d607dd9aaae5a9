// A printer pipe whose reader takes nothing keeps a program waiting for up to
// the printer timeout (30 s). SIGTERM or SIGHUP during that wait ends the
// program at once, through its normal end (the halt hooks write the data files
// back), with the files in step.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "software_db/SoftwareConfig.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/software_db/SoftwareFixture.h"

namespace printing_test {
namespace {

// Enough records that a listing fills a pipe's buffer many times over.
constexpr int kRecords = 1500;

class PrinterWaitEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = entry_test::MakeDataSetDirectory("WAIT", 1);
    const auto& config = software_db::SoftwareConfig();
    using namespace software_test;
    std::vector<entry::RecordBuffer> records;
    for (int i = 0; i < kRecords; ++i) {
      const std::string n = std::to_string(i);
      records.push_back(entry_test::MakeRecord(
          config, {{kDeptSerNum, "SN" + n}, {kAsdpNumber, "A" + n}, {kDept, "ACCT"}}));
    }
    entry_test::SeedDatabaseIn(dir_, config, records);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

// True once the pipe read through `reader` is as full as a writer that is not
// allowed to block can make it.
bool WaitUntilFull(int reader) {
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  for (int i = 0; i < 2000; ++i) {
    int queued = 0;
    if (ioctl(reader, FIONREAD, &queued) == 0 && queued > capacity - PIPE_BUF) return true;
    usleep(10000);
  }
  return false;
}

TEST_F(PrinterWaitEnd, TerminationSignalEndsTheWaitForAPipeThatTakesNothing) {
  struct Case {
    const char* name;
    std::string command;
    std::string keys;
    const char* ready;
    int signo;
  } cases[] = {
      {"software_db listing, SIGTERM", SOFTWARE_DB_PATH, "LPD", "records", SIGTERM},
      {"software_db listing, SIGHUP", SOFTWARE_DB_PATH, "LPD", "records", SIGHUP},
      {"software_db listing through a print command, SIGTERM",
       "QEL_PRINTER='exec cat > LPT1' exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), "LPD",
       "records", SIGTERM},
      {"printout report, SIGTERM", QEL_PRINTOUT_BINARY, "5", "Enter Choice:", SIGTERM},
  };
  const std::string lpt1 = dir_ + "/LPT1";
  ASSERT_EQ(mkfifo(lpt1.c_str(), 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reader that opens the pipe and never reads.
    const int reader = open(lpt1.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
      e2e::Session session(c.command, {.directory = dir_});
      ASSERT_TRUE(session.WaitForText(c.ready)) << session.Screen();
      session.Type(c.keys);
      ASSERT_TRUE(WaitUntilFull(reader)) << session.Screen();
      usleep(100000);  // well inside the wait
      ASSERT_EQ(kill(session.ProgramPid(), c.signo), 0);
      EXPECT_EQ(session.WaitForExit(3000), 128 + c.signo) << session.Screen();
    }
    close(reader);
    const auto& config = software_db::SoftwareConfig();
    EXPECT_EQ(entry_test::CheckDatabaseIn(dir_, config), std::vector<std::string>{});
    EXPECT_EQ(entry_test::RecordsInUseIn(dir_, config).size(), static_cast<std::size_t>(kRecords));
  }
}

}  // namespace
}  // namespace printing_test
