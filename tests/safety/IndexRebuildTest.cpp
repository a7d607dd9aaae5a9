// The rebuild of an index (keys sorted in runs on disk, or taken from the
// check that sorted them already; pages written as they are filled) writes
// the very bytes of the index built from all its entries at once, around
// the counts where the tree gains a level.
#include "repair/IndexRebuild.h"

#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "keyed/RecordSet.h"
#include "platform/Files.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

// `count` records with keys drawn from few letters (codes shared now and
// then, other keys often), in no order.
safety::Slots RandomSlots(const records::DatabaseLayout& layout, int count, unsigned seed) {
  std::mt19937 random(seed);
  auto text = [&random](std::size_t length) {
    std::string s(length, ' ');
    for (char& c : s) c = "ABCab 7"[random() % 7];
    return s;
  };
  safety::Slots slots;
  for (int i = 0; i < count; ++i) {
    slots.push_back(safety::MakeRecord(layout, text(random() % 5 + 4), text(random() % 12), text(random() % 18)));
  }
  return slots;
}

TEST(IndexRebuild, WritesTheBytesOfTheWholeBuild) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  // 64 and 65: one leaf and two; 4224 and 4225: two levels full and three.
  for (int count : {0, 1, 64, 65, 4224, 4225, 2917, 40000}) {
    SCOPED_TRACE(count);
    test_support::CurrentTempDir dir;
    // The whole build (of the lowest record of a shared code) is what
    // WriteDatabase files.
    const safety::Slots slots = RandomSlots(layout, count, static_cast<unsigned>(count));
    safety::WriteDatabase(layout, slots);
    keyed::RecordSet inUse(count + 1);
    for (int n = 1; n <= count; ++n) inUse.Insert(n);
    for (const records::IndexLayout& index : layout.Indexes) {
      for (bool sortedBefore : {false, true}) {
        SCOPED_TRACE(index.FileName + (sortedBefore ? ", keys sorted before" : ", keys sorted in runs"));
        repair::IndexRebuildInput input;
        input.DataName = layout.DataFileName;
        input.RecordSize = layout.RecordSize;
        input.InUse = &inUse;
        input.Layout = &index;
        input.MemoryBytes = 4096;  // a few hundred keys a run
        // As the check leaves them: sorted in memory, and read to the end.
        repair::EntrySorter sorted;
        for (int n = 1; n <= count; ++n) sorted.Add(records::KeyOfRecord(index, slots[n - 1]->data()), n);
        ASSERT_EQ(sorted.Finish(), 0);
        for (keyed::IndexEntry entry; sorted.Next(&entry);) {
        }
        if (sortedBefore) input.Sorted = &sorted;
        std::unique_ptr<platform::File> out;
        ASSERT_EQ(platform::Files().Open("rebuilt", platform::OpenMode::kCreate, &out), 0);
        ASSERT_EQ(repair::WriteIndexFromRecords(input, *out), 0);
        out->Close();
        EXPECT_TRUE(test_support::ReadFileBytes("rebuilt") == test_support::ReadFileBytes(index.FileName));
      }
    }
  }
}

}  // namespace
