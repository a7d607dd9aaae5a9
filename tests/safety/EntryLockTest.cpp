// Two entry programs on one database: the second is refused at once with a
// message naming the database, and the first goes on undisturbed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tests/support/SiteConfig.h"

namespace {

void WriteConfig(const std::string& dir) { test_support::WriteSiteConfig(dir, "LOCK", 0); }

TEST(EntryLock, SecondWriterOnOneDatabaseIsRefused) {
  const struct {
    const char* path;
    const char* message;
    const char* marker;
  } programs[] = {
      {SOFTWARE_DB_PATH, "The software database (qelS.DAT) is in use by another program",
       "qelS.LCK"},
      {HARDWARE_DB_PATH, "The hardware database (qel.DAT) is in use by another program", "qel.LCK"},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.path);
    const std::string dir = test_support::MakeTempDirectory("e2e");
    WriteConfig(dir);
    const std::string command = "exec " + e2e::ShellQuote(program.path);
    e2e::Session first(command, {.directory = dir});
    ASSERT_TRUE(first.WaitForText("    0 records")) << first.Screen();
    {
      e2e::Session second(command, {.directory = dir});
      EXPECT_TRUE(second.WaitForText(program.message)) << second.Screen();
      EXPECT_EQ(second.WaitForExit(), 0);
    }
    // The first still works and ends cleanly.
    first.Type("Q");
    EXPECT_EQ(first.WaitForExit(), 0);
    EXPECT_FALSE(test_support::FileExists(dir + "/" + program.marker)) << "a clean end leaves no marker";
    e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, dir}, dir);
    EXPECT_EQ(check.status, 0) << check.out;
    std::system(("rm -rf " + e2e::ShellQuote(dir)).c_str());
  }
}

}  // namespace

namespace {

// A data set the user may read but not write: the entry program says so
// and ends; no file is created or changed.
TEST(EntryLock, ReadOnlyDataSetIsRefusedUntouched) {
  const struct {
    const char* path;
    const records::DatabaseLayout* layout;
    const char* message;
  } programs[] = {
      {SOFTWARE_DB_PATH, &records::SoftwareLayout(),
       "qelS.DAT is read-only: the software database cannot be changed"},
      {HARDWARE_DB_PATH, &records::HardwareLayout(),
       "qel.DAT is read-only: the hardware database cannot be changed"},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.path);
    const std::string dir = test_support::MakeTempDirectory("e2e");
    WriteConfig(dir);
    {
      test_support::CurrentTempDir here;  // WriteDatabase writes the current directory
      safety::WriteDatabase(*program.layout, safety::SampleSlots(*program.layout, 6, 3));
      for (const std::string& name : {program.layout->DataFileName,
                                      program.layout->Indexes[0].FileName,
                                      program.layout->Indexes[1].FileName,
                                      program.layout->Indexes[2].FileName}) {
        test_support::WriteFile(dir + "/" + name, test_support::ReadFileBytes(name));
        chmod((dir + "/" + name).c_str(), 0444);
      }
    }
    chmod(dir.c_str(), 0555);
    // The configuration must open for writing too, or it counts as missing.
    chmod((dir + "/QEL.CFG").c_str(), 0666);
    const std::string data = dir + "/" + program.layout->DataFileName;
    const repair::Bytes before = test_support::ReadFileBytes(data);
    // Root writes anything: run as an ordinary user.
    std::string command = "exec " + e2e::ShellQuote(program.path);
    if (getuid() == 0) {
      command = "exec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                e2e::ShellQuote(program.path);
    }
    e2e::Session session(command, {.directory = dir});
    EXPECT_TRUE(session.WaitForText(program.message)) << session.Screen();
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(test_support::ReadFileBytes(data), before);
    EXPECT_FALSE(test_support::FileExists(dir + "/" + program.layout->MarkerFileName));
    chmod(dir.c_str(), 0755);
    std::system(("chmod -R u+w " + e2e::ShellQuote(dir) + "; rm -rf " + e2e::ShellQuote(dir)).c_str());
  }
}

}  // namespace
