// Files replaced together: interrupted after any number of renames, the
// next writer's recovery leaves all old files or all new ones.
#include <gtest/gtest.h>

#include "platform/FileReplace.h"
#include "platform/ForwardingFiles.h"
#include "repair/Recovery.h"
#include "repair/SetReplacement.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

// Renames fail from the n-th on, as if the machine stopped there.
class StopAtRename : public platform::ForwardingFileSystem {
 public:
  // Calls not overridden here go to the real file system. n counts from 1: with n = 3, renames 1
  // and 2 succeed and the third fails.
  explicit StopAtRename(int n) : ForwardingFileSystem(platform::RealFiles()), stopAt_(n) {}
  int Rename(const std::string& from, const std::string& to) override {
    // The count goes up before the test and also on a failed call, so once one rename has failed
    // every later one fails too.
    if (++renames_ >= stopAt_) return platform::dos::kDiskWrite;
    return ForwardingFileSystem::Rename(from, to);
  }
  // Removals work until the failing rename has been tried, then fail as well. Without this the
  // code under test could still tidy up after the error, which a stopped machine never does.
  int Remove(const std::string& name) override {
    return renames_ >= stopAt_ ? platform::dos::kDiskWrite : ForwardingFileSystem::Remove(name);
  }

 private:
  int stopAt_;
  int renames_ = 0;
};

// The data file comes first, then the indexes in layout order. The tests build their lists of
// names in the same order, so files[i] holds the bytes of names[i].
std::vector<safety::Bytes> SoftwareFiles() {
  const records::DatabaseLayout& db = records::SoftwareLayout();
  std::vector<safety::Bytes> files{test_support::ReadFileBytes(db.DataFileName)};
  for (const records::IndexLayout& index : db.Indexes) files.push_back(test_support::ReadFileBytes(index.FileName));
  return files;
}

// Walks the stopping point through every rename of one replacement and checks the result, the
// notices and the leftovers after each recovery.
TEST(SetReplacement, InterruptedAtAnyRenameGivesOldOrNewAfterRecovery) {
  const records::DatabaseLayout& db = records::SoftwareLayout();
  std::vector<std::string> names{db.DataFileName};
  for (const records::IndexLayout& index : db.Indexes) names.push_back(index.FileName);

  test_support::CurrentTempDir dir;
  // The new set is written first and kept only in memory, then the old one is written over it. The
  // different record counts, 200 and 60, make the two sets differ.
  safety::WriteDatabase(db, safety::SampleSlots(db, 200, 3));
  const auto newFiles = SoftwareFiles();
  safety::WriteDatabase(db, safety::SampleSlots(db, 60));
  const auto oldFiles = SoftwareFiles();

  // Rename 1 puts the journal in place, 2..5 the files; 6 never comes.
  for (int stop = 1; stop <= 6; ++stop) {
    SCOPED_TRACE(stop);
    for (std::size_t i = 0; i < names.size(); ++i) test_support::WriteFile(names[i], oldFiles[i]);
    // The new bytes wait under their staged names beside the old files, the state ReplaceTogether
    // starts from. Writing both sets again in each round undoes what the round before renamed.
    for (std::size_t i = 0; i < names.size(); ++i) test_support::WriteFile(repair::StagedName(names[i]), newFiles[i]);
    std::vector<repair::FileChange> changes;
    for (const std::string& name : names) changes.push_back({name, false});
    {
      // The failing file system is in force only within this block; the recovery below needs
      // renames and removals that work again.
      StopAtRename stopping(stop);
      platform::ScopedFileSystem installed(stopping);
      // One journal and four files make five renames, so stops 1 to 5 each interrupt something and
      // must be reported, while stop 6 lets the whole replacement through.
      EXPECT_EQ(repair::ReplaceTogether(changes) != 0, stop <= 5);
    }
    std::vector<std::string> notices;
    repair::OpenResult opened = repair::PrepareForWriting(db, &notices);
    ASSERT_TRUE(opened.Ready()) << opened.Message;
    repair::FinishWriting(db);
    // The journal's rename decides the outcome. At stop 1 it never gets its name and the old set
    // stands; from stop 2 on it is in place and recovery goes forward. At stop 3, for example, one
    // file is already new and recovery renames the other three.
    EXPECT_EQ(SoftwareFiles(), stop == 1 ? oldFiles : newFiles);
    EXPECT_FALSE(repair::ReplacementPending());
    // Stopped at the journal's own rename, the journal's temporary is left
    // (its removal fails too, as a kill leaves it): the next start removes it.
    EXPECT_EQ(notices, stop == 1   ? std::vector<std::string>{"Removed 1 temporary file left by an interrupted import or restore"}
                       : stop == 6 ? std::vector<std::string>{}
                                   : std::vector<std::string>{"An interrupted import or restore was completed"});
    EXPECT_EQ(platform::TemporariesOf(repair::kReplacementJournal), std::vector<std::string>{});
  }
}

// Here the interrupted state is made in this process, but the answers come from the real qel
// binary run on the same directory.
TEST(SetReplacement, ReadersRefuseUntilQelCheckRepairCompletesIt) {
  const records::DatabaseLayout& db = records::SoftwareLayout();
  test_support::CurrentTempDir dir;
  test_support::WriteFile("QEL.CFG", std::string(42, '\0'));
  safety::WriteDatabase(db, safety::SampleSlots(db, 80));
  const auto newFiles = SoftwareFiles();
  safety::WriteDatabase(db, safety::SampleSlots(db, 20));
  std::vector<repair::FileChange> changes;
  std::vector<std::string> names{db.DataFileName};
  for (const records::IndexLayout& index : db.Indexes) names.push_back(index.FileName);
  for (std::size_t i = 0; i < names.size(); ++i) {
    test_support::WriteFile(repair::StagedName(names[i]), newFiles[i]);
    changes.push_back({names[i], false});
  }
  {
    // The third rename fails, which leaves three of the four files still old: a mixture that no
    // reader may take for a data set.
    StopAtRename stopping(3);  // the journal and one file are in place
    platform::ScopedFileSystem installed(stopping);
    ASSERT_NE(repair::ReplaceTogether(changes), 0);
  }
  // A search only reads, so it must refuse with status 2 and leave the completion to a command
  // that writes.
  e2e::RunResult search = qeltest::Qel(dir.Path(), {"search", "C0001"});
  EXPECT_EQ(search.status, 2);
  EXPECT_EQ(search.err, "qel search: refused: an import or restore was interrupted here (QEL.RPL); qel check "
                        "--repair or the next start of an entry program completes it\n");
  e2e::RunResult check = qeltest::Qel(dir.Path(), {"check", "--repair"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(check.out.starts_with("Repaired first: An interrupted import or restore was completed\n")) << check.out;
  EXPECT_EQ(SoftwareFiles(), newFiles);
  // The old set had 20 records and the new one 80, so finding C0079 shows that searches work again
  // and read the new set.
  EXPECT_EQ(qeltest::Qel(dir.Path(), {"search", "C0079"}).status, 0);
}

}  // namespace
