// A refusal for a database in use names what holds its lock, as the lock
// file says: an entry program, a qel command, or a program of a version
// that wrote only the process; never the writer that died before the
// holder took the lock over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

#include "tests/qel/QelRun.h"
#include "tests/qel/SampleSets.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;
using qeltest::Qel;

// A data set of 4 software and 3 hardware records, and rows to import.
std::string MakeDataSet() {
  const std::string dir = qeltest::MakeSampleSet("FERNGROVE DEPOT", 6, 4);
  test_support::WriteFile(dir + "/in.csv", std::string("DEPT SER NUM,DEPT,ASDP NUMBER\nS-1,acct,a-1\n"));
  return dir;
}

std::string ImportRefusal(const std::string& holder) {
  return "qel import: refused: The software database (qelS.DAT) is in use by " + holder +
         "\nqel import: nothing was imported\n";
}

// qel backup --wait holds the software lock while it waits for the
// hardware one, which hardware_db holds.
TEST(LockHolder, AQelCommandIsNamedWithItsProcess) {
  const std::string dir = MakeDataSet();
  e2e::Session hardware("exec " + e2e::ShellQuote(HARDWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(hardware.WaitForText("    3 records")) << hardware.Screen();
  const std::string pidFile = dir + "/backup.pid", errors = dir + "/backup.err";
  auto backup = std::async(std::launch::async, [&] {
    return e2e::RunWithoutTerminal(
        {"sh", "-c", "echo $$ >\"$1\"; exec \"$0\" backup --wait 2>\"$2\"", QEL_PATH, pidFile, errors}, dir);
  });
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return test_support::ReadFileIfAny(errors) == "Waiting: the hardware database (qel.DAT) is in use by another program\n";
  })) << test_support::ReadFileIfAny(errors);
  std::string pid = test_support::ReadFileIfAny(pidFile);
  pid.pop_back();
  const std::string holder = "qel backup (process " + pid + ")";

  EXPECT_EQ(Qel(dir, {"import", "in.csv"}).err, ImportRefusal(holder));
  const e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, "--repair"}, dir);
  EXPECT_NE(check.out.find("  problem: cannot repair: " + holder + " has the database open for writing\n"),
            std::string::npos)
      << check.out;
  hardware.Type("Q");
  EXPECT_EQ(hardware.WaitForExit(), 0);
  EXPECT_EQ(backup.get().status, 0);
  fs::remove_all(dir);
}

// A marker a killed writer left names it; the next writer's start takes
// the marker over and names itself.
TEST(LockHolder, AMarkerLeftBehindNamesItsNewHolder) {
  const std::string dir = MakeDataSet();
  const e2e::RunResult ended = e2e::RunWithoutTerminal({"sh", "-c", "echo $$"}, dir);
  test_support::WriteFile(dir + "/qelS.LCK", "open for writing by process " + ended.out + "program hardware_db\n");
  e2e::Session software("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(software.WaitForText("    4 records")) << software.Screen();
  EXPECT_EQ(Qel(dir, {"import", "in.csv"}).err,
            ImportRefusal("software_db (process " + std::to_string(software.ProgramPid()) + ")"));
  software.Type("Q");
  EXPECT_EQ(software.WaitForExit(), 0);
  fs::remove_all(dir);
}

// An earlier version's marker holds only the first line.
TEST(LockHolder, AMarkerOfOneLineNamesTheProcess) {
  const std::string dir = MakeDataSet();
  test_support::WriteFile(dir + "/hold", std::string());
  auto holder = std::async(std::launch::async, [&] {
    return e2e::RunWithoutTerminal(
        {"flock", "qelS.LCK", "sh", "-c",
         "echo \"open for writing by process $$\" >qelS.LCK; echo $$ >held; while [ -e hold ]; do sleep 0.05; done"},
        dir);
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return test_support::ReadFileIfAny(dir + "/held").ends_with("\n"); }));
  std::string pid = test_support::ReadFileIfAny(dir + "/held");
  pid.pop_back();
  EXPECT_EQ(Qel(dir, {"import", "in.csv"}).err, ImportRefusal("a program (process " + pid + ")"));
  fs::remove(dir + "/hold");
  EXPECT_EQ(holder.get().status, 0);
  fs::remove_all(dir);
}

}  // namespace
