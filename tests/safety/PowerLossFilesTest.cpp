// The power-loss file service itself, and the repairs' atomic replacement
// under a power loss at each of their syncs.
#include <gtest/gtest.h>

#include "keyed/KeyedFormat.h"
#include "platform/Files.h"
#include "repair/DatabaseCheck.h"
#include "repair/FileImage.h"
#include "repair/InProcessRuns.h"
#include "repair/Recovery.h"
#include "tests/safety/Fixture.h"
#include "tests/support/PowerLossFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using repair::Bytes;
using test_support::ReadFileBytes;

// The bytes carry no terminating NUL, so comparisons with file contents are exact in length as
// well.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes `text` at `offset` through the file service under test. At most the file itself is
// synced, never its directory: a name made with kCreate stays unsynced until the caller syncs the
// directory. The ASSERTs leave only this helper, not the calling test. A PowerLost thrown by Sync
// passes through to the caller, skipping Close.
void WriteThrough(platform::FileSystem& fs, const std::string& name, platform::OpenMode mode,
                  std::uint64_t offset, const std::string& text, bool sync) {
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(fs.Open(name, mode, &file), 0);
  std::size_t n = 0;
  ASSERT_EQ(file->WriteAt(offset, text.data(), text.size(), &n), 0);
  if (sync) {
    ASSERT_EQ(file->Sync(), 0);
  }
  file->Close();
}

TEST(PowerLossFiles, KeepsOnlyWhatWasSynced) {
  test_support::CurrentTempDir dir;
  test_support::WriteFile("old.dat", Text("before"));
  test_support::PowerLossFiles fs(platform::RealFiles(), dir.Path());
  WriteThrough(fs, "old.dat", platform::OpenMode::kReadWrite, 0, "synced", true);
  // Starts right after the six bytes of "synced", so the loss must cut the file back from 15 bytes
  // to 6.
  WriteThrough(fs, "old.dat", platform::OpenMode::kReadWrite, 6, " and lost", false);
  WriteThrough(fs, "new.dat", platform::OpenMode::kCreate, 0, "data synced, name not", true);
  WriteThrough(fs, "kept.dat", platform::OpenMode::kCreate, 0, "both synced", true);
  // One directory sync covers the names made so far, new.dat and kept.dat. new2.dat must be
  // created after it to be lost.
  fs.SyncDirectoryOf("kept.dat");
  WriteThrough(fs, "new2.dat", platform::OpenMode::kCreate, 0, "never synced", false);
  // Before the loss, unsynced bytes read back like synced ones; only LoseUnsynced separates them.
  ASSERT_EQ(ReadFileBytes("old.dat"), Text("synced and lost"));
  fs.LoseUnsynced();
  EXPECT_EQ(ReadFileBytes("old.dat"), Text("synced"));
  EXPECT_EQ(ReadFileBytes("kept.dat"), Text("both synced"));
  EXPECT_FALSE(test_support::FileExists("new2.dat"));
  // new.dat was created before the directory sync, so its name survives.
  EXPECT_EQ(ReadFileBytes("new.dat"), Text("data synced, name not"));
}

// Without a directory sync both name changes are undone: a.dat and b.dat return with their old
// bytes. The contents of a.tmp were synced, but neither of its names was, so nothing of "new a"
// remains.
TEST(PowerLossFiles, UndoesRenamesAndRemovesSinceTheDirectorySync) {
  test_support::CurrentTempDir dir;
  test_support::WriteFile("a.dat", Text("old a"));
  test_support::WriteFile("b.dat", Text("old b"));
  test_support::PowerLossFiles fs(platform::RealFiles(), dir.Path());
  WriteThrough(fs, "a.tmp", platform::OpenMode::kCreate, 0, "new a", true);
  ASSERT_EQ(fs.Rename("a.tmp", "a.dat"), 0);
  ASSERT_EQ(fs.Remove("b.dat"), 0);
  fs.LoseUnsynced();
  EXPECT_EQ(ReadFileBytes("a.dat"), Text("old a"));
  EXPECT_EQ(ReadFileBytes("b.dat"), Text("old b"));
  EXPECT_FALSE(test_support::FileExists("a.tmp"));
}

TEST(PowerLossFiles, CrashAtTheChosenSyncTearsTheLastWrite) {
  test_support::CurrentTempDir dir;
  test_support::WriteFile("f.dat", Text("0123456789"));
  test_support::PowerLossFiles fs(platform::RealFiles(), dir.Path());
  // Lose power at the second sync counted from here, tearing the write that was waiting for it;
  // the 3 determines how much of it lands.
  fs.CrashAtSync(2, true, 3);
  WriteThrough(fs, "f.dat", platform::OpenMode::kReadWrite, 0, "AB", true);  // sync 1
  EXPECT_THROW(WriteThrough(fs, "f.dat", platform::OpenMode::kReadWrite, 4, "wxyz", true),
               test_support::PowerLost);
  ASSERT_TRUE(fs.TornWrite().has_value());
  // 1 + 3 % 3 = 1, so one of the four bytes landed: "w" replaces the "4" at offset 4 and "567"
  // stays. "AB" is whole because sync 1 had completed. LoseUnsynced is not called here; the crash
  // itself leaves the file in this state.
  EXPECT_EQ(fs.TornWrite()->Landed, 1u + 3u % 3u);
  EXPECT_EQ(ReadFileBytes("f.dat"), Text("AB23w56789"));
}

TEST(PowerLossFiles, AtomicReplacementLeavesOldOrNewAtEverySync) {
  for (int crashAt = 1; crashAt <= 3; ++crashAt) {
    SCOPED_TRACE(crashAt);
    test_support::CurrentTempDir dir;
    test_support::WriteFile("x.dat", Text("the old contents"));
    test_support::PowerLossFiles fs(platform::RealFiles(), dir.Path());
    fs.CrashAtSync(crashAt, true, 11);
    bool lost = false;
    try {
      // ReplaceFileAtomically takes no file service, so the test's one is installed for this
      // scope. Unwinding removes it before the checks below.
      const platform::ScopedFileSystem installed(fs);
      repair::ReplaceFileAtomically("x.dat", Text("the new contents, longer"));
    } catch (const test_support::PowerLost&) {
      lost = true;
    }
    Bytes now = ReadFileBytes("x.dat");
    EXPECT_TRUE(now == Text("the old contents") || now == Text("the new contents, longer"));
    // The replacement syncs twice, so a crash set for the third sync is never reached and that
    // pass runs to its end.
    EXPECT_EQ(lost, crashAt <= 2);
    EXPECT_FALSE(test_support::FileExists("x.dat.rebuild-tmp"));
  }
}

// Start-up recovery that loses power at each of its own syncs, then runs
// again: the second run always completes the repair and loses no record.
TEST(PowerLossFiles, RecoveryInterruptedAtEachSyncCompletesNextTime) {
  const records::DatabaseLayout& layout = records::HardwareLayout();
  int points = 0;
  // No upper bound is given: the loop ends at the first pass whose recovery finishes before
  // reaching its crash point.
  for (int crashAt = 1;; ++crashAt) {
    SCOPED_TRACE(crashAt);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(layout, safety::SampleSlots(layout, 200, 6));
    Bytes data = ReadFileBytes(layout.DataFileName);
    keyed::format::EncodeFixed32(&data[0], 1);  // free chain through a record in use
    test_support::WriteFile(layout.DataFileName, data);
    std::remove(layout.Indexes[0].FileName.c_str());
    std::remove(layout.Indexes[2].FileName.c_str());
    test_support::WriteFile(layout.MarkerFileName, "");
    // Taken after the damage and before any recovery, as the set the second run must give back.
    auto records = safety::RecordsInUse(layout);

    test_support::PowerLossFiles fs(platform::RealFiles(), dir.Path());
    // Even passes tear the last write, odd ones do not, and the last argument changes with each
    // pass: 7919 untorn, then 15838 torn.
    fs.CrashAtSync(crashAt, crashAt % 2 == 0, static_cast<unsigned>(crashAt * 7919));
    std::vector<std::string> notices;
    bool lost = false;
    try {
      const platform::ScopedFileSystem installed(fs);
      repair::PrepareForWriting(layout, &notices);
    } catch (const test_support::PowerLost&) {
      lost = true;
    }
    // Ends the first run as a death would, without FinishWriting, so that the same process can
    // start again. The second run is outside the scope above and meets no power loss.
    repair::AbandonWriting();
    if (!lost) break;  // past the last sync of the recovery
    ++points;
    notices.clear();
    repair::OpenResult result = repair::PrepareForWriting(layout, &notices);
    ASSERT_TRUE(result.Ready()) << result.Message;
    EXPECT_TRUE(result.UncleanEnd);
    EXPECT_TRUE(repair::CheckDatabase(layout).Clean());
    EXPECT_EQ(safety::RecordsInUse(layout), records);
    repair::FinishWriting(layout);
  }
  // Passes 1 to 6 lose power and pass 7 completes. A recovery with more or fewer syncs fails here,
  // which shows that every crash point was visited.
  EXPECT_EQ(points, 6);  // three files replaced: data, code and ASDP index, 2 syncs each
}

}  // namespace
