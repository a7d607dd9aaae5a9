// Printing end to end with the real programs in a terminal: one job per
// printed listing or report through a print command (QEL_PRINTER), a command
// that fails, and a named pipe LPT1 that nobody reads or that stops reading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "software_db/SoftwareConfig.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/printout/PrintoutFixture.h"
#include "tests/printing/Spooler.h"
#include "tests/printout/SampleData.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"
#include "tests/software_db/SoftwareFixture.h"

namespace printout_test {
namespace {

constexpr const char* kStart = "\x1b\x0f";  // printer type 1
constexpr const char* kReset = "\x1b@";

// Stores each job it is started for in jobs/1, jobs/2, ... (in order).
constexpr const char* kStoreJob =
    "n=$(ls jobs | wc -l); cat > jobs/.job && mv jobs/.job jobs/$((n + 1))";

// Three reports: a listing, a listing by department, the software pages.
const std::vector<std::string> kReports = {"4", "6FINANCE\rquit\r", "5"};

std::string InEnvironment(const std::string& variables, const std::string& binary) {
  return variables + " exec " + e2e::ShellQuote(binary);
}

class PrintJobs : public PrintoutTest {
 protected:
  e2e::Options Here() const { return {.directory = dir_}; }
  std::string StoringJobs() const {
    std::filesystem::create_directory(dir_ + "/jobs");
    return "QEL_PRINTER=" + e2e::ShellQuote(kStoreJob);
  }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (int i = 1; std::filesystem::exists(dir_ + "/jobs/" + std::to_string(i)); ++i) {
      jobs.push_back(test_support::ReadFileIfAny(dir_ + "/jobs/" + std::to_string(i)));
    }
    return jobs;
  }
  // Runs printout with the keys typed after the menu shows, each group once
  // the menu is back; returns its exit status.
  int RunPrintout(const std::string& environment, const std::vector<std::string>& keys) {
    e2e::Session session(InEnvironment(environment, QEL_PRINTOUT_BINARY), Here());
    for (const std::string& typed : keys) {
      if (!session.WaitForText("Enter Choice:")) return -1;
      session.Type(typed);
    }
    auto status = session.WaitForExit(20000);
    return status ? *status : -1;
  }
  // What LPT1 receives for each of kReports printed alone: the start
  // sequence and the report, without the start sequence of the menu after it
  // and the reset at the end.
  std::vector<std::string> PrintedAlone() {
    std::vector<std::string> alone;
    for (const std::string& keys : kReports) {
      std::filesystem::remove(dir_ + "/LPT1");
      EXPECT_EQ(RunPrintout("", {keys, "9"}), 0);
      const std::string printed = test_support::ReadFileIfAny(dir_ + "/LPT1");
      const std::string tail = std::string(kStart) + kReset;
      EXPECT_GT(printed.size(), tail.size());
      EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
      alone.push_back(printed.substr(0, printed.size() - tail.size()));
    }
    std::filesystem::remove(dir_ + "/LPT1");
    return alone;
  }
  void WriteSampleData() {
    WriteConfig(1);
    WriteHardware(SampleHardware());
    WriteSoftware(SampleSoftware());
  }
};

TEST_F(PrintJobs, EachReportIsOneJobOfThePrintCommand) {
  WriteSampleData();
  const std::vector<std::string> alone = PrintedAlone();
  ASSERT_EQ(RunPrintout(StoringJobs(), {kReports[0], kReports[1], kReports[2], "9"}), 0);
  // Each job starts with the start sequence sent before its menu; the last
  // menu's start sequence and the reset, with no report after them, are no job.
  EXPECT_EQ(Jobs(), alone);
  EXPECT_FALSE(test_support::FileExists(dir_ + "/LPT1"));
}

// The same through a real print spooler: each report a job of its own on a
// raw queue, with exactly its bytes.
TEST_F(PrintJobs, EachReportIsOneJobOfTheSpooler) {
  printing_test::Spooler spooler;
  ASSERT_EQ(spooler.Problem(), "");
  WriteSampleData();
  const std::vector<std::string> alone = PrintedAlone();
  ASSERT_EQ(RunPrintout("CUPS_SERVER=" + e2e::ShellQuote(spooler.Socket()) +
                            " QEL_PRINTER='lp -d QUEUE -o raw'",
                        {kReports[0], kReports[1], kReports[2], "9"}),
            0);
  for (int job = 1; job <= 3; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(spooler.Job(job), alone[job - 1]);
  }
  EXPECT_FALSE(test_support::FileExists(spooler.JobsDirectory() + "/job-4"));
  EXPECT_FALSE(test_support::FileExists(dir_ + "/LPT1"));
}

TEST_F(PrintJobs, FailingPrintCommandEndsPrintoutWithItsMessage) {
  WriteSampleData();
  e2e::Session session(
      InEnvironment("QEL_PRINTER='echo \"lp: No default destination\" >&2; exit 1'",
                    QEL_PRINTOUT_BINARY),
      Here());
  ASSERT_TRUE(session.WaitForText("Enter Choice:"));
  session.Type("4");
  EXPECT_TRUE(session.WaitForText(
      "Input/output error 162: the print command failed: lp: No default destination"))
      << session.Screen();
  EXPECT_EQ(session.WaitForExit(), 162);
}

TEST_F(PrintJobs, PipeWithoutReaderOrWhoseReaderStopsFailsTheReport) {
  WriteConfig(1);
  // Enough pages to fill the pipe's buffer many times over.
  WriteHardware(std::vector<Slot<records::HardwareRecord>>(60, SampleHardware()[0]));
  ASSERT_EQ(mkfifo((dir_ + "/LPT1").c_str(), 0644), 0);
  struct Case {
    const char* name;
    bool reader;
    const char* message;
    int status;
  } cases[] = {
      {"no reader", false, "Input/output error 152: no program reads the printer pipe", 152},
      {"reader that stops", true, "Input/output error 160: the printer took nothing for 1 s",
       160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reader that opens the pipe and never reads.
    const int reader = c.reader ? open((dir_ + "/LPT1").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    e2e::Session session(InEnvironment("QEL_PRINTER_TIMEOUT=1", QEL_PRINTOUT_BINARY), Here());
    ASSERT_TRUE(session.WaitForText("Enter Choice:"));
    session.Type("1");
    EXPECT_TRUE(session.WaitForText(c.message)) << session.Screen();
    EXPECT_EQ(session.WaitForExit(), c.status);
    if (reader >= 0) close(reader);
  }
}

// --- The entry programs' printed listing --------------------------------------

class ListingJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = entry_test::MakeDataSetDirectory("JOBS", 1);
    const auto& config = software_db::SoftwareConfig();
    using namespace software_test;
    entry_test::SeedDatabaseIn(
        dir_, config,
        {entry_test::MakeRecord(config, {{kDeptSerNum, "SN1"}, {kAsdpNumber, "A1"}, {kDept, "ACCT"}}),
         entry_test::MakeRecord(config, {{kDeptSerNum, "SN2"}, {kAsdpNumber, "A2"}, {kDept, "OPS"}})});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Prints the listing by serial number `count` times in one run, then
  // quits; before each next key it waits until `printed(n)` says that n
  // listings have reached the printer and the menu is back (a key typed
  // during a listing is the listing's own).
  void PrintListings(const std::string& environment, int count,
                     const std::function<bool(int)>& printed) {
    e2e::Session session(InEnvironment(environment, SOFTWARE_DB_PATH), {.directory = dir_});
    ASSERT_TRUE(session.WaitForText("     2 records"));
    for (int listing = 1; listing <= count; ++listing) {
      session.Type("LPD");
      ASSERT_TRUE(test_support::WaitUntil([&] { return printed(listing); })) << session.Screen();
      // The listing's own line goes with it; then the menu waits for a key.
      ASSERT_TRUE(session.WaitForTextGone("Esc - Exit")) << session.Screen();
      ASSERT_TRUE(session.SettledScreen().has_value()) << session.Screen();
    }
    session.Type("Q");
    ASSERT_EQ(session.WaitForExit(), 0);
  }

  std::string dir_;
};

TEST_F(ListingJobs, EachPrintedListingIsOneJob) {
  // Two listings in one run through the print command: two jobs.
  std::filesystem::create_directory(dir_ + "/jobs");
  ASSERT_NO_FATAL_FAILURE(PrintListings("QEL_PRINTER=" + e2e::ShellQuote(kStoreJob), 2, [&](int n) {
    return std::filesystem::exists(dir_ + "/jobs/" + std::to_string(n));
  }));
  const std::string job = test_support::ReadFileIfAny(dir_ + "/jobs/1");
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(test_support::ReadFileIfAny(dir_ + "/jobs/2"), job);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/jobs/3"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/LPT1"));
  // Each has exactly the bytes LPT1 receives for the listing.
  ASSERT_NO_FATAL_FAILURE(PrintListings("", 1, [&](int) {
    return entry_test::FileSize(dir_ + "/LPT1") >= job.size();
  }));
  EXPECT_EQ(test_support::ReadFileIfAny(dir_ + "/LPT1"), job);
}

// A printer failure abandons the listing with its cause on row 25 (column 80
// untouched); the program carries on, and the next listing tries again.
TEST_F(ListingJobs, PrinterFailureShowsItsCauseAndTheProgramCarriesOn) {
  struct Case {
    const char* name;
    std::string environment;
    const char* message;
  } cases[] = {
      {"print command exits 1",
       "QEL_PRINTER='echo \"lp: No default destination\" >&2; echo ignored; exit 1'",
       " Error: Printer error 162: the print command failed: lp: No default destin"},
      {"print command that is not there", "QEL_PRINTER='no-such-spooler -o raw'",
       " Error: Printer error 162: the print command failed: sh: 1: no-such-spoole"},
      {"pipe without reader", "", " Error: Printer error 152: no program reads the printer pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ + "/LPT1");
    if (c.environment.empty()) {
      ASSERT_EQ(mkfifo((dir_ + "/LPT1").c_str(), 0644), 0);
    }
    e2e::Session session(InEnvironment(c.environment, SOFTWARE_DB_PATH), {.directory = dir_});
    ASSERT_TRUE(session.WaitForText("     2 records"));
    for (int listing = 0; listing < 2; ++listing) {
      session.Type("LPD");
      ASSERT_TRUE(session.WaitForText(c.message)) << session.Screen();
      EXPECT_EQ(session.CellAt(80, 25).text, " ");
      session.Type(" ");
      ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
    }
    session.Type("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace printout_test
