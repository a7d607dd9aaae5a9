// Checking and repairing whole databases after the kinds of damage that a
// killed program or a power loss leaves: headers behind the records, free
// chains through live records, indexes behind or ahead of the records.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "keyed/KeyedFormat.h"
#include "platform/Files.h"
#include "repair/DatabaseCheck.h"
#include "tests/support/FaultFiles.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using repair::Bytes;
using test_support::ReadFileBytes;
using test_support::WriteFile;

// Ends each line with a newline, so a test can search all notices at once for a phrase, or print
// them when an expectation fails. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// One row of the damage table. The damage runs on a sound database in the current directory, as
// the tests here find the layout's files by their bare names, and it may change, add or remove
// files there.
struct CrashDamage {
  const char* what;
  std::function<void(const records::DatabaseLayout&)> damage;
  const char* notice;  // a notice of the repair contains this
};

// Overwrites four bytes in place, so the file keeps its length; offset must leave at least four
// bytes before the end. Record n begins at n * RecordSize with its link. The header has the place
// of record 0: the head of the free chain is at offset 0 and the free count at offset 4.
void PatchInt32(const std::string& name, std::size_t offset, std::int32_t value) {
  Bytes bytes = ReadFileBytes(name);
  keyed::format::EncodeFixed32(&bytes[offset], value);
  WriteFile(name, bytes);
}

// Slots 3, 6, 9, ... of 40 are deleted; the chain head is slot 39.
const CrashDamage kDamages[] = {
    {"a deleted slot reused, header not flushed",
     [](const records::DatabaseLayout& l) {
       // A link of 0 marks a record in use. The header still names 39 as the chain head, so until
       // it is repaired the next record added would be put over this one.
       PatchInt32(l.DataFileName, 39 * l.RecordSize, 0);  // record 39 in use again
     },
     "free chain rebuilt"},
    {"a record deleted, header not flushed",
     [](const records::DatabaseLayout& l) { PatchInt32(l.DataFileName, 1 * l.RecordSize, -1); },
     "free chain rebuilt"},
    {"free count behind", [](const records::DatabaseLayout& l) { PatchInt32(l.DataFileName, 4, 3); },
     "header corrected"},
    {"record appended, index pages not written back",
     [](const records::DatabaseLayout& l) {
       // The record goes in whole after the last one, and no index is touched, so the indexes are
       // behind the data by one record.
       Bytes data = ReadFileBytes(l.DataFileName);
       Bytes record = safety::MakeRecord(l, "NEW-1", "new dept", "n-1");
       data.insert(data.end(), record.begin(), record.end());
       WriteFile(l.DataFileName, data);
     },
     "did not match the records"},
    {"index missing", [](const records::DatabaseLayout& l) { std::remove(l.Indexes[1].FileName.c_str()); },
     "was missing and has been rebuilt"},
    {"index page torn",
     [](const records::DatabaseLayout& l) {
       Bytes index = ReadFileBytes(l.Indexes[2].FileName);
       // Bytes 1841 to 3081 are overwritten, while the first 300 bytes from offset 1541 stay as
       // they were, like a write that stopped partway.
       std::fill(index.begin() + 1541 + 300, index.begin() + 1541 * 2, 0xEE);
       WriteFile(l.Indexes[2].FileName, index);
     },
     "was damaged"},
    {"partial record appended",
     [](const records::DatabaseLayout& l) {
       Bytes data = ReadFileBytes(l.DataFileName);
       // The 200 bytes must be fewer than a record, or the remainder that the notice names would
       // be a different number.
       data.resize(data.size() + 200, 0);
       WriteFile(l.DataFileName, data);
     },
     "partial last record of 200 bytes"},
};

TEST(RepairDatabase, BringsCrashDamageBackIntoStep) {
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    for (const CrashDamage& c : kDamages) {
      SCOPED_TRACE(layout->DataFileName + std::string(": ") + c.what);
      // Declared inside the loop, so that every pairing of layout and damage starts from its own
      // directory and no files carry over from the one before.
      test_support::CurrentTempDir dir;
      safety::WriteDatabase(*layout, safety::SampleSlots(*layout, 40, 3));
      // Proves the starting point. If the fresh database already had problems, finding some after
      // the damage would show nothing.
      ASSERT_TRUE(repair::CheckDatabase(*layout).Clean())
          << Joined(repair::CheckDatabase(*layout).Problems());
      c.damage(*layout);
      // Taken after the damage, not before it, because some damage itself changes which records
      // are in use: record 39 comes back and record 1 goes. The repair has to keep what the damage
      // left.
      auto before = safety::RecordsInUse(*layout);
      repair::DatabaseCheck check = repair::CheckDatabase(*layout);
      EXPECT_FALSE(check.Clean());
      // The repair works from the check it is handed, so that check has to be made after the
      // damage. With default options no backup is expected, unlike BackupsBeforeEveryChange, which
      // sets a stamp.
      repair::RepairResult result = repair::RepairDatabase(check, {});
      EXPECT_TRUE(result.Failures.empty()) << Joined(result.Failures);
      EXPECT_NE(Joined(result.Notices).find(c.notice), std::string::npos) << Joined(result.Notices);
      for (const std::string& notice : result.Notices) EXPECT_LE(notice.size(), 71u) << notice;
      repair::DatabaseCheck after = repair::CheckDatabase(*layout);
      EXPECT_TRUE(after.Clean()) << Joined(after.Problems());
      EXPECT_EQ(safety::RecordsInUse(*layout), before) << "records in use are never changed";
      EXPECT_TRUE(result.Backups.empty());
    }
  }
}

// `copies` records under code A0, then 25 codes held twice each.
void WriteSharedKeys(const records::DatabaseLayout& layout, int copies) {
  safety::Slots slots;
  // These take records 1 to copies, so K100 follows at copies + 1 and copies + 2. With 30 copies
  // that is records 31 and 32 of 80, with 300 copies records 301 and 302 of 350. The expected
  // texts and record numbers in the tests rest on this order.
  for (int i = 0; i < copies; ++i) slots.push_back(safety::MakeRecord(layout, "A0", "d", "a"));
  for (int key = 0; key < 25; ++key) {
    for (int copy = 0; copy < 2; ++copy) {
      // Adding 100 keeps every code at three digits, K100 to K124, so their order as text is also
      // their order as numbers.
      slots.push_back(safety::MakeRecord(layout, "K" + std::to_string(100 + key), "d", "a"));
    }
  }
  safety::WriteDatabase(layout, slots);
}

// Every file of the current directory by name, with its bytes.
using Snapshot = std::map<std::string, Bytes>;

// Takes regular files only, which leaves out "." and ".." and any directory. The map sorts by
// name, so two snapshots compare equal whatever order the directory lists its files in.
Snapshot TakeSnapshot() {
  Snapshot files;
  DIR* dir = opendir(".");
  while (dirent* e = readdir(dir)) {
    struct stat st {};
    if (stat(e->d_name, &st) == 0 && S_ISREG(st.st_mode)) files[e->d_name] = ReadFileBytes(e->d_name);
  }
  closedir(dir);
  return files;
}

// Writes the files back, each block of zeros left a hole (as a sparse file
// has them).
void PutBack(const Snapshot& files) {
  constexpr std::size_t kBlock = 4096;
  // Everything goes first, including files that are not in the snapshot, such as backups or an
  // index that a repair created. The listing is complete before the first file is removed.
  for (const auto& [name, bytes] : TakeSnapshot()) std::remove(name.c_str());
  for (const auto& [name, bytes] : files) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    // Gives the file its full length before any data is written. Without this, a file ending in a
    // block of zeros would come back too short, as that block is skipped below.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      // The last block may be short: 10000 bytes are handled as 4096, 4096 and 1808.
      const std::size_t n = std::min(kBlock, bytes.size() - at);
      if (std::all_of(&bytes[at], &bytes[at] + n, [](unsigned char b) { return b == 0; })) continue;
      ASSERT_EQ(pwrite(fd, &bytes[at], n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
    }
    close(fd);
  }
}

// A data set checked in bounded memory (as one too large to hold is
// checked) gives the same counts and the same problems in the same order as
// one whose keys are sorted in memory, and its repair (its keys sorted again
// in runs on disk, where the other's come from its check) the same files
// and notices.
void ExpectBlockCheckAgrees(const records::DatabaseLayout& layout) {
  const repair::DatabaseCheck whole = repair::CheckDatabase(layout);
  // A limit of 0 makes the check stream the data file. Both checks are made before either repair,
  // so they describe the same damage.
  const repair::DatabaseCheck blocks = repair::CheckDatabase(layout, 0);
  // Makes sure that the two different ways were really taken; otherwise the comparisons below
  // would set one way against itself.
  ASSERT_FALSE(whole.DataStreamed);
  ASSERT_TRUE(blocks.DataStreamed);
  EXPECT_EQ(blocks.DataReadCode, whole.DataReadCode);
  EXPECT_EQ(blocks.DataFile.RecordCount, whole.DataFile.RecordCount);
  EXPECT_EQ(blocks.DataFile.InUse, whole.DataFile.InUse);
  EXPECT_EQ(blocks.DataFile.Deleted, whole.DataFile.Deleted);
  EXPECT_EQ(blocks.DataFile.ChainPrefix, whole.DataFile.ChainPrefix);
  EXPECT_EQ(blocks.DataFile.ChainPrefixFirst, whole.DataFile.ChainPrefixFirst);
  EXPECT_EQ(blocks.DataFile.ChainPrefixLast, whole.DataFile.ChainPrefixLast);
  EXPECT_EQ(blocks.DataFile.Problems, whole.DataFile.Problems);
  EXPECT_EQ(blocks.DataNotes, whole.DataNotes);
  for (std::size_t i = 0; i < whole.Indexes.size(); ++i) {
    SCOPED_TRACE(whole.Indexes[i].Name);
    const repair::IndexStatus& b = blocks.Indexes[i];
    const repair::IndexStatus& w = whole.Indexes[i];
    EXPECT_EQ(b.Problems, w.Problems);
    EXPECT_EQ(b.Mismatch, w.Mismatch);
    EXPECT_EQ(b.NeedsRebuild, w.NeedsRebuild);
    EXPECT_EQ(b.HeaderOurs, w.HeaderOurs);
    EXPECT_EQ(b.File.Keys, w.File.Keys);
    EXPECT_EQ(b.File.RecordsBeyond, w.File.RecordsBeyond);
    EXPECT_EQ(b.File.Depth, w.File.Depth);
    EXPECT_EQ(b.File.Pages, w.File.Pages);
    EXPECT_EQ(b.File.FreePages, w.File.FreePages);
  }
  const Snapshot damaged = TakeSnapshot();
  repair::RepairOptions options;
  // Both repairs use one stamp so that their backup names can be compared. PutBack removes the
  // first repair's backups, otherwise the second would have to add "-2" to its names.
  options.BackupStamp = "20261224-170000";
  options.SortMemoryBytes = 300;  // a few records a run
  const repair::RepairResult byWhole = repair::RepairDatabase(whole, options);
  const Snapshot repaired = TakeSnapshot();
  // The second repair must start from the damage that its check saw, not from files the first
  // repair has already mended.
  PutBack(damaged);
  const repair::RepairResult byBlocks = repair::RepairDatabase(blocks, options);
  EXPECT_EQ(byBlocks.Notices, byWhole.Notices);
  EXPECT_EQ(byBlocks.Failures, byWhole.Failures);
  EXPECT_EQ(byBlocks.Backups, byWhole.Backups);
  EXPECT_EQ(byBlocks.IndexesRebuilt, byWhole.IndexesRebuilt);
  EXPECT_EQ(byBlocks.PartialRecordBytes, byWhole.PartialRecordBytes);
  const Snapshot after = TakeSnapshot();
  // The equal count rules out an extra file, and the loop rules out a missing or different one;
  // together they show that the two directories are the same.
  EXPECT_EQ(after.size(), repaired.size());
  for (const auto& [name, bytes] : repaired) {
    EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name << " differs";
  }
  // Leaves the caller's damage in place. The test below relies on this when it checks or repairs
  // the same files again after this call.
  PutBack(damaged);
}

TEST(CheckDatabase, InBlocksFindsWhatTheWholeCheckFinds) {
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    {
      SCOPED_TRACE(layout->DataFileName + ": sound");
      test_support::CurrentTempDir dir;
      safety::WriteDatabase(*layout, safety::SampleSlots(*layout, 40, 3));
      ExpectBlockCheckAgrees(*layout);
    }
    for (const CrashDamage& c : kDamages) {
      SCOPED_TRACE(layout->DataFileName + std::string(": ") + c.what);
      test_support::CurrentTempDir dir;
      safety::WriteDatabase(*layout, safety::SampleSlots(*layout, 40, 3));
      c.damage(*layout);
      ExpectBlockCheckAgrees(*layout);
    }
  }
  // Keys that several records share, one record of each filed.
  const records::DatabaseLayout& layout = records::HardwareLayout();
  // Lives to the end of the test. The steps after the sparse block go on with the files written
  // here, while that block works in a directory of its own.
  test_support::CurrentTempDir dir;
  WriteSharedKeys(layout, 30);
  // Record 7 is one of the 30 under A0. Its link of -1 marks it deleted, but the header's chain
  // does not lead to it. That leaves 79 records in use, a number used again further down.
  PatchInt32(layout.DataFileName, 7 * layout.RecordSize, -1);  // one of them deleted unchained
  ExpectBlockCheckAgrees(layout);
  {
    // A sparse data file in which a deleted record's link begins in a hole:
    // its new link is written there too.
    SCOPED_TRACE("a link across the edge of a hole");
    const records::DatabaseLayout& software = records::SoftwareLayout();
    test_support::CurrentTempDir sparse;
    safety::WriteDatabase(software, safety::SampleSlots(software, 5));
    // Starts near the third block boundary and moves on, record by record, until one begins two
    // bytes before a boundary. This ends only if RecordSize is odd or twice an odd number; with a
    // multiple of 4 the sum could never come out even with a block.
    std::size_t n = 3 * 4096 / software.RecordSize;
    while ((n * software.RecordSize + 2) % 4096 != 0) ++n;  // bytes 0, 1 before a block, 2, 3 in it
    // Growing the file adds only zeros, so the added records have link 0 and count as in use.
    // Record n is followed by two more.
    std::filesystem::resize_file(software.DataFileName, (n + 3) * software.RecordSize);
    const int fd = open(software.DataFileName.c_str(), O_WRONLY);
    // One byte other than zero is enough to make the link nonzero, and so record n deleted. It is
    // the link's third byte, the first one past the boundary, so the two bytes before it stay
    // unwritten.
    ASSERT_EQ(pwrite(fd, "\x01", 1, static_cast<off_t>(n * software.RecordSize + 2)), 1);
    close(fd);
    ExpectBlockCheckAgrees(software);
  }
  // An index that lost every key: more differences than are listed.
  const records::IndexLayout& name = layout.Indexes[1];
  // An index image without entries: sound in itself, but every record in use is missing from it.
  WriteFile(name.FileName, safety::IndexImage({}, name.KeyLength));
  ExpectBlockCheckAgrees(layout);
  const repair::DatabaseCheck blocks = repair::CheckDatabase(layout, 0);
  // Twenty problems are listed and one line counts the rest. Of 80 records, record 7 is deleted,
  // so 79 have no key here, and 79 - 20 = 59.
  ASSERT_EQ(blocks.Indexes[1].Problems.size(), 21u);
  EXPECT_EQ(blocks.Indexes[1].Problems.back(), "... and 59 more problems of this kind");
  {
    SCOPED_TRACE("a shared key filed for its second record, a key filed that no record has");
    // Writes the whole database afresh, which undoes both the deleted record 7 and the emptied
    // index.
    WriteSharedKeys(layout, 30);  // K100 is records 31 and 32, K101 33 and 34, ...
    const records::IndexLayout& codes = layout.CodeIndex();
    // The case depends on an index that files a shared key only once, so that either record is a
    // valid choice for it.
    ASSERT_FALSE(codes.Duplicates);
    std::vector<keyed::IndexEntry> entries = {{"A0", 1}, {"K100", 32}};
    // Files each remaining code for the first of its two records: K101 for 33, and K124 for 31 +
    // 48 = 79.
    for (int key = 1; key < 25; ++key) entries.push_back({"K" + std::to_string(100 + key), 31 + 2 * key});
    // Built before ZZ9 is added, so this is the index as the repair should leave it: the stray key
    // gone and K100 still pointing at record 32.
    const Bytes filed = safety::IndexImage(entries, codes.KeyLength);
    entries.push_back({"ZZ9", 2});
    WriteFile(codes.FileName, safety::IndexImage(entries, codes.KeyLength));
    ExpectBlockCheckAgrees(layout);
    repair::RepairDatabase(repair::CheckDatabase(layout, 0), {});
    EXPECT_EQ(ReadFileBytes(codes.FileName), filed) << "K100 still filed for record 32";
  }
}

TEST(RepairDatabase, NextAddAfterRepairNeverLandsOnALiveRecord) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(layout, safety::SampleSlots(layout, 40, 3));
  // Puts record 39 in use while the header still names it as the head of the chain, the damage
  // that would let an add overwrite a live record.
  PatchInt32(layout.DataFileName, 39 * layout.RecordSize, 0);
  repair::RepairDatabase(repair::CheckDatabase(layout), {});
  Bytes data = ReadFileBytes(layout.DataFileName);
  // Walk the whole repaired chain: every member is a deleted slot.
  std::int32_t n = keyed::format::DecodeFixed32(&data[0]);
  int members = 0;
  // Follows the links from the head until -1. The assertions stop the test before a zero or
  // negative number could be used as the next record.
  while (n != -1) {
    ASSERT_GT(n, 0);
    std::int32_t link = keyed::format::DecodeFixed32(&data[static_cast<std::size_t>(n) * layout.RecordSize]);
    ASSERT_NE(link, 0) << "record " << n << " in the chain is in use";
    ASSERT_NE(n, 39);
    n = link;
    ++members;
  }
  // The count in the header has to agree with the chain as walked, not merely be plausible. Of the
  // 13 deleted slots 3, 6, ..., 39, the last is in use again, which leaves 12.
  EXPECT_EQ(members, keyed::format::DecodeFixed32(&data[4]));
  EXPECT_EQ(members, 12);  // slots 3, 6, ..., 36
}

TEST(RepairDatabase, SameCodeTwiceIsReportedAndBothRecordsKept) {
  const records::DatabaseLayout& layout = records::HardwareLayout();
  test_support::CurrentTempDir dir;
  safety::Slots slots = safety::SampleSlots(layout, 5);
  // This becomes record 6, after the five sample records, of which record 3 already has the code
  // C0002.
  slots.push_back(safety::MakeRecord(layout, "C0002", "other", "z"));
  safety::WriteDatabase(layout, slots);  // the code index files C0002 once
  repair::DatabaseCheck check = repair::CheckDatabase(layout);
  ASSERT_EQ(check.DataNotes.size(), 1u);
  EXPECT_NE(check.DataNotes[0].find("records 3, 6 have the same key \"C0002\""), std::string::npos)
      << check.DataNotes[0];
  // A shared code is a note on the data and not a fault of the index, which is in order with one
  // of the two records filed. So the repair has nothing to do and gives no notice.
  EXPECT_TRUE(check.Indexes[0].Problems.empty()) << Joined(check.Indexes[0].Problems);
  repair::RepairResult result = repair::RepairDatabase(check, {});
  EXPECT_TRUE(result.Notices.empty());
  EXPECT_EQ(safety::RecordsInUse(layout).size(), 6u);
}

// Many records under one code, and many codes shared: the notes stay short
// (ten records named per key, twenty keys, then one line for the rest).
TEST(RepairDatabase, NotesOfSharedKeysAreCapped) {
  const records::DatabaseLayout& layout = records::HardwareLayout();
  test_support::CurrentTempDir dir;
  // 26 codes are shared, A0 and the 25 K codes. Twenty get a note each and one line covers the
  // other 6, which makes the 21 notes. For A0, ten records are named and 290 counted.
  WriteSharedKeys(layout, 300);
  repair::DatabaseCheck check = repair::CheckDatabase(layout);
  ASSERT_EQ(check.DataNotes.size(), 21u) << Joined(check.DataNotes);
  std::size_t longest = 0;
  for (const std::string& note : check.DataNotes) longest = std::max(longest, note.size());
  EXPECT_LT(longest, 200u) << Joined(check.DataNotes);
  EXPECT_NE(Joined(check.DataNotes).find("records 301, 302 have the same key \"K100\""),
            std::string::npos)
      << Joined(check.DataNotes);
  EXPECT_NE(Joined(check.DataNotes)
                .find("records 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 290 more have the same key \"A0\""),
            std::string::npos)
      << Joined(check.DataNotes);
  EXPECT_NE(check.DataNotes.back().find("... and 6 more keys that several records have"),
            std::string::npos)
      << check.DataNotes.back();
}

TEST(RepairDatabase, BackupsBeforeEveryChange) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(layout, safety::SampleSlots(layout, 20, 4));
  PatchInt32(layout.DataFileName, 4, 0);
  // Read after the free count was patched, because a backup must hold the damaged file as the
  // repair found it. The index is read while still sound, as the pattern that its rebuilt form
  // must match.
  Bytes oldData = ReadFileBytes(layout.DataFileName);
  Bytes oldIndex = ReadFileBytes(layout.Indexes[0].FileName);
  Bytes index = oldIndex;
  index[1861] = 0;  // the only page loses its items
  WriteFile(layout.Indexes[0].FileName, index);
  repair::RepairOptions options;
  options.BackupStamp = "20260101-120000";
  repair::RepairResult result = repair::RepairDatabase(repair::CheckDatabase(layout), options);
  // Only the two damaged files are backed up, the data file first; the other indexes are sound and
  // get no copy.
  EXPECT_EQ(result.Backups, (std::vector<std::string>{"qelS.DAT.bak-20260101-120000",
                                                      "qelS.IXC.bak-20260101-120000"}));
  EXPECT_EQ(ReadFileBytes("qelS.DAT.bak-20260101-120000"), oldData);
  EXPECT_EQ(ReadFileBytes("qelS.IXC.bak-20260101-120000"), index);
  EXPECT_EQ(ReadFileBytes(layout.Indexes[0].FileName), oldIndex) << "rebuilt to what it was";
  // A second repair in the same second keeps the first backup.
  PatchInt32(layout.DataFileName, 4, 0);
  // Only the data file is damaged this time, so one backup is made. The stamp is the same and its
  // name is taken, so the new one gets the suffix "-2".
  result = repair::RepairDatabase(repair::CheckDatabase(layout), options);
  EXPECT_EQ(result.Backups, (std::vector<std::string>{"qelS.DAT.bak-20260101-120000-2"}));
}

TEST(RepairDatabase, FullDiskLeavesEachFileOldOrWhole) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  // Write 1 is the repaired data file, write 2 the missing index.
  for (int failingWrite = 1; failingWrite <= 2; ++failingWrite) {
    SCOPED_TRACE(failingWrite);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(layout, safety::SampleSlots(layout, 300, 7));
    PatchInt32(layout.DataFileName, 4, 0);
    std::remove(layout.Indexes[1].FileName.c_str());
    // Holds the file with its wrong free count, which is what must still be there if the first
    // write fails.
    Bytes data = ReadFileBytes(layout.DataFileName);
    test_support::FaultFiles faults;
    faults.FailWritesFrom(failingWrite, platform::dos::kDiskWrite);
    repair::RepairResult result;
    {
      // The failing disk is in force only inside this block. The comparisons and the final repair
      // after it need a disk that works, and faults must outlive this object.
      const platform::ScopedFileSystem installed(faults);
      result = repair::RepairDatabase(repair::CheckDatabase(layout), {});
    }
    // One failure is expected in both rounds, although two files need work. When the data file
    // cannot be written, the index stays missing without a failure of its own.
    ASSERT_EQ(result.Failures.size(), 1u);
    EXPECT_NE(result.Failures[0].find("disk full"), std::string::npos) << result.Failures[0];
    keyed::DataFileCheck dataCheck =
        keyed::CheckDataFile("qelS.DAT", ReadFileBytes(layout.DataFileName), layout.RecordSize);
    // If write 1 fails, the old data file must be there byte for byte. If write 2 fails, the data
    // file is already replaced and must be sound.
    if (failingWrite == 1) {
      EXPECT_EQ(ReadFileBytes(layout.DataFileName), data);
    } else {
      EXPECT_TRUE(dataCheck.Problems.empty()) << Joined(dataCheck.Problems);
    }
    EXPECT_FALSE(test_support::FileExists(layout.Indexes[1].FileName));
    EXPECT_FALSE(test_support::FileExists("qelS.DAT.rebuild-tmp"));
    EXPECT_FALSE(test_support::FileExists("qelS.IXN.rebuild-tmp"));
    // Once the disk has room again, the repair completes.
    repair::RepairDatabase(repair::CheckDatabase(layout), {});
    EXPECT_TRUE(repair::CheckDatabase(layout).Clean());
  }
}

}  // namespace

// A data set checked in blocks, repaired on a disk that is full: every file
// as it was, no temporary left, and the failure said.
TEST(RepairDatabase, InBlocksAFullDiskLeavesEveryFileAsItWas) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  const std::string full = "(error 101, disk write error or disk full); it is unchanged";
  struct Case {
    const char* what;
    bool dataDamaged;
    // Decides which write comes first for an index. With 32 MiB the keys are sorted in memory and
    // the index pages are the first to fail; with 300 bytes the sort needs scratch space on disk
    // and fails there.
    std::size_t sortMemory;
    std::string failure;
  };
  const Case cases[] = {
      {"data file and index, the copy of the data fails", true, 32u << 20,
       "qelS.DAT: could not be repaired " + full},
      {"index, its pages fail", false, 32u << 20, "qelS.IXN: could not be rebuilt " + full},
      {"index, the sort's scratch space fails", false, 300, "qelS.IXN: could not be rebuilt " + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::CurrentTempDir dir;
    safety::WriteDatabase(layout, safety::SampleSlots(layout, 300, 7));
    if (c.dataDamaged) PatchInt32(layout.DataFileName, 4, 0);
    std::remove(layout.Indexes[1].FileName.c_str());
    // Taken after the damage and the removal, so the comparison at the end asks for the damaged
    // state, not the sound one.
    const Snapshot before = TakeSnapshot();
    test_support::FaultFiles faults;
    faults.FailWritesFrom(1, platform::dos::kDiskWrite);
    repair::RepairOptions options;
    options.SortMemoryBytes = c.sortMemory;
    repair::RepairResult result;
    {
      const platform::ScopedFileSystem installed(faults);
      // The check already runs with the failing disk installed, and its limit of 0 sends it
      // through the data in blocks.
      const repair::DatabaseCheck check = repair::CheckDatabase(layout, 0);
      ASSERT_TRUE(check.DataStreamed);
      result = repair::RepairDatabase(check, options);
    }
    // Exactly one failure, also in the first case, where the data file and an index both need
    // repair: once the data file fails, the index is not reported.
    EXPECT_EQ(result.Failures, std::vector<std::string>{c.failure});
    EXPECT_TRUE(result.Notices.empty()) << Joined(result.Notices);
    // Shows that the injected fault was really met, so the unchanged files are not just the result
    // of a repair that wrote nothing.
    EXPECT_GT(faults.Failures(), 0);
    // Compares names as well as bytes, so a temporary file left behind would show up as an extra
    // entry.
    EXPECT_TRUE(TakeSnapshot() == before);
  }
}
