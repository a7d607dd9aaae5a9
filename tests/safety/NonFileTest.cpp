// A pipe or a directory in place of QEL.CFG or of any file of the data set:
// the real software_db and printout in a terminal (tmux) and qelcheck say
// what they met, or at least end on SIGTERM; none of them waits for the
// pipe's other end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { kPipe, kDirectory };

struct DataSet {
  test_support::TempDir dir{"nonfile"};
};

// A sound software database and QEL.CFG, with `name` replaced by a pipe or
// a directory.
void MakeDataSet(const std::string& dir, const std::string& name, Kind kind) {
  test_support::WriteSiteConfig(dir, "PIPE TEST", 1);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  safety::WriteDatabase(records::SoftwareLayout(),
                        safety::SampleSlots(records::SoftwareLayout(), 8, 3));
  fs::current_path(previous);
  const std::string path = dir + "/" + name;
  fs::remove(path);
  if (kind == Kind::kPipe) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  } else {
    fs::create_directory(path);
  }
}

const char* KindName(Kind kind) { return kind == Kind::kPipe ? "a pipe" : "a directory"; }

const std::vector<std::string> kNames = {"QEL.CFG",  "qelS.DAT", "qelS.IXC",
                                         "qelS.IXN", "qelS.ixA", "qelS.LCK"};

// What software_db says, whole on the screen, before it ends or waits.
std::string EntryMessage(const std::string& name, Kind kind) {
  if (name == "QEL.CFG") return "CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE";
  if (name == "qelS.LCK") {
    return "qelS.LCK is not a regular file (a link, pipe, directory or device)";
  }
  return name + " is " + KindName(kind) + ", not a file";
}

// Ends the session's program with SIGTERM unless it ended by itself; true
// when it is gone after the signal. A program blocked on the pipe would
// never end: the wait is long only so that a loaded machine cannot fail it.
bool EndsOnSigterm(e2e::Session& session) {
  if (session.WaitForExit(200)) return true;
  kill(session.ProgramPid(), SIGTERM);
  return session.WaitForExit().has_value();
}

TEST(NonFile, EntryProgramSaysWhatItMetAndEnds) {
  for (Kind kind : {Kind::kPipe, Kind::kDirectory}) {
    for (const std::string& name : kNames) {
      SCOPED_TRACE(name + " as " + KindName(kind));
      DataSet set;
      MakeDataSet(set.dir.Path(), name, kind);
      e2e::Session session("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = set.dir.Path()});
      EXPECT_TRUE(session.WaitForWords(EntryMessage(name, kind))) << session.Screen();
      EXPECT_TRUE(EndsOnSigterm(session)) << session.Screen();
    }
  }
}

TEST(NonFile, ReportProgramNeverWaitsOnIt) {
  for (Kind kind : {Kind::kPipe, Kind::kDirectory}) {
    for (const std::string& name : kNames) {
      SCOPED_TRACE(name + " as " + KindName(kind));
      DataSet set;
      MakeDataSet(set.dir.Path(), name, kind);
      // printout may show its message and end at once: the pane is kept so
      // that the message stays readable after the end.
      e2e::Session session("exec " + e2e::ShellQuote(PRINTOUT_PATH),
                           {.directory = set.dir.Path(), .keepPane = true});
      // Something is shown: a message, or the menu over what could be read.
      const std::string expected =
          name == "QEL.CFG"    ? "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INST"
          : name == "qelS.DAT" ? "CAN NOT FIND qel.DAT OR qelS.DAT"
                               : "RECORDS IN USE:";
      EXPECT_TRUE(session.WaitForText(expected)) << session.Screen();
      EXPECT_TRUE(EndsOnSigterm(session)) << session.Screen();
    }
  }
}

TEST(NonFile, CheckToolNamesItAndEnds) {
  for (Kind kind : {Kind::kPipe, Kind::kDirectory}) {
    for (const std::string& name : kNames) {
      if (name == "QEL.CFG") continue;  // qelcheck does not read it
      SCOPED_TRACE(name + " as " + KindName(kind));
      DataSet set;
      MakeDataSet(set.dir.Path(), name, kind);
      for (const bool repairing : {false, true}) {
        std::vector<std::string> argv = {"timeout", "10", QELCHECK_PATH};
        if (repairing) argv.push_back("--repair");
        argv.push_back(set.dir.Path());
        const e2e::RunResult run = e2e::RunWithoutTerminal(argv, set.dir.Path());
        EXPECT_NE(run.status, 124) << "qelcheck waited on " << name;
        const std::string expected =
            name == "qelS.LCK"
                ? (repairing ? "qelS.LCK is not a regular file" : "qelS.LCK was present")
                : name + ": is " + KindName(kind) + ", not a file of this database";
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
        if (name != "qelS.LCK") {
          EXPECT_EQ(run.status, 2) << run.out;
        }
        EXPECT_TRUE(kind == Kind::kPipe ? fs::is_fifo(set.dir.Path(name))
                                        : fs::is_directory(set.dir.Path(name)));
      }
    }
  }
}

}  // namespace
