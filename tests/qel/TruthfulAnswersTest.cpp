// The answers of qel that must not mislead: a database in use named as the
// reason, a directory without a data set not called healthy, a wrong word
// on the command line named, and init's prompts forgiving a slip.
#include <gtest/gtest.h>

#include "records/SoftwareRecord.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::Qel;

// Keeps a real software_db session open on the data set while qel is run beside it, then closes
// the session and shows that the same question is answered.
TEST(QelTruthfulAnswers, DeletedAndUndeleteNameTheLockBesideSoftwareDb) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 3));
  });
  // With exec the shell is replaced by the program, so the process number that qel must report is
  // the program's own and not a shell's.
  e2e::Session program("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(program.WaitForText("    3 records")) << program.Screen();
  // Opens record C0002, which is deleted next, so that there really is a deleted record for the
  // commands below to list or bring back.
  program.Type("FC0002\r");
  ASSERT_TRUE(program.WaitForText("Change fields in this record")) << program.Screen();
  program.Type("D");
  // The drop from 3 records to 2 shows that the deletion is done. Going on sooner could let the
  // program's own writing change the directory after the snapshot below.
  ASSERT_TRUE(program.WaitForText("    2 records")) << program.Screen();
  const std::string inUse = "refused: The software database (qelS.DAT) is in use by software_db (process " +
                            std::to_string(program.ProgramPid()) + ")\n";
  const auto before = entry_test::DirectoryContents(dir);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Both commands are tried with and without --db: the lock must be named as the reason even where
  // qel has to look for the database itself. Slot 2 is the place of C0002.
  for (const Case& c : std::vector<Case>{{{"deleted"}, "qel deleted: " + inUse},
                                         {{"deleted", "--db", "software"}, "qel deleted: " + inUse},
                                         {{"undelete", "C0002"}, "qel undelete: " + inUse},
                                         {{"undelete", "--slot", "2", "--db", "software"}, "qel undelete: " + inUse}}) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.args;
    const e2e::RunResult run = Qel(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // The program is still running and idle, so a difference here could only come from the refused
  // commands.
  EXPECT_EQ(entry_test::DirectoryContents(dir), before);
  // E leaves the record and Q ends the program. Only after its exit is the lock gone, and the
  // listing then shows the record deleted above.
  program.Type("E");
  ASSERT_TRUE(program.WaitForText("Search for a record on a code or name")) << program.Screen();
  program.Type("Q");
  ASSERT_EQ(program.WaitForExit(), 0);
  const e2e::RunResult listed = Qel(dir, {"deleted"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("  C0002  "), std::string::npos) << listed.out;
}

// Asks both programs about an empty directory, then adds one database and asks again.
TEST(QelTruthfulAnswers, ACheckWhereThereIsNoDataSetFails) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  const std::string why = ": no data set here: neither qelS.DAT nor qel.DAT (nor their index files) is in " + dir + "\n";
  // Run from the root directory, so the message must name the directory given with -C and not the
  // one the process is in. qel puts this answer on standard output, qelcheck puts it on standard
  // error.
  const e2e::RunResult viaQel = Qel("/", {"-C", dir, "check"});
  EXPECT_EQ(viaQel.status, 3);
  EXPECT_EQ(viaQel.out, "qel check" + why);
  const e2e::RunResult checker = e2e::RunWithoutTerminal({QELCHECK_PATH, dir}, "/");
  EXPECT_EQ(checker.status, 3);
  EXPECT_EQ(checker.err, "qelcheck" + why);
  EXPECT_EQ(checker.out, "");
  // One database is a data set: the other is then reported absent.
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 2));
  });
  const e2e::RunResult one = e2e::RunWithoutTerminal({QELCHECK_PATH, dir}, "/");
  // A missing hardware database is no fault in itself: the status is 0 with only the software
  // files there, against 3 when both are missing.
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_NE(one.out.find("qelcheck: all is well\n"), std::string::npos) << one.out;
}

// Mistakes in the command line give status 3 and text on standard error only, unlike the refusals
// with status 2 elsewhere in these tests.
TEST(QelTruthfulAnswers, AWrongWordIsNamed) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A suggestion is expected only when a known word is close: exprot gets export, frobnicate gets
  // none. The empty list runs qel with no arguments at all, and a fault after a subcommand points
  // to that subcommand's help.
  const std::vector<Case> cases = {
      {{"exprot"}, "qel: unknown subcommand 'exprot' (did you mean 'export'?)\nTry 'qel --help' for more information.\n"},
      {{"-C", dir, "serch", "x"},
       "qel: unknown subcommand 'serch' (did you mean 'search'?)\nTry 'qel --help' for more information.\n"},
      {{"frobnicate"}, "qel: unknown subcommand 'frobnicate'\nTry 'qel --help' for more information.\n"},
      {{"--bogus"}, "qel: unknown option '--bogus'\nTry 'qel --help' for more information.\n"},
      {{}, "qel: A subcommand is required\nTry 'qel --help' for more information.\n"},
      {{"export", "--bogus"},
       "qel export: The following argument was not expected: --bogus\nTry 'qel export --help' for more information.\n"},
      {{"import"}, "qel import: FILE is required\nTry 'qel import --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const e2e::RunResult run = Qel(dir, c.args);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // None of the mistaken commands may have begun a data set in the empty directory.
  EXPECT_FALSE(test_support::FileExists(dir + "/QEL.CFG"));
}

// Enter at the printer prompt takes the default; a slip is asked again and
// the site name typed before is kept.
TEST(QelTruthfulAnswers, InitPromptsHaveADefaultAndARetry) {
  // The prompts need a terminal, so init runs in a session. Each answer is typed only after its
  // prompt has appeared.
  const std::string dir = test_support::MakeTempDirectory("e2e");
  e2e::Session session(e2e::ShellQuote(QEL_PATH) + " init", {.directory = dir});
  ASSERT_TRUE(session.WaitForText("Site name (at most 37 characters):"));
  // The site name has no default, so an empty answer is refused and asked again; the printer
  // prompt shows its default in brackets.
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText("The site name is needed.")) << session.Screen();
  session.Type("Ferngrove Depot\r");
  ASSERT_TRUE(session.WaitForText("[1]:")) << session.Screen();
  session.Type("x\r");
  ASSERT_TRUE(session.WaitForText("Refused: x is not a number from 0 to 32767")) << session.Screen();
  // The slip before must not end init or change the default, so Enter now gives printer 1.
  session.Type("\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  // Comparing the whole file shows that the name typed before the slip was kept, and that neither
  // x nor the first empty answer reached it.
  EXPECT_EQ(test_support::ReadFileIfAny(dir + "/QEL.CFG"), test_support::SiteConfigBytes("Ferngrove Depot", 1));
}

}  // namespace

namespace {

// An archive's name keeps the letters of an accented site name; a missing
// directory to write it into is named, not an internal file of the backup.
TEST(QelTruthfulAnswers, BackupNamesAndAMissingDirectory) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  // The literal is split after \x89 because the C of COLE is a hex digit and would be read as part
  // of the escape.
  ASSERT_EQ(Qel(dir, {"init", "--force", "--site", "\xC3\x89" "COLE M\xC3\xA8re-No\xC3\xABl", "--printer", "1"}).status, 0);
  struct Case {
    std::string output;
    std::string err;
  };
  // A trailing slash names a directory to write into; without it the last part is the file's name
  // and the directory before it is the one missing. The message repeats each as given, nodir/ or
  // nodir.
  for (const Case& c : std::vector<Case>{
           {"nodir/", "qel backup: cannot write the archive into nodir/: there is no such directory\n"},
           {"nodir/site.tar.gz", "qel backup: cannot write the archive into nodir: there is no such directory\n"}}) {
    SCOPED_TRACE(c.output);
    const auto before = entry_test::DirectoryContents(dir);
    const e2e::RunResult run = Qel(dir, {"backup", "-o", c.output});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    // A refused backup must neither create nodir nor leave a partly written archive in the data
    // set.
    EXPECT_EQ(entry_test::DirectoryContents(dir), before);
  }
  const std::string store = test_support::MakeTempDirectory("e2e");
  const e2e::RunResult run = Qel(dir, {"backup", "-o", store + "/"});
  ASSERT_EQ(run.status, 0) << run.err;
  // With only a directory given, qel makes up the file name from the site name: accented letters
  // lose their accents and keep their case, and the space becomes a hyphen. Only the start is
  // compared, as the rest of the name is not fixed here.
  EXPECT_TRUE(run.out.starts_with("Backup written and checked: " + store + "/ECOLE-Mere-Noel-2")) << run.out;
}

}  // namespace
