// A pipe in place of a file of a data set or of QEL.CFG: every qel subcommand
// that reads it ends at once with a message naming it and a non-zero exit
// code, never waiting for a writer that will not come nor taking the pipe for
// a missing database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qel/Backup.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A data set with both databases and a QEL.CFG.
std::string MakeDataSet() {
  const std::string dir = entry_test::MakeDataSetDirectory("BRACKEN FIELDS", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 20, 3));
    safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), 10));
  });
  return dir;
}

struct Case {
  std::vector<std::string> command;
  std::string message;  // a line of its standard error (or output, for check)
  int status;
};

// Runs each case in a fresh data set with a pipe under `name`.
void RunCases(const std::string& name, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line = name + " as a pipe: qel";
    for (const std::string& word : c.command) line += " " + word;
    SCOPED_TRACE(line);
    const std::string dir = MakeDataSet();
    fs::remove(dir + "/" + name);
    ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0644), 0);
    std::vector<std::string> argv = {"timeout", "10", QEL_PATH};
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    const e2e::RunResult run = e2e::RunWithoutTerminal(argv, dir);
    EXPECT_NE(run.status, 124) << "waited on the pipe";
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE((run.err + run.out).find(c.message + "\n"), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(fs::is_fifo(dir + "/" + name));
    fs::remove_all(dir);
  }
}

class QelNonFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A backup to restore from and records to import, from a sound set.
    const std::string source = MakeDataSet();
    ASSERT_EQ(qeltest::Qel(source, {"backup", "-o", Archive()}).status, 0);
    ASSERT_EQ(qeltest::Qel(source, {"export", "--db", "software", "-o", Csv()}).status, 0);
    fs::create_directory(store_ + "/out");
    fs::remove_all(source);
  }
  void TearDown() override { fs::remove_all(store_); }
  std::string Archive() const { return store_ + "/set.tar.gz"; }
  std::string Csv() const { return store_ + "/records.csv"; }

  std::string store_ = test_support::MakeTempDirectory("e2e");
};

TEST_F(QelNonFile, PipeInPlaceOfADatabaseFileIsRefusedByEverySubcommand) {
  for (const std::string name : {"qelS.DAT", "qelS.IXN"}) {
    const std::string pipe = name + " is a pipe, not a file";
    RunCases(name, {
        {{"export", "--db", "software", "-o", "-"}, "qel export: refused: " + pipe, 2},
        {{"export", "-o", store_ + "/out"}, "qel export: refused: " + pipe, 2},
        {{"import", "--update", Csv()}, "qel import: refused: " + pipe, 2},
        {{"search", "A"}, "qel search: refused: " + pipe, 2},
        {{"deleted"}, "qel deleted: refused: " + pipe, 2},
        {{"undelete", "--db", "software", "--slot", "2"}, "qel undelete: refused: " + pipe, 2},
        {{"check"}, "  problem: " + name + ": is a pipe, not a file of this database", 2},
        {{"backup", "-o", store_ + "/again.tar.gz"}, "qel backup: refused: " + pipe, 2},
        {{"restore", "--force", Archive()}, "qel restore: refused: " + pipe + "; nothing was changed", 2},
        {{"sync", "--dry-run", "--to", "host=/nonexistent dbname=none"}, "qel sync: refused: " + pipe, 2},
        {{"serve", "--listen", "127.0.0.1:0"}, "qel serve: refused: " + pipe, 2},
    });
  }
}

// QEL.CFG that is no file counts as missing, as in the entry programs.
TEST_F(QelNonFile, PipeInPlaceOfTheConfigurationIsNeverWaitedOn) {
  RunCases("QEL.CFG", {
      {{"config"}, "No QEL.CFG here: the programs will not start (qel init writes one)", 1},
      {{"backup", "-o", store_ + "/again.tar.gz"}, "qel backup: QEL.CFG is a pipe, not a file", 2},
      {{"restore", "--force", Archive()},
       "qel restore: refused: the data set here could not be backed up (QEL.CFG is a pipe, not a "
       "file); nothing was changed",
       2},
      {{"sync", "--dry-run", "--to", "host=/nonexistent dbname=none"},
       "qel sync: no site name: QEL.CFG is missing or names no site; give --site NAME", 2},
  });
}

// The copy that import and restore stage files with reads through the file
// service too: a pipe under the name is refused, not waited on.
TEST_F(QelNonFile, CopyOfAPipeIsRefused) {
  const std::string pipe = store_ + "/qelS.DAT";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::string error;
  EXPECT_FALSE(qel::CopyFileCommitted(pipe, store_ + "/copy", error));
  EXPECT_EQ(error, pipe + " is a pipe, not a file");
  EXPECT_FALSE(fs::exists(store_ + "/copy"));
}

}  // namespace
