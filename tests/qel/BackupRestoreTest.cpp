// qel backup and qel restore: a backup restored gives the same files; a
// damaged archive is refused with its reason and nothing written; the copy
// is taken under the writer locks (refused beside an entry program, fine
// beside printout); an interrupted restore is completed by the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;
using qeltest::Qel;

// A data set with both databases (deleted slots among them) and a QEL.CFG.
std::string MakeDataSet() {
  // The site name given here reappears, with its blank as a hyphen, at the start of the archive
  // name that RestoreGivesIdenticalFiles expects.
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    // With 300 slots and 7, one slot in seven is deleted: 300 - 42 leaves the 258 records that
    // software_db shows further down. Change either number and that test waits for the wrong text.
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 300, 7));
    safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), 120, 5));
  });
  return dir;
}

// The one archive qel backup wrote into `dir`.
std::string ArchiveIn(const std::string& dir) {
  // Stays empty when the directory holds no archive, which callers use as proof that no backup was
  // written. With several archives the last one listed wins, in no fixed order, so a directory
  // should hold one at most.
  std::string found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().string().ends_with(".tar.gz")) found = entry.path().string();
  }
  return found;
}

// Follows one data set through backup, restore into an empty directory, refusal over itself, and a
// forced restore over another set whose own automatic backup is then restored in turn. Each stage
// uses the files the one before it left.
TEST(QelBackup, RestoreGivesIdenticalFiles) {
  const std::string source = MakeDataSet();
  const std::string store = test_support::MakeTempDirectory("e2e");
  e2e::RunResult backup = Qel(source, {"backup", "-o", store});
  ASSERT_EQ(backup.status, 0) << backup.err;
  const std::string archive = ArchiveIn(store);
  ASSERT_TRUE(fs::path(archive).filename().string().starts_with("FERNGROVE-DEPOT-")) << archive;
  // The nine files are QEL.CFG and, for both databases, one data file and three index files.
  EXPECT_EQ(backup.out, "Backup written and checked: " + archive + " (9 files)\n");

  const std::string target = test_support::MakeTempDirectory("e2e");
  // Started in / with -C naming the target, so the files can arrive there only if the option is
  // obeyed.
  e2e::RunResult restore = Qel("/", {"-C", target, "restore", archive});
  ASSERT_EQ(restore.status, 0) << restore.err;
  // Whole directories are compared, so a file left over by the restore fails this as well as a
  // missing or altered one.
  EXPECT_EQ(entry_test::DirectoryContents(target), entry_test::DirectoryContents(source));

  // Over an existing set only with --force, which first backs that set up.
  e2e::RunResult refused = Qel(target, {"restore", archive});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "qel restore: refused: this directory already holds a data set (QEL.CFG, qelS.DAT, "
                         "qelS.IXC, qelS.IXN, qelS.ixA, qel.DAT, qel.IXC, qel.IXN, qel.ixA); --force "
                         "replaces it after backing it up\n");
  // A set with only a software database and another site name, replaced.
  const std::string other = entry_test::MakeDataSetDirectory("HOLLIS ANNEX", 2);
  entry_test::InDirectory(other, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 10));
  });
  // Taken before the forced restore replaces these files; the last comparison of the test needs
  // it.
  const auto before = entry_test::DirectoryContents(other);
  e2e::RunResult forced = Qel(other, {"restore", "--force", archive});
  ASSERT_EQ(forced.status, 0) << forced.err;
  const std::string saved = ArchiveIn(other);
  ASSERT_TRUE(fs::path(saved).filename().string().starts_with("HOLLIS-ANNEX-before-restore-")) << saved;
  // The automatic backup lies in the restored directory itself. It has to be moved out before the
  // comparison with the source, which holds no archive, and it is kept in the store to be restored
  // below.
  fs::rename(saved, store + "/saved.tar.gz");
  EXPECT_EQ(entry_test::DirectoryContents(other), entry_test::DirectoryContents(source));
  // The saved set comes back as it was.
  const std::string again = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(Qel(again, {"restore", store + "/saved.tar.gz"}).status, 0);
  EXPECT_EQ(entry_test::DirectoryContents(again), before);
}

// Rewrites the archive with `change` applied to its unpacked files (tar and
// gzip as a user would), so that only the contents disagree.
void Repack(const std::string& archive, const std::string& out, const std::string& change) {
  // Unpacks into a fresh directory, runs the change there and packs what is left. Because of the
  // cd, both archive paths must be absolute.
  const std::string work = test_support::MakeTempDirectory("e2e");
  const std::string script = "cd " + e2e::ShellQuote(work) + " && tar xzf " + e2e::ShellQuote(archive) +
                             " && " + change + " && tar czf " + e2e::ShellQuote(out) + " *";
  // The steps are joined by &&, so a failure in any of them shows in the status. The assertion
  // leaves Repack alone; the calling test goes on.
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
}

TEST(QelRestore, DamagedArchivesAreRefusedWithNothingWritten) {
  const std::string source = MakeDataSet();
  const std::string store = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(Qel(source, {"backup", "-o", store + "/good.tar.gz"}).status, 0);
  const std::string good = store + "/good.tar.gz";
  const std::string bytes = test_support::ReadFileIfAny(good);

  // One way to damage an archive: make writes the bad archive to the path it is given, and reason
  // is the text expected right after "refused: ". It is compared as a beginning, so it may stop
  // before details that vary.
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;
    std::string reason;
  };
  auto write = [](const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  };
  // The cases go from the outer layer inwards: the gzip stream, the archive format, the manifest
  // against the files, and last the database checks. Cutting 8 bytes removes just the gzip
  // trailer, so all the data still unpacks. The altered record keeps its length through
  // conv=notrunc, so the checksum has to catch it, not the size.
  const std::vector<Case> cases = {
      {"cut in half", [&](const std::string& p) { write(p, bytes.substr(0, bytes.size() / 2)); },
       "the archive is damaged: truncated gzip input"},
      {"last bytes missing", [&](const std::string& p) { write(p, bytes.substr(0, bytes.size() - 8)); },
       "the archive is damaged: it ends too early"},
      {"not an archive", [&](const std::string& p) { write(p, "QEL.CFG\n"); },
       "cannot read " + store + "/bad.tar.gz: Unrecognized archive format"},
      {"a data record altered",
       [&](const std::string& p) { Repack(good, p, "printf X | dd of=qelS.DAT bs=1 seek=600 conv=notrunc status=none"); },
       "qelS.DAT does not have the checksum the manifest gives"},
      {"an index cut short", [&](const std::string& p) { Repack(good, p, "truncate -s 1861 qel.IXN"); },
       "qel.IXN does not have the size the manifest gives"},
      {"a file left out", [&](const std::string& p) { Repack(good, p, "rm qelS.ixA"); },
       "the manifest names qelS.ixA, which the archive does not hold"},
      {"a stranger added", [&](const std::string& p) { Repack(good, p, "echo hi > notes.txt"); },
       "the archive holds a file that is not part of a data set: notes.txt"},
      {"no manifest", [&](const std::string& p) { Repack(good, p, "rm MANIFEST"); }, "the archive has no manifest"},
      {"manifest and files altered alike",
       [&](const std::string& p) {
         // Size and checksum in the manifest are rewritten to match the shortened index, so the
         // manifest agrees and the refusal has to come from checking the database itself.
         Repack(good, p,
                "truncate -s 1861 qel.IXN && sum=$(sha256sum qel.IXN | cut -d' ' -f1) && "
                "sed -i \"s/^file qel.IXN .*/file qel.IXN 1861 $sum/\" MANIFEST");
       },
       "the hardware database in the archive fails its checks: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path serves every case and is overwritten each time. The "not an archive" reason
    // quotes this name, so the two must change together.
    const std::string bad = store + "/bad.tar.gz";
    c.make(bad);
    // Both kinds of target are run with --force, since an existing set would otherwise be refused
    // for being there and not for the damage. The unchanged directory also shows that no
    // before-restore archive was left behind.
    for (bool existing : {false, true}) {
      const std::string target = existing ? MakeDataSet() : test_support::MakeTempDirectory("e2e");
      const auto before = entry_test::DirectoryContents(target);
      e2e::RunResult run = Qel(target, {"restore", "--force", bad});
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(run.err.starts_with("qel restore: refused: " + c.reason)) << run.err;
      EXPECT_TRUE(run.err.ends_with("; nothing was changed\n")) << run.err;
      EXPECT_EQ(entry_test::DirectoryContents(target), before);
    }
  }
}

TEST(QelBackup, RefusedBesideAnEntryProgramAndWaitsWithWait) {
  const std::string dir = MakeDataSet();
  e2e::Session program("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  // The record count on the screen shows that the program has opened the database, so the backup
  // below does meet its lock.
  ASSERT_TRUE(program.WaitForText("  258 records")) << program.Screen();
  e2e::RunResult refused = Qel(dir, {"backup"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "qel backup: refused: the software database (qelS.DAT) is in use by software_db (process " +
                             std::to_string(program.ProgramPid()) + "); end it or use --wait\n");
  EXPECT_EQ(ArchiveIn(dir), "");

  // Its standard error goes to a file, so that the program is ended only
  // once the backup has said it waits.
  const std::string errors = test_support::MakeTempDirectory("e2e") + "/err";
  // The run blocks until qel ends, so it needs a thread of its own. From here until the program is
  // ended the checks are EXPECT, not ASSERT: an early return would destroy this future first,
  // whose destructor waits for a backup that is itself waiting for the program.
  auto waiting = std::async(std::launch::async, [&] {
    return e2e::RunWithoutTerminal(
        {"sh", "-c", "exec \"$0\" backup --wait 2>\"$1\"", QEL_PATH, errors}, dir);
  });
  const std::string message = "Waiting: the software database (qelS.DAT) is in use by another program\n";
  EXPECT_TRUE(test_support::WaitUntil([&] { return test_support::ReadFileIfAny(errors) == message; }))
      << test_support::ReadFileIfAny(errors);
  // A timeout at zero wait means the backup is still running, so the message did not come from a
  // command that gave up.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  program.Type("Q");
  EXPECT_EQ(program.WaitForExit(), 0);
  e2e::RunResult waited = waiting.get();
  EXPECT_EQ(waited.status, 0) << waited.err;
  // The file still holds the one line, so the message was neither repeated while waiting nor
  // followed by an error.
  EXPECT_EQ(test_support::ReadFileIfAny(errors), message);
  EXPECT_NE(ArchiveIn(dir), "");
}

TEST(QelBackup, WorksBesidePrintout) {
  const std::string dir = MakeDataSet();
  e2e::Session printout("exec " + e2e::ShellQuote(PRINTOUT_PATH), {.directory = dir});
  // Waiting for the menu prompt makes sure that printout is up and running when the backup starts;
  // nothing here tells it to quit before then.
  ASSERT_TRUE(printout.WaitForText("Enter Choice:")) << printout.Screen();
  e2e::RunResult backup = Qel(dir, {"backup"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(ArchiveIn(dir), "");
}

}  // namespace
