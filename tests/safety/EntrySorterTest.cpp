// The external sort of index entries: the same order as keyed::SortEntries
// however the entries are split into runs, nothing left on disk, and each
// failure of the scratch space reported with its code.
#include "repair/EntrySorter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/FaultFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using keyed::IndexEntry;

// Names in `directory` other than "." and "..".
std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  // A directory that cannot be opened comes back as one made-up name, so a test that expects an
  // empty listing fails instead of passing on a directory it never read.
  if (dir == nullptr) return {"cannot list " + directory};
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Next gives false both at the end and after a failure, so a short list alone does not tell which;
// the tests ask Error() or the code from Finish() as well. The sorter is left at its end, and a
// second Drain needs Rewind first.
std::vector<IndexEntry> Drain(repair::EntrySorter& sorter) {
  std::vector<IndexEntry> out;
  IndexEntry entry;
  while (sorter.Next(&entry)) out.push_back(entry);
  return out;
}

// Makes keys of 0 to 20 bytes and records 1 to 500. The generator's sequence is fixed by its seed,
// so a case that fails fails again with the same entries.
std::vector<IndexEntry> RandomEntries(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i) {
    std::string key(random() % 21, '\0');
    // Few distinct bytes, upper and lower case and high bytes among them, so
    // that keys are often equal or share long prefixes.
    static const char kBytes[] = "aAbB \x80\xE9z";
    // The - 1 leaves out the terminating zero of the literal, so keys are drawn from the eight
    // bytes written above.
    for (char& c : key) c = kBytes[random() % (sizeof kBytes - 1)];
    entries.push_back({key, static_cast<std::int32_t>(random() % 500 + 1)});
  }
  return entries;
}

// Keys of any bytes, so that every byte of the first eight takes many
// values; with `sharedHead`, all alike in those eight and apart after them.
std::vector<IndexEntry> WideEntries(int count, unsigned seed, bool sharedHead) {
  std::mt19937 random(seed);
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i) {
    std::string key(random() % 21, '\0');
    for (char& c : key) c = static_cast<char>(random() % 256);
    if (sharedHead) key = "PLOVER-9" + key.substr(0, 12);
    entries.push_back({key, static_cast<std::int32_t>(random() % 100000 + 1)});
  }
  return entries;
}

struct SortCase {
  const char* name;
  std::vector<IndexEntry> entries;
  // Handed to the sorter as its memory limit. A small value such as 1 or 200 forces runs onto the
  // disk, while 1 << 20 is meant to hold the whole list.
  std::size_t memoryBytes;
};

// Entries in order already, then (when `lastOutOfOrder`) one that is not.
std::vector<IndexEntry> InOrder(int count, unsigned seed, bool lastOutOfOrder) {
  std::vector<IndexEntry> entries = RandomEntries(count, seed);
  keyed::SortEntries(&entries);
  // The empty key with record 1, the lowest that RandomEntries gives, belongs at the front, so an
  // order that held for all earlier entries breaks at the last moment.
  if (lastOutOfOrder) entries.push_back({"", 1});
  return entries;
}

TEST(EntrySorter, GivesTheOrderOfSortEntries) {
  const std::vector<SortCase> cases = {
      {"empty", {}, 1 << 20},
      {"one entry", {{"PRINTER-07", 12}}, 1 << 20},
      {"equal keys, records out of order", {{"K", 9}, {"K", 2}, {"J", 30}, {"K", 5}, {"K", 2}}, 1 << 20},
      {"more entries than one run holds", RandomEntries(3000, 7), 200},
      {"one entry a run", RandomEntries(50, 8), 1},
      {"many runs of equal keys", std::vector<IndexEntry>(700, IndexEntry{"SAME", 4}), 64},
      // More runs than one merge takes: merged in groups first, twice over.
      {"runs merged in two passes first", RandomEntries(5000, 9), 1},
      {"in order already", InOrder(3000, 10, false), 200},
      {"in order but the last", InOrder(3000, 11, true), 1 << 20},
      {"in order but the last, in runs", InOrder(3000, 12, true), 200},
      {"keys apart in their first eight bytes", WideEntries(5000, 13, false), 1 << 20},
      {"keys alike in their first eight bytes", WideEntries(3000, 14, true), 1 << 20},
      {"keys of any bytes, in runs", WideEntries(4000, 15, false), 4096},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir("sorter");
    std::vector<IndexEntry> expected = c.entries;
    keyed::SortEntries(&expected);
    repair::EntrySorter sorter(dir.Path(), c.memoryBytes);
    for (const IndexEntry& e : c.entries) sorter.Add(e.Key, e.Record);
    ASSERT_EQ(sorter.Finish(), 0);
    EXPECT_EQ(sorter.Count(), c.entries.size());
    EXPECT_TRUE(Listing(dir.Path()).empty());  // scratch space has no name
    EXPECT_EQ(Drain(sorter), expected);
    EXPECT_EQ(sorter.Error(), 0);
    IndexEntry after;
    EXPECT_FALSE(sorter.Next(&after));
    sorter.Rewind();  // read twice
    EXPECT_EQ(Drain(sorter), expected);
  }
}

TEST(EntrySorter, AFailingScratchSpaceIsReportedWithItsCode) {
  // Far more than 256 bytes of entries, so the blocks below with that limit need scratch space,
  // while the last block's 1 << 20 holds them all.
  const std::vector<IndexEntry> entries = RandomEntries(400, 3);
  {
    SCOPED_TRACE("full disk");
    test_support::TempDir dir("sorter");
    test_support::FaultFiles faults;
    platform::ScopedFileSystem installed(faults);
    faults.FailWritesFrom(1, platform::dos::kDiskWrite);
    // Declared after the fault service and its installation, the sorter is destroyed before both
    // and never outlives the files it works through.
    repair::EntrySorter sorter(dir.Path(), 256);
    for (const IndexEntry& e : entries) sorter.Add(e.Key, e.Record);
    // Add gives back nothing here, so a write that failed during an Add has to be remembered and
    // reported by Finish.
    EXPECT_EQ(sorter.Finish(), platform::dos::kDiskWrite);
    EXPECT_EQ(sorter.Error(), platform::dos::kDiskWrite);
    // After a failure no entries may come out, since a partial list would look like a complete
    // shorter one.
    EXPECT_TRUE(Drain(sorter).empty());
    EXPECT_GT(faults.Failures(), 0);
  }
  {
    SCOPED_TRACE("no such directory");
    test_support::TempDir dir("sorter");
    repair::EntrySorter sorter(dir.Path("gone"), 256);
    for (const IndexEntry& e : entries) sorter.Add(e.Key, e.Record);
    EXPECT_EQ(sorter.Finish(), platform::dos::kPathNotFound);
    EXPECT_TRUE(Drain(sorter).empty());
  }
  {
    SCOPED_TRACE("read-only directory");
    test_support::TempDir dir("sorter");
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    // Root is not held back by the directory's mode, so the sort runs without privileges. Its two
    // checks travel back as one status: 0 when both hold, 1 otherwise.
    const int status = test_support::RunUnprivileged([&] {
      repair::EntrySorter sorter(dir.Path(), 256);
      for (const IndexEntry& e : entries) sorter.Add(e.Key, e.Record);
      return sorter.Finish() == platform::dos::kAccessDenied && Drain(sorter).empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Listing(dir.Path()).empty());
  }
  {
    SCOPED_TRACE("fits in memory: the disk is never asked");
    test_support::TempDir dir("sorter");
    // The same missing directory as above, now with enough memory: success shows that no scratch
    // file was needed.
    repair::EntrySorter sorter(dir.Path("gone"), 1 << 20);
    for (const IndexEntry& e : entries) sorter.Add(e.Key, e.Record);
    EXPECT_EQ(sorter.Finish(), 0);
    EXPECT_EQ(Drain(sorter).size(), entries.size());
  }
}

}  // namespace
