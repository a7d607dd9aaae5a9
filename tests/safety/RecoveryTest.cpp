// Start-up recovery and the writer lock: what an entry program gets from
// PrepareForWriting in each situation, and that a refusal changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "keyed/KeyedFormat.h"
#include "keyed/NeverUsedSlots.h"
#include "platform/Files.h"
#include "repair/DatabaseCheck.h"
#include "repair/InProcessRuns.h"
#include "repair/Recovery.h"
#include "repair/RecoveryReport.h"
#include "repair/WriterLock.h"
#include "tests/support/FaultFiles.h"
#include "tests/safety/Fixture.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using repair::Bytes;
using repair::OpenOutcome;
using test_support::ReadFileBytes;

const records::DatabaseLayout& kSoftware = records::SoftwareLayout();

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The data file comes first, then the indexes in the layout's order, so two snapshots compare file
// by file. The marker, the log and any backups are not part of it; tests that care about those
// look for them separately.
struct Snapshot {
  std::vector<Bytes> files;
  static Snapshot Take(const records::DatabaseLayout& layout) {
    Snapshot s;
    s.files.push_back(ReadFileBytes(layout.DataFileName));
    for (const auto& index : layout.Indexes) s.files.push_back(ReadFileBytes(index.FileName));
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

// Damages the header only and leaves the records' bytes alone, so a test can still compare the
// records before and after a repair. Tests that expect a refusal use it as well: a repair started
// by mistake would rewrite the header and show up in the snapshot.
void BreakFreeChain(const records::DatabaseLayout& layout) {
  Bytes data = ReadFileBytes(layout.DataFileName);
  keyed::format::EncodeFixed32(&data[0], 1);  // FreeHead at record 1, which is in use
  test_support::WriteFile(layout.DataFileName, data);
}

TEST(PrepareForWriting, FirstUseThenQuitLeavesNoMarker) {
  test_support::CurrentTempDir dir;
  std::vector<std::string> notices;
  // In an empty directory this takes the marker and reports readiness without creating any data
  // file.
  repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
  ASSERT_TRUE(result.Ready()) << result.Message;
  EXPECT_FALSE(result.UncleanEnd);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(test_support::FileExists("qelS.LCK"));
  EXPECT_FALSE(test_support::FileExists("qelS.DAT")) << "the entry program creates the four files";
  // Plays the part of the entry program, so that FinishWriting has four files to bring to disk.
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 10));
  repair::FinishWriting(kSoftware);
  EXPECT_FALSE(test_support::FileExists("qelS.LCK"));
  // With the marker gone, a second start must not take the first one for a crash.
  result = repair::PrepareForWriting(kSoftware, &notices);
  EXPECT_TRUE(result.Ready());
  EXPECT_FALSE(result.UncleanEnd);
  repair::FinishWriting(kSoftware);
}

TEST(PrepareForWriting, AfterAnUncleanEndRepairsAndSaysWhat) {
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 30, 4));
  std::vector<std::string> notices;
  // The set is still sound here, so this start adds no notice and the list compared further down
  // holds only what the second start said.
  ASSERT_TRUE(repair::PrepareForWriting(kSoftware, &notices).Ready());
  // Gives up the writer's role but leaves the marker behind, which is what the next start
  // recognises as an unclean end.
  repair::AbandonWriting();  // the program dies
  BreakFreeChain(kSoftware);
  std::remove("qelS.ixA");
  // Read after the damage and before the repair: neither the header field nor the lost index holds
  // record data, so the same records must come back.
  auto records = safety::RecordsInUse(kSoftware);
  repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
  ASSERT_TRUE(result.Ready()) << result.Message;
  EXPECT_TRUE(result.UncleanEnd);
  // One notice for the error line; the files concerned are in the log.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "Unclean end repaired: free chain and 1 index rebuilt, no record lost"}));
  // The log carries the detail that the one-line notice leaves out, with lines ended by a carriage
  // return and a line feed. The searches include the line ends so that whole lines are matched,
  // not just parts of them.
  const Bytes log = ReadFileBytes("qelS.LOG");
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("software database (qelS.DAT)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  qelS.DAT: free chain rebuilt from the in-use markers\r\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  qelS.ixA was missing and has been rebuilt from the data file\r\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("\r\n" + std::to_string(records.size()) +
                      " records in use, none of them changed.\r\n"),
            std::string::npos) << text;
  EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
  EXPECT_EQ(safety::IndexKeyProblems(kSoftware), std::vector<std::string>{});
  EXPECT_EQ(safety::RecordsInUse(kSoftware), records);
  repair::FinishWriting(kSoftware);
}

TEST(PrepareForWriting, AfterAnUncleanEndWithSoundFilesSaysNothing) {
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 30, 4));
  std::vector<std::string> notices;
  ASSERT_TRUE(repair::PrepareForWriting(kSoftware, &notices).Ready());
  repair::AbandonWriting();
  // Taken after the writer has gone and before the restart. The marker alone must make the restart
  // report an unclean end, but a check that finds nothing must not rewrite a single byte of the
  // four files.
  Snapshot before = Snapshot::Take(kSoftware);
  repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
  EXPECT_TRUE(result.UncleanEnd);
  EXPECT_TRUE(notices.empty()) << Joined(notices);
  EXPECT_EQ(Snapshot::Take(kSoftware), before);
  repair::FinishWriting(kSoftware);
}

// What a writer that died had grown its data file by (never-used slots of
// 0xFF bytes) is cut without a word; a trailing deleted record that the free
// chain reaches, or that lacks the 0xFF bytes, is a record and stays.
TEST(PrepareForWriting, AfterAnUncleanEndOnlyNeverUsedSlotsAtTheEndAreCutSilently) {
  const int size = kSoftware.RecordSize;
  const Bytes neverUsed(static_cast<std::size_t>(size), keyed::kNeverUsedByte);
  Bytes lacking = neverUsed;
  // The first four bytes stay 0xFF, which reads as link -1, so the slot looks deleted; the zeros
  // after them set it apart from a never-used slot.
  std::fill(lacking.begin() + 4, lacking.end(), 0);  // link -1, then zeros
  // The two flags give three outcomes: cut restores the file's former length, neither flag means
  // that nothing changes, and notice alone means that the slot is kept and the repair is
  // announced.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> tail;  // what the dead writer left at the end
    bool cut;                          // back to the file as it was
    bool notice;
  };
  const Case cases[] = {
      {"one slot", [&](Bytes& d) { d.insert(d.end(), neverUsed.begin(), neverUsed.end()); }, true, false},
      {"a grow of 100 slots and part of one",
       [&](Bytes& d) {
         for (int i = 0; i < 100; ++i) d.insert(d.end(), neverUsed.begin(), neverUsed.end());
         // Adds only 100 bytes of one more slot, so the file does not end on a slot boundary. The
         // cut has to remove this remainder together with the 100 whole slots.
         d.insert(d.end(), neverUsed.begin(), neverUsed.begin() + 100);
       },
       true, false},
      {"a deleted record of 0xFF bytes after its link, in the chain",
       [&](Bytes& d) {
         // Slots are numbered from the header as 0, so the count before the insert is the number
         // of the new slot: 30 records and a header make 31 slots, and the new one is 31. Taken
         // after the insert it would be one too high.
         const std::size_t last = d.size() / size;
         d.insert(d.end(), neverUsed.begin(), neverUsed.end());
         // Pushes the slot onto the front of the free chain: it links to the old head, the header
         // then points to it, and the count grows by one. The old head must be copied before it is
         // overwritten, or the slot would link to itself.
         keyed::format::EncodeFixed32(&d[last * size], keyed::format::DecodeFixed32(&d[0]));
         keyed::format::EncodeFixed32(&d[0], static_cast<std::int32_t>(last));
         keyed::format::EncodeFixed32(&d[4], keyed::format::DecodeFixed32(&d[4]) + 1);
       },
       false, false},
      {"a deleted record without the 0xFF bytes",
       [&](Bytes& d) { d.insert(d.end(), lacking.begin(), lacking.end()); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 30, 4));
    std::vector<std::string> notices;
    ASSERT_TRUE(repair::PrepareForWriting(kSoftware, &notices).Ready());
    repair::AbandonWriting();  // the program dies
    Bytes data = ReadFileBytes(kSoftware.DataFileName);
    // Counts the header as well, so records * size is the full length of the file before the tail
    // is added.
    const std::size_t records = data.size() / size;
    c.tail(data);
    test_support::WriteFile(kSoftware.DataFileName, data);
    Snapshot before = Snapshot::Take(kSoftware);
    // Counted with the tail in place and rounded down, so a part of a slot is not included.
    const std::size_t slots = data.size() / size;

    repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
    ASSERT_TRUE(result.Ready()) << result.Message;
    EXPECT_EQ(notices.empty(), !c.notice) << Joined(notices);
    const Bytes after = ReadFileBytes(kSoftware.DataFileName);
    if (c.cut) {
      // The leading part of the data with the tail is the original file, so this also shows that
      // the cut altered nothing before it.
      EXPECT_EQ(after, Bytes(data.begin(), data.begin() + records * size));
    } else if (!c.notice) {
      EXPECT_EQ(Snapshot::Take(kSoftware), before);
    } else {
      // Only the length is compared, since putting the slot in the chain changes the header and
      // the slot's link.
      EXPECT_EQ(after.size(), slots * size) << "the record stays, put in the chain";
    }
    repair::FinishWriting(kSoftware);
  }
}

// Without a marker a start still notices that an index is gone. UncleanEnd stays false, and the
// notice names the file, unlike the summaries that count rebuilt indexes.
TEST(PrepareForWriting, MissingIndexAfterACleanEndIsRebuilt) {
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 12));
  Bytes index = ReadFileBytes("qelS.IXN");
  std::remove("qelS.IXN");
  std::vector<std::string> notices;
  repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
  ASSERT_TRUE(result.Ready());
  EXPECT_FALSE(result.UncleanEnd);
  EXPECT_EQ(notices,
            std::vector<std::string>{"qelS.IXN was missing and has been rebuilt from the data file"});
  // The rebuilt index must equal the lost one byte for byte, not merely hold the same keys.
  EXPECT_EQ(ReadFileBytes("qelS.IXN"), index);
  repair::FinishWriting(kSoftware);
}

// What a full disk under the old program could leave: a last record written
// in part. After a clean end too it is cut off before the files are opened,
// the file as it was kept beside it.
TEST(PrepareForWriting, PartialLastRecordIsCutOffWithABackup) {
  // The extra bytes are added to a sound file, which lets the test demand the exact original back.
  // A damaged index is rebuilt from the data file, while the data file can only lose its tail;
  // hence the two different notices.
  const struct {
    const char* what;
    const char* file;
    std::size_t extra;
    const char* notice;
  } cases[] = {
      {"data file", "qelS.DAT", 100, "Repaired at start-up: partial record removed, copy kept"},
      {"index file", "qelS.IXN", 1000, "Repaired at start-up: 1 index rebuilt, no record lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 20, 3));
    const auto records = safety::RecordsInUse(kSoftware);
    const Bytes whole = ReadFileBytes(c.file);
    Bytes cut = whole;
    // Growing the vector fills the new bytes with 0x5A, which is neither the zero of a link in use
    // nor the 0xFF of a never-used slot, so the tail cannot pass for either.
    cut.resize(whole.size() + c.extra, 0x5A);
    test_support::WriteFile(c.file, cut);
    std::vector<std::string> notices;
    repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
    ASSERT_TRUE(result.Ready()) << result.Message;
    EXPECT_FALSE(result.UncleanEnd);
    EXPECT_EQ(notices, std::vector<std::string>{c.notice});
    EXPECT_EQ(ReadFileBytes(c.file), whole);
    EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
    EXPECT_EQ(safety::RecordsInUse(kSoftware), records);
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename();
      if (name.find(".bak-") != std::string::npos) backups.push_back(name);
    }
    // Only the damaged file is copied; a second backup would mean that a sound file had been
    // rewritten.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].rfind(std::string(c.file) + ".bak-", 0), 0u) << backups[0];
    // The backup holds the file with its tail, as it was before the repair, so the bytes cut off
    // can still be looked at.
    EXPECT_EQ(ReadFileBytes(backups[0]), cut);
    const Bytes log = ReadFileBytes("qelS.LOG");
    // The notice says only that a copy was kept; the log has to give its name.
    EXPECT_NE(std::string(log.begin(), log.end()).find(backups[0]), std::string::npos);
    repair::FinishWriting(kSoftware);
  }
}

// The notice fits the error line and says what was done and what was lost.
TEST(RecoveryNotice, NamesTheRepairAndWhatWasLostInOneLine) {
  repair::DatabaseCheck check;
  check.DataFile.RecordCount = 10;
  // Builds just the parts of a repair's outcome that the notice speaks of. One name in Backups is
  // enough to bring in the words "copy kept".
  const auto result = [](bool chain, bool header, int indexes, std::size_t partial, bool backup) {
    repair::RepairResult r;
    r.ChainRebuilt = chain;
    r.HeaderCorrected = header;
    r.IndexesRebuilt = indexes;
    r.PartialRecordBytes = partial;
    if (backup) r.Backups.push_back("qel.DAT.bak-20261224-101010");
    return r;
  };
  // The lead-in gives way as the text grows. With "Recovered after an unclean end: " the first
  // case would take 32 + 48 = 80 characters, so it has the shorter lead-in and takes 70. The
  // fourth has 67 characters of text alone and goes without one. The fifth would take 74 with
  // "Repaired at start-up: " and takes 68 with "Start-up check: ".
  const struct {
    repair::RepairResult repaired;
    bool unclean;
    const char* notice;
  } cases[] = {
      {result(true, false, 3, 0, false), true,
       "Unclean end repaired: free chain and 3 indexes rebuilt, no record lost"},
      {result(false, false, 1, 0, false), true,
       "Recovered after an unclean end: 1 index rebuilt, no record lost"},
      {result(false, true, 0, 0, false), true,
       "Recovered after an unclean end: header rebuilt, no record lost"},
      {result(true, false, 3, 200, true), true,
       "free chain and 3 indexes rebuilt, partial record removed, copy kept"},
      {result(false, false, 2, 200, true), false,
       "Start-up check: 2 indexes rebuilt, partial record removed, copy kept"},
  };
  for (const auto& c : cases) {
    const std::string notice = repair::RecoveryNotice(check, c.repaired, c.unclean);
    // Checked apart from the exact text, so that a new case with too long an expected notice fails
    // here.
    EXPECT_LE(notice.size(), repair::kNoticeWidth) << notice;
    EXPECT_EQ(notice, c.notice);
  }
  // Keys of records beyond the end of the data file: those records are gone.
  check.Indexes[0].File.RecordsBeyond = {10, 12};
  // Record 12 is missing from the data file but has a key in both indexes. It counts once: records
  // 10 and 12 make two lost, not three. The loss also takes the place of the partial record in the
  // notice, although 40 bytes of one were removed.
  check.Indexes[1].File.RecordsBeyond = {12};
  EXPECT_EQ(repair::RecoveryNotice(check, result(false, false, 3, 40, true), false),
            "Repaired at start-up: 3 indexes rebuilt, 2 records lost, copy kept");
}

// A child process that holds the lock until it is killed.
pid_t HoldLockInChild(const records::DatabaseLayout& layout) {
  // The pipe makes the parent wait until the child has tried for the lock; without it the test
  // could run ahead and find the lock free. The lock has to be taken in the child, after the fork,
  // so that another process owns it.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    bool taken = repair::TakeWriterLock(layout.MarkerFileName).Outcome == repair::LockOutcome::kTaken;
    char c = taken ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    // Keeps the process, and with it the lock, in being until a signal ends it.
    pause();
    // Leaves without the exit handlers and buffered output that the child inherited from the test
    // program.
    _exit(0);
  }
  // The parent has to close its own writing end: otherwise the read below would wait for ever if
  // the child died before sending its byte, as end of file comes only when no writer is left.
  close(ready[1]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1 || c != 'y') pid = -1;
  close(ready[0]);
  return pid;
}

TEST(PrepareForWriting, SecondWriterIsRefusedUntilTheFirstDies) {
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    SCOPED_TRACE(layout->DataFileName);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(*layout, safety::SampleSlots(*layout, 8, 3));
    pid_t holder = HoldLockInChild(*layout);
    // Needed before the kill below: a process number of -1 there would send the signal to every
    // process that this one may signal.
    ASSERT_GT(holder, 0);
    BreakFreeChain(*layout);  // what the holder's unflushed work looks like
    Snapshot before = Snapshot::Take(*layout);
    std::vector<std::string> notices;
    repair::OpenResult result = repair::PrepareForWriting(*layout, &notices);
    EXPECT_EQ(result.Outcome, OpenOutcome::kInUse);
    EXPECT_EQ(result.Message, "The " + layout->Title + " (" + layout->DataFileName +
                                  ") is in use by another program");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Snapshot::Take(*layout), before) << "nothing written while refused";
    // The refused program must leave the marker in place, since it belongs to the holder.
    EXPECT_TRUE(test_support::FileExists(layout->MarkerFileName));
    EXPECT_TRUE(repair::WriterLockHeld(layout->MarkerFileName));

    kill(holder, SIGKILL);
    // The signal only starts the child's end. Waiting for it makes sure that the process is gone,
    // and its lock with it, before the lock is tested.
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(repair::WriterLockHeld(layout->MarkerFileName)) << "the system dropped the lock";
    // The file left by the killed holder no longer blocks anyone, but it still tells of an unclean
    // end, so this start repairs the broken chain.
    result = repair::PrepareForWriting(*layout, &notices);
    ASSERT_TRUE(result.Ready()) << result.Message;
    EXPECT_TRUE(result.UncleanEnd);
    EXPECT_FALSE(notices.empty());
    EXPECT_TRUE(repair::CheckDatabase(*layout).Clean());
    repair::FinishWriting(*layout);
  }
}

using test_support::RunUnprivileged;

// Permission bits do not bind the superuser, so the call runs without privileges. The broken chain
// and the marker both call for a repair, which makes the unchanged snapshot a real proof that the
// refusal comes first.
TEST(PrepareForWriting, DataSetThatCannotBeWrittenIsRefusedUntouched) {
  const struct {
    const char* what;
    const char* file;  // chmod target ("." for the directory)
    mode_t mode;
    OpenOutcome outcome;
    const char* message;
  } cases[] = {
      {"read-only data file", "qelS.DAT", 0444, OpenOutcome::kReadOnly,
       "qelS.DAT is read-only: the software database cannot be changed"},
      {"read-only index file", "qelS.IXN", 0444, OpenOutcome::kReadOnly,
       "qelS.IXN is read-only: the software database cannot be changed"},
      {"data file without read permission", "qelS.DAT", 0200, OpenOutcome::kCannotOpen,
       "qelS.DAT cannot be opened (error 5, access denied)"},
      {"read-only directory", ".", 0555, OpenOutcome::kReadOnly,
       "This directory is read-only: the software database cannot be changed here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 8, 3));
    BreakFreeChain(kSoftware);
    test_support::WriteFile("qelS.LCK", "");  // and an unclean end to tempt a repair
    // Everything is opened up to all users first, so that the one mode set from the table is the
    // only thing that can cause the refusal.
    for (const char* name : {"qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA", "qelS.LCK"}) {
      chmod(name, 0666);
    }
    chmod(".", 0777);
    Snapshot before = Snapshot::Take(kSoftware);
    chmod(c.file, c.mode);
    int code = RunUnprivileged([&] {
      std::vector<std::string> notices;
      repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
      // The outcome travels back as a number that tells which expectation failed: 1 for the
      // outcome, 2 for the message, 3 for an unexpected notice.
      if (result.Outcome != c.outcome) return 1;
      if (result.Message != c.message) return 2;
      return notices.empty() ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    chmod(c.file, 0666);
    EXPECT_EQ(Snapshot::Take(kSoftware), before);
    // A repair writes the data file anew under this name, so finding it would mean that one had
    // begun.
    EXPECT_FALSE(test_support::FileExists("qelS.DAT.rebuild-tmp"));
  }
}

TEST(PrepareForWriting, FileOfAnotherRecordSizeIsLeftToTheKitsReport) {
  for (const char* file : {"qelS.DAT", "qelS.IXN"}) {
    SCOPED_TRACE(file);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 8));
    BreakFreeChain(kSoftware);
    Bytes bytes = ReadFileBytes(file);
    // The header holds the record size as 16 bits at offset 12. The bytes were read after the
    // chain was broken, so the data file carries both changes when it is the one altered.
    keyed::format::EncodeFixed16(&bytes[12], 519);
    test_support::WriteFile(file, bytes);
    test_support::WriteFile("qelS.LCK", "");
    Snapshot before = Snapshot::Take(kSoftware);
    std::vector<std::string> notices;
    repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
    // This is no refusal: the start goes ahead without a word, and the mismatch is left to show
    // when the files are opened.
    EXPECT_TRUE(result.Ready()) << result.Message;
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Snapshot::Take(kSoftware), before) << "nothing repaired around a foreign file";
    // Abandoned, not finished, because finishing would remove the marker and the check still due
    // would be forgotten.
    repair::AbandonWriting();
    EXPECT_TRUE(test_support::FileExists("qelS.LCK"));
  }
}

TEST(PrepareForWriting, RepairOnAFullDiskRefusesAndTriesAgainNextTime) {
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 50, 5));
  BreakFreeChain(kSoftware);
  test_support::WriteFile("qelS.LCK", "");
  Bytes data = ReadFileBytes("qelS.DAT");
  test_support::FaultFiles faults;
  // Fails from the first write on, but only for the file that the repair builds beside the
  // original. The data file can therefore stay whole however the repair ends.
  faults.FailWritesFrom(1, platform::dos::kDiskWrite, "qelS.DAT.rebuild-tmp");
  std::vector<std::string> notices;
  repair::OpenResult result;
  {
    // The faults last only for this block, so the second attempt below meets a working disk.
    const platform::ScopedFileSystem installed(faults);
    result = repair::PrepareForWriting(kSoftware, &notices);
  }
  EXPECT_EQ(result.Outcome, OpenOutcome::kCannotOpen);
  EXPECT_NE(result.Message.find("qelS.DAT: could not be repaired (error 101"), std::string::npos)
      << result.Message;
  EXPECT_EQ(ReadFileBytes("qelS.DAT"), data);
  // A refusal gives the lock back but leaves the marker: another program may try at once, and it
  // will check again.
  EXPECT_FALSE(repair::WriterLockHeld("qelS.LCK"));
  EXPECT_TRUE(test_support::FileExists("qelS.LCK"));
  result = repair::PrepareForWriting(kSoftware, &notices);
  ASSERT_TRUE(result.Ready()) << result.Message;
  EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
  repair::FinishWriting(kSoftware);
}

TEST(FinishWriting, CommitsTheFourFilesBeforeRemovingTheMarker) {
  for (bool syncFails : {false, true}) {
    SCOPED_TRACE(syncFails);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 5));
    std::vector<std::string> notices;
    // Done before the fault service is installed, so that its own syncs do not enter the count.
    ASSERT_TRUE(repair::PrepareForWriting(kSoftware, &notices).Ready());
    test_support::FaultFiles faults;
    if (syncFails) faults.FailSync(3, platform::dos::kDiskWrite);
    {
      const platform::ScopedFileSystem installed(faults);
      repair::FinishWriting(kSoftware);
    }
    // One sync for each of the four files. The count is the same when the third fails, so the
    // fourth file is still brought to disk after an error.
    EXPECT_EQ(faults.Syncs(), 4);
    EXPECT_EQ(test_support::FileExists("qelS.LCK"), syncFails) << "a file not on disk keeps the marker";
    // The lock is released either way; only the marker depends on the syncs.
    EXPECT_FALSE(repair::WriterLockHeld("qelS.LCK"));
  }
}

}  // namespace
