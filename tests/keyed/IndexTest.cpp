// Index key operations at the level of the cursor and the bytes on disk.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

// Drives one index through its cursor. The helpers turn the kit's reference parameters and the
// global StatusOk into return values that can be compared in one step.
class IndexTest : public KitTest {
 public:
  // NextKey / PrevKey as (ok, key, record).
  struct Got {
    bool ok;
    std::string key;
    std::int32_t record;
    bool operator==(const Got&) const = default;
  };

 protected:
  void Make(std::uint8_t keyLength, bool duplicates) {
    keyed::MakeIndex(index_, "t.ix", keyLength, duplicates ? 1 : 0);
    ASSERT_TRUE(keyed::StatusOk);
  }
  bool Add(std::string key, std::int32_t record) {
    // AddKey may shorten the key it is given. Here it works on this function's copy, so the
    // caller's string stays as it was.
    keyed::AddKey(index_, record, key);
    return keyed::StatusOk;
  }
  Got Next() {
    // The odd starting values show whether a failing call left the variables alone: an untouched
    // result still reads "-" and -9.
    Got g{false, "-", -9};
    keyed::NextKey(index_, g.record, g.key);
    g.ok = keyed::StatusOk;
    return g;
  }
  Got Prev() {
    Got g{false, "-", -9};
    keyed::PrevKey(index_, g.record, g.key);
    g.ok = keyed::StatusOk;
    return g;
  }
  std::vector<std::pair<std::string, std::int32_t>> All() {
    std::vector<std::pair<std::string, std::int32_t>> all;
    keyed::ResetKeyCursor(index_);
    // The reset puts the cursor before the first entry, and the loop ends at the first failure. It
    // must not go on from there, because the next call would start over at the first entry.
    for (Got g = Next(); g.ok; g = Next()) all.emplace_back(g.key, g.record);
    return all;
  }
  keyed::IndexFile index_;
};

// Declared ahead of the tests so that the comparison macros find it and print a Got in readable
// form; the body stands at the end.
void PrintTo(const IndexTest::Got& g, std::ostream* os);

TEST_F(IndexTest, KeyOrderIsUnsignedBytesShorterFirst) {
  Make(20, false);
  // E9 is 233 as an unsigned byte and sorts after b, which is 98. Compared as signed it would be
  // negative and come first. AB comes before ABC because it is a prefix of it.
  for (const char* key : {"b", "ABC", "a", "AB", "B", "Z", "\xE9"}) ASSERT_TRUE(Add(key, 1));
  std::vector<std::string> keys;
  for (const auto& entry : All()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"AB", "ABC", "B", "Z", "a", "b", "\xE9"}));
}

TEST_F(IndexTest, DuplicatesAreOrderedByRecordAndPairsAreUnique) {
  Make(20, true);
  EXPECT_TRUE(Add("K", 7));
  EXPECT_TRUE(Add("K", 3));
  // With duplicates allowed, key and record together must be unique. The same key with another
  // record is accepted, the same pair a second time is not.
  EXPECT_FALSE(Add("K", 3));
  keyed::FlushIndex(index_);
  const std::string bytes = ReadFileIfAny("t.ix");
  // Pages are 64 * 20 + 581 = 1861 bytes for this key length and page 0 is the header, so page 1
  // starts at byte 1861.
  const std::size_t page = 1861;  // the root is page 1
  EXPECT_EQ(static_cast<unsigned char>(bytes[page]), 2) << "ItemCount";
  EXPECT_EQ(At32(bytes, page + 5), 3);
  // An item takes L + 9 bytes, 29 here. Record 3 was added second but stands in the first slot, so
  // items are kept sorted on the page.
  EXPECT_EQ(At32(bytes, page + 5 + 29), 7);
  // The key is stored 8 bytes into its item, as a length byte followed by the characters.
  EXPECT_EQ(bytes.substr(page + 13, 2), std::string("\x01K", 2));
  EXPECT_EQ(All(), (std::vector<std::pair<std::string, std::int32_t>>{{"K", 3}, {"K", 7}}));
}

TEST_F(IndexTest, ShorterKeyLengthPacksItemsOnDisk) {
  Make(15, true);
  ASSERT_TRUE(Add(std::string(15, 'x'), 11));
  ASSERT_TRUE(Add("y", 12));
  keyed::CloseIndex(index_);
  const std::string bytes = ReadFileIfAny("t.ix");
  // The header page and the root, each 64 * 15 + 581 = 1541 bytes.
  ASSERT_EQ(bytes.size(), 2u * 1541);
  const std::size_t page = 1541;
  EXPECT_EQ(At32(bytes, page + 5), 11);
  EXPECT_EQ(bytes[page + 13], 15);
  EXPECT_EQ(bytes.substr(page + 14, 15), std::string(15, 'x'));
  EXPECT_EQ(At32(bytes, page + 5 + 24), 12) << "second item at 5 + (L + 9)";
  EXPECT_EQ(bytes.substr(page + 5 + 24 + 8, 3), std::string("\x01y\0", 3)) << "zeros after the key";
  // Two items of 24 bytes follow the 5 bytes at the start of the page. Everything after those 53
  // bytes must be zero, not leftovers from memory.
  EXPECT_EQ(bytes.substr(page + 5 + 2 * 24), std::string(1541 - 5 - 48, '\0')) << "unused slots zero";
}

TEST_F(IndexTest, LongKeysAreCutInTheCallersVariable) {
  Make(20, false);
  std::string key = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  std::int32_t record = 5;
  keyed::AddKey(index_, record, key);
  EXPECT_EQ(key, "ABCDEFGHIJKLMNOPQRST");
  // The probe is longer than the stored key but is cut to 20 characters in the same way, and only
  // so do the two match.
  std::string probe = "ABCDEFGHIJKLMNOPQRST-more";
  std::int32_t found = 0;
  keyed::FindKey(index_, found, probe);
  EXPECT_TRUE(keyed::StatusOk);
  EXPECT_EQ(probe, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(found, 5);
  EXPECT_EQ(All(), (std::vector<std::pair<std::string, std::int32_t>>{{"ABCDEFGHIJKLMNOPQRST", 5}}));
}

TEST_F(IndexTest, EmptyIndexDeliversNothingEveryTime) {
  Make(20, false);
  // Repeated because a failure at either end resets the cursor, and the call after it would
  // deliver an entry if there were one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Next(), (Got{false, "-", -9}));
    EXPECT_EQ(Prev(), (Got{false, "-", -9}));
  }
  std::string key = "A";
  std::int32_t record = -9;
  keyed::SearchKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
  keyed::FindKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
  keyed::DeleteKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
  // None of the three failing calls may touch the record variable.
  EXPECT_EQ(record, -9);
}

TEST_F(IndexTest, NextAndPrevFailOnceAtEitherEndThenWrap) {
  Make(20, false);
  Add("B", 2);
  Add("A", 1);
  Add("C", 3);
  EXPECT_EQ(Next(), (Got{true, "A", 1}));
  EXPECT_EQ(Next(), (Got{true, "B", 2}));
  EXPECT_EQ(Next(), (Got{true, "C", 3}));
  // The failure at the end happens once and puts the cursor back before the first entry, so the
  // next call gives A again. Going backwards from A works the same way and wraps to C.
  EXPECT_EQ(Next(), (Got{false, "-", -9}));
  EXPECT_EQ(Next(), (Got{true, "A", 1}));
  EXPECT_EQ(Prev(), (Got{false, "-", -9}));
  EXPECT_EQ(Prev(), (Got{true, "C", 3}));
  EXPECT_EQ(Prev(), (Got{true, "B", 2}));
}

TEST_F(IndexTest, SearchKeyPositionsAtFirstKeyNotLess) {
  Make(20, true);
  Add("M", 4);
  Add("M", 2);
  Add("P", 1);
  struct Case {
    std::string probe;
    bool ok;
    std::string key;
    std::int32_t record;
  };
  // M was added with record 4 first, yet the search gives record 2, the lowest of the equal keys.
  // N is absent and moves on to P. Nothing follows Q, so its variables stay unchanged.
  const Case cases[] = {{"A", true, "M", 2}, {"M", true, "M", 2}, {"N", true, "P", 1}, {"Q", false, "Q", -9}};
  for (const Case& c : cases) {
    std::string key = c.probe;
    std::int32_t record = -9;
    keyed::SearchKey(index_, record, key);
    EXPECT_EQ(keyed::StatusOk, c.ok) << c.probe;
    EXPECT_EQ(key, c.key) << c.probe;
    EXPECT_EQ(record, c.record) << c.probe;
  }
  // Past the last key: the cursor is reset, PrevKey gives the last entry.
  EXPECT_EQ(Prev(), (Got{true, "P", 1}));
}

TEST_F(IndexTest, FindKeyWithDuplicatesDeliversLowestRecordThenNextOnes) {
  Make(20, true);
  for (std::int32_t r : {9, 4, 12}) Add("DEPT", r);
  Add("ZED", 1);
  std::string key = "DEPT";
  std::int32_t record = 0;
  keyed::FindKey(index_, record, key);
  EXPECT_TRUE(keyed::StatusOk);
  // Record 4 is the lowest of 9, 4 and 12, and the cursor is left on it, so Next goes on through
  // the other records of the same key.
  EXPECT_EQ(record, 4);
  EXPECT_EQ(Next(), (Got{true, "DEPT", 9}));
  EXPECT_EQ(Next(), (Got{true, "DEPT", 12}));
  // An absent key: the search lands on the next bigger key, which differs.
  key = "DEPU";
  keyed::FindKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
}

TEST_F(IndexTest, FindKeyAbsentLeavesVariablesAndCursorOnGreatestSmaller) {
  Make(20, false);
  // The key's character code doubles as the record number, so B is stored with record 66.
  for (const char* k : {"B", "D", "F"}) Add(k, k[0]);
  struct Case {
    std::string probe;
    Got next;
  };
  // After a failed search for E the cursor is on D, so Next gives F. For A it is before the first
  // entry and Next gives B. For G it is on F, the last key, so Next fails.
  const Case cases[] = {{"E", {true, "F", 'F'}}, {"A", {true, "B", 'B'}}, {"G", {false, "-", -9}}};
  for (const Case& c : cases) {
    std::string key = c.probe;
    std::int32_t record = -1;
    keyed::FindKey(index_, record, key);
    EXPECT_FALSE(keyed::StatusOk);
    EXPECT_EQ(key, c.probe);
    EXPECT_EQ(record, -1);
    EXPECT_EQ(Next(), c.next) << c.probe;
  }
}

TEST_F(IndexTest, AddKeyOfPresentKeyIsRefusedAndResetsTheCursor) {
  Make(20, false);
  Add("A", 1);
  Add("B", 2);
  EXPECT_EQ(Next(), (Got{true, "A", 1}));
  EXPECT_EQ(Next(), (Got{true, "B", 2}));
  EXPECT_FALSE(Add("A", 5));
  // The cursor was on B, the last entry. Without the reset made by the refused addition, Next
  // would fail here.
  EXPECT_EQ(Next(), (Got{true, "A", 1}));
  EXPECT_EQ(All().size(), 2u);
}

TEST_F(IndexTest, DeleteKeyWithoutDuplicatesGoesByKeyAlone) {
  Make(20, false);
  Add("A", 1);
  Add("B", 2);
  std::string key = "B";
  // Record 99 does not belong to B. It is ignored because keys are unique here, and the variable
  // then receives the record that was deleted, 2.
  std::int32_t record = 99;
  keyed::DeleteKey(index_, record, key);
  EXPECT_TRUE(keyed::StatusOk);
  EXPECT_EQ(record, 2);
  keyed::DeleteKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
  EXPECT_EQ(All(), (std::vector<std::pair<std::string, std::int32_t>>{{"A", 1}}));
}

TEST_F(IndexTest, DeleteKeyWithDuplicatesNeedsTheRecord) {
  Make(20, true);
  Add("A", 1);
  Add("A", 2);
  std::string key = "A";
  // The key exists but not with record 3, so nothing is deleted. Picking some other entry with
  // this key would remove the wrong one.
  std::int32_t record = 3;
  keyed::DeleteKey(index_, record, key);
  EXPECT_FALSE(keyed::StatusOk);
  record = 2;
  keyed::DeleteKey(index_, record, key);
  EXPECT_TRUE(keyed::StatusOk);
  EXPECT_EQ(All(), (std::vector<std::pair<std::string, std::int32_t>>{{"A", 1}}));
}

TEST_F(IndexTest, DeletingEveryKeyLeavesRootZeroAndTheLength) {
  Make(20, false);
  const int n = 3000;  // three levels
  for (int i = 0; i < n; ++i) ASSERT_TRUE(Add("k" + std::to_string(i), i + 1));
  keyed::FlushIndex(index_);
  const std::size_t length = ReadFileIfAny("t.ix").size();
  // The full tree is verified first, so a fault found at the end can be put down to the deletions.
  EXPECT_TRUE(keyed::VerifyIndexFile("t.ix", 20, false).empty());
  for (int i = 0; i < n; ++i) {
    std::string key = "k" + std::to_string(i);
    std::int32_t record = 0;
    keyed::DeleteKey(index_, record, key);
    ASSERT_TRUE(keyed::StatusOk) << key;
    ASSERT_EQ(record, i + 1);
  }
  keyed::CloseIndex(index_);
  const std::string bytes = ReadFileIfAny("t.ix");
  EXPECT_EQ(At32(bytes, 8), 0) << "RootPage";
  // Deleting doesn't shorten the file. Emptied pages go onto the free chain and stay in place for
  // later use.
  EXPECT_EQ(bytes.size(), length);
  // The length divided by 1861 gives the number of pages; less the header page, all of them must
  // be counted as free.
  EXPECT_EQ(At32(bytes, 4), static_cast<std::int32_t>(length / 1861 - 1)) << "every page freed";
  EXPECT_EQ(keyed::VerifyIndexFile("t.ix", 20, false), std::vector<std::string>{});
}

TEST_F(IndexTest, ReopenedIndexKeepsEntriesAndFreedPagesAreReused) {
  Make(15, true);
  // There are 50 different keys with 10 records each, 500 entries in all.
  for (int i = 0; i < 500; ++i) Add("r" + std::to_string(i % 50), i + 1);
  for (int i = 0; i < 400; ++i) {
    std::string key = "r" + std::to_string(i % 50);
    // Key and record are computed as they were when added, since an index with duplicates deletes
    // only an exact pair. The first 400 entries go and 100 remain.
    std::int32_t record = i + 1;
    keyed::DeleteKey(index_, record, key);
    ASSERT_TRUE(keyed::StatusOk);
  }
  keyed::CloseIndex(index_);
  const std::size_t length = ReadFileIfAny("t.ix").size();
  keyed::OpenIndex(index_, "t.ix", 15, 1);
  ASSERT_TRUE(keyed::StatusOk);
  EXPECT_EQ(All().size(), 100u);
  // With the remaining 100 this makes 400 entries, fewer than the 500 the file once held. The free
  // chain read back from disk can therefore supply the pages needed.
  for (int i = 0; i < 300; ++i) Add("s" + std::to_string(i), i + 1);
  keyed::CloseIndex(index_);
  EXPECT_EQ(ReadFileIfAny("t.ix").size(), length) << "freed pages taken before new ones";
  EXPECT_TRUE(keyed::VerifyIndexFile("t.ix", 15, true).empty());
}

void PrintTo(const IndexTest::Got& g, std::ostream* os) {
  *os << "{" << (g.ok ? "true" : "false") << ", \"" << g.key << "\", " << g.record << "}";
}

}  // namespace
}  // namespace keyed_test
