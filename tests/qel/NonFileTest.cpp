// A pipe in place of a file of a data set or of QEL.CFG: every qel subcommand
// that reads it ends at once with a message naming it and a non-zero exit
// code, never waiting for a writer that will not come nor taking the pipe for
// a missing database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/Backup.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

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
  EXPECT_FALSE(tools::CopyFileCommitted(pipe, store_ + "/copy", error));
  EXPECT_EQ(error, pipe + " is a pipe, not a file");
  EXPECT_FALSE(fs::exists(store_ + "/copy"));
}

// A pipe or a link left under the name of a file being written beside its
// final name (an export's, the user file's): replaced, never waited on nor
// written through.
TEST_F(QelNonFile, PipeOrLinkUnderAWorkingNameIsReplaced) {
  const std::string victim = store_ + "/victim";
  const std::string csv = store_ + "/out/software.csv";
  const std::string users = store_ + "/users";
  const std::string addUser =
      std::string("printf 'pw\\n' | ") + QEL_PATH + " serve --users " + users + " --add-user ann";
  struct Work {
    const char* name;
    std::string part;
    std::vector<std::string> argv;
    std::string written;
  } works[] = {
      {"export", csv + ".part", {"timeout", "10", QEL_PATH, "export", "--db", "software", "-o", csv}, csv},
      {"add-user", users + ".part", {"timeout", "10", "/bin/sh", "-c", addUser}, users},
  };
  for (const Work& work : works) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(work.name) + (pipe ? ": pipe" : ": link to another file"));
      const std::string dir = MakeDataSet();
      test_support::WriteFile(victim, "kept\n");
      if (pipe) {
        ASSERT_EQ(mkfifo(work.part.c_str(), 0644), 0);
      } else {
        fs::create_symlink(victim, work.part);
      }
      const e2e::RunResult run = e2e::RunWithoutTerminal(work.argv, dir);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(test_support::ReadFileIfAny(victim), "kept\n");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work.written)));
      EXPECT_GT(fs::file_size(work.written), 0u);
      EXPECT_FALSE(fs::exists(fs::symlink_status(work.part)));
      fs::remove(work.written);
      fs::remove_all(dir);
    }
  }
}

// The user file itself as a pipe: refused at once, by the server and by
// --add-user.
TEST_F(QelNonFile, PipeAsTheUserFileIsRefused) {
  const std::string users = store_ + "/users";
  ASSERT_EQ(mkfifo(users.c_str(), 0644), 0);
  const std::string message = "qel serve: the user file " + users + " is a pipe, not a file\n";
  const std::vector<std::vector<std::string>> commands = {
      {"timeout", "10", QEL_PATH, "serve", "--listen", "127.0.0.1:0", "--users", users},
      {"timeout", "10", "/bin/sh", "-c",
       std::string("printf 'pw\\n' | ") + QEL_PATH + " serve --users " + users + " --add-user ann"},
  };
  for (const auto& argv : commands) {
    SCOPED_TRACE(argv[3]);
    const std::string dir = MakeDataSet();
    const e2e::RunResult run = e2e::RunWithoutTerminal(argv, dir);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.err, message);
    EXPECT_TRUE(fs::is_fifo(users));
    fs::remove_all(dir);
  }
}

}  // namespace
