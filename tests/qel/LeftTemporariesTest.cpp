// The temporaries a kill leaves in the middle of a whole-file replacement:
// the journal's ("QEL.RPL.rebuild-tmp-XXXXXX", a killed import or
// restore) and a backup's ("NAME.bak-DATE.rebuild-tmp-XXXXXX", a killed
// repair, as large as the file it copies). The next check, repair, qel
// command that writes or entry program start removes them and says so; a
// backup complete keeps its name, and nothing is removed while another
// program holds a lock it could be writing under.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr char kJournalTemporary[] = "QEL.RPL.rebuild-tmp-Ab12Cd";
constexpr char kBackupTemporary[] = "qelS.DAT.bak-20270102-101500.rebuild-tmp-Xy34Ef";
constexpr char kSecondBackupTemporary[] = "qel.IXN.bak-20270102-101500-2.rebuild-tmp-Gh56Ij";
constexpr char kBackupKept[] = "qelS.DAT.bak-20270102-101500";

// A data set with both databases and what a killed repair and a killed
// import left (the repair's markers too).
std::string MakeLeftovers() {
  const std::string dir = entry_test::MakeDataSetDirectory("HOLLIS ANNEX", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 8, 2));
    safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), 5));
  });
  for (const char* name : {kJournalTemporary, kBackupTemporary, kSecondBackupTemporary, kBackupKept}) {
    test_support::WriteFile(dir + "/" + name, std::string("half written"));
  }
  for (const char* marker : {"qelS.LCK", "qel.LCK"}) {
    test_support::WriteFile(dir + "/" + marker, std::string("open for writing by process 1\n"));
  }
  test_support::WriteFile(dir + "/in.csv", std::string("DEPT SER NUM,DEPT,ASDP NUMBER\nS-1,acct,a-1\n"));
  return dir;
}

bool Exists(const std::string& dir, const char* name) { return fs::exists(fs::symlink_status(dir + "/" + name)); }

TEST(LeftTemporaries, TheNextCheckRepairOrWriterRemovesThem) {
  const std::string byRepair = ", a temporary file left by an interrupted repair\n";
  const std::string byImport = std::string("removed: ") + kJournalTemporary +
                               ", a temporary file left by an interrupted import or restore\n";
  struct Case {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> lines;  // each in the output
  };
  const std::vector<std::string> checked = {byImport, std::string("  removed: ") + kBackupTemporary + byRepair,
                                            std::string("  removed: ") + kSecondBackupTemporary + byRepair};
  const std::vector<Case> cases = {
      {"qelcheck", {QELCHECK_PATH}, checked},
      {"qelcheck --repair", {QELCHECK_PATH, "--repair"}, checked},
      {"qel check", {QEL_PATH, "check"}, checked},
      {"qel import",
       {QEL_PATH, "import", "in.csv"},
       {"Repaired first: Removed 1 temporary file left by an interrupted repair\n"
        "Repaired first: Removed 1 temporary file left by an interrupted import or restore\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeLeftovers();
    const e2e::RunResult run = e2e::RunWithoutTerminal(c.argv, dir);
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(Exists(dir, kJournalTemporary));
    EXPECT_FALSE(Exists(dir, kBackupTemporary));
    EXPECT_EQ(Exists(dir, kSecondBackupTemporary), c.name == "qel import") << "the hardware database is not imported";
    EXPECT_TRUE(Exists(dir, kBackupKept)) << "a complete backup";
    fs::remove_all(dir);
  }
}

TEST(LeftTemporaries, AnEntryProgramStartRemovesThem) {
  const std::string dir = MakeLeftovers();
  e2e::Session software("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(software.WaitForText("    4 records")) << software.Screen();
  for (const char* by : {"repair", "import or restore"}) {
    EXPECT_TRUE(software.WaitForText(std::string(" Error: Removed 1 temporary file left by an interrupted ") + by))
        << software.Screen();
    software.Type(" ");
  }
  EXPECT_FALSE(Exists(dir, kJournalTemporary));
  EXPECT_FALSE(Exists(dir, kBackupTemporary));
  EXPECT_TRUE(Exists(dir, kSecondBackupTemporary)) << "of the hardware database, which is not started";
  EXPECT_TRUE(Exists(dir, "qel.LCK")) << "its unclean end stays told";
  software.Type("Q");
  EXPECT_EQ(software.WaitForExit(), 0);
  fs::remove_all(dir);
}

// While hardware_db holds its lock, an import of the hardware database
// could be writing the journal: the check leaves the temporary.
TEST(LeftTemporaries, NotWhileAWriterCouldBeWritingOne) {
  const std::string dir = MakeLeftovers();
  fs::remove(dir + "/qel.LCK");
  fs::remove(dir + "/" + kJournalTemporary);
  e2e::Session hardware("exec " + e2e::ShellQuote(HARDWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(hardware.WaitForText("    5 records")) << hardware.Screen();
  test_support::WriteFile(dir + "/" + kJournalTemporary, std::string("half written"));
  const e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH}, dir);
  EXPECT_EQ(check.out.find(kJournalTemporary), std::string::npos) << check.out;
  EXPECT_TRUE(Exists(dir, kJournalTemporary));
  EXPECT_FALSE(Exists(dir, kBackupTemporary)) << "the software database's: nobody holds its lock";
  hardware.Type("Q");
  EXPECT_EQ(hardware.WaitForExit(), 0);
  const e2e::RunResult again = e2e::RunWithoutTerminal({QELCHECK_PATH}, dir);
  EXPECT_NE(again.out.find(kJournalTemporary), std::string::npos) << again.out;
  EXPECT_FALSE(Exists(dir, kJournalTemporary));
  fs::remove_all(dir);
}

}  // namespace
