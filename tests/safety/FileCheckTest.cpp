// The whole-file checks against hand-made damage, and the index builder
// against the fill and depth rules.
#include <gtest/gtest.h>

#include <functional>

#include "keyed/KeyedFormat.h"
#include "keyed/Verify.h"
#include "repair/FileRecords.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using repair::Bytes;
using keyed::IndexEntry;

constexpr int kSize = 498;

// The data file after adding records 1, 2, 3 and deleting 2 then 3.
Bytes DataAfterTwoDeletes() {
  // Four records of kSize bytes: the header as record 0, then records 1 to 3, so record n starts
  // at n * kSize. A record whose first four bytes are zero counts as in use.
  Bytes data(4 * kSize, 0);
  // The free chain starts at the record deleted last: the header names 3, record 3 links to 2, and
  // record 2 holds -1, which ends the chain. The count at offset 4 has to agree with those two
  // records.
  keyed::format::EncodeFixed32(&data[0], 3);
  keyed::format::EncodeFixed32(&data[4], 2);
  keyed::format::EncodeFixed16(&data[12], kSize);
  keyed::format::EncodeFixed32(&data[3 * kSize], 2);
  keyed::format::EncodeFixed32(&data[2 * kSize], -1);
  data[kSize + 10] = 'x';  // record 1 in use with some content
  return data;
}

bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& p : problems) {
    if (p.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

TEST(DataFileCheck, SoundFileWithDeletedRecords) {
  keyed::DataFileCheck check = keyed::CheckDataFile("qelS.DAT", DataAfterTwoDeletes(), kSize);
  EXPECT_TRUE(check.Problems.empty()) << Joined(check.Problems);
  EXPECT_EQ(check.RecordCount, 4);
  EXPECT_EQ(std::vector<std::int32_t>(check.InUse.begin(), check.InUse.end()), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(std::vector<std::int32_t>(check.Deleted.begin(), check.Deleted.end()),
            (std::vector<std::int32_t>{2, 3}));
  EXPECT_FALSE(check.HeaderWrong || check.ChainWrong);
}

TEST(DataFileCheck, NewEmptyFileIsSound) {
  Bytes data(kSize, 0);
  keyed::format::EncodeFixed32(&data[0], -1);
  keyed::format::EncodeFixed16(&data[12], kSize);
  keyed::DataFileCheck check = keyed::CheckDataFile("qelS.DAT", data, kSize);
  EXPECT_TRUE(check.Problems.empty()) << Joined(check.Problems);
  EXPECT_TRUE(check.InUse.empty());
}

// One way to spoil the image of DataAfterTwoDeletes. `reported` is part of a problem line that
// must appear, and `chainWrong` tells whether the free chain itself must be judged wrong, not just
// a header field or the file's length.
struct DataDamage {
  const char* what;
  std::function<void(Bytes&)> damage;
  const char* reported;
  bool chainWrong;
};

TEST(DataFileCheck, ReportsEachKindOfDamage) {
  // The offsets are those of the header (0 free head, 4 free count, 8 root page, 12 record size)
  // and of the link that opens a deleted record. Where a zero is written over the link of record
  // 3, the record turns into one in use while the header still names it as free.
  const DataDamage cases[] = {
      {"free head at a record in use", [](Bytes& d) { keyed::format::EncodeFixed32(&d[0], 1); },
       "record 1, which is in use", true},
      {"free head left behind after a reuse",
       [](Bytes& d) { keyed::format::EncodeFixed32(&d[3 * kSize], 0); }, "record 3, which is in use", true},
      {"stale free count", [](Bytes& d) { keyed::format::EncodeFixed32(&d[4], 1); },
       "FreeCount is 1 but the free chain holds 2", false},
      {"deleted record outside the chain",
       [](Bytes& d) {
         // The chain is now record 2 alone and the count of 1 agrees with it, so only record 3
         // gives the damage away: its first bytes still hold the link to 2, which marks it
         // deleted.
         keyed::format::EncodeFixed32(&d[0], 2);
         keyed::format::EncodeFixed32(&d[4], 1);
       },
       "record 3 is marked deleted but is not in the free chain", true},
      {"link beyond the file", [](Bytes& d) { keyed::format::EncodeFixed32(&d[3 * kSize], 9); },
       "links to record 9, outside the file", true},
      {"link to the header", [](Bytes& d) { keyed::format::EncodeFixed32(&d[2 * kSize], 0); },
       "record 2, which is in use", true},
      {"chain in a circle", [](Bytes& d) { keyed::format::EncodeFixed32(&d[2 * kSize], 3); },
       "runs in a circle at record 3", true},
      {"partial last record", [](Bytes& d) { d.resize(d.size() + 100, 0); },
       "partial record of 100 bytes", false},
      {"another record size", [](Bytes& d) { keyed::format::EncodeFixed16(&d[12], 519); },
       "gives record size 519, not 498", false},
      {"root page in a data file", [](Bytes& d) { keyed::format::EncodeFixed32(&d[8], 4); },
       "RootPage is 4", false},
      {"header padding not zero", [](Bytes& d) { d[300] = 1; }, "not zero after its first 14",
       false},
      {"shorter than a header", [](Bytes& d) { d.resize(13); }, "too short", false},
  };
  for (const DataDamage& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = DataAfterTwoDeletes();
    c.damage(data);
    keyed::DataFileCheck check = keyed::CheckDataFile("qelS.DAT", data, kSize);
    EXPECT_TRUE(Mentions(check.Problems, c.reported)) << Joined(check.Problems);
    EXPECT_TRUE(Mentions(check.Problems, "qelS.DAT: ")) << "problems name the file";
    EXPECT_EQ(check.ChainWrong, c.chainWrong);
    EXPECT_TRUE(check.HeaderWrong || check.PartialTailBytes != 0);
  }
}

// Makes entries for records 1 to `count`. With duplicates, seven entries in a row share a key: i =
// 0 to 6 give K0000000 for records 1 to 7, and i = 7 starts K0000001.
std::vector<IndexEntry> NumberedEntries(int count, bool duplicates) {
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i) {
    // With duplicates, runs of equal keys over several pages.
    int k = duplicates ? i / 7 : i;
    char key[24];
    // Seven digits with leading zeros make the byte order of the keys their numeric order; the
    // largest count here, 274625, needs six.
    std::snprintf(key, sizeof key, "K%07d", k);
    entries.push_back({key, i + 1});
  }
  keyed::SortEntries(&entries);
  return entries;
}

TEST(IndexBuilder, BuildsSoundTreesOfEveryHeight) {
  // Levels follow from the page capacity: 64 keys in one page, 64 + 65 x 64
  // in two levels, 64 + 65 x 4,224 in three.
  const struct {
    // The counts sit on both sides of each limit: 64 and 65, 4224 and 4225, 274624 and 274625,
    // where one entry more costs a level.
    int count;
    int depth;
  } cases[] = {{0, 0},       {1, 1},       {63, 1},      {64, 1},      {65, 2},
               {97, 2},      {2176, 2},    {4224, 2},    {4225, 3},    {10000, 3},
               {274624, 3},  {274625, 4}};
  for (bool duplicates : {false, true}) {
    for (auto c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + (duplicates ? " with duplicates" : ""));
      std::vector<IndexEntry> entries = NumberedEntries(c.count, duplicates);
      for (int keyLength : {15, 20}) {
        Bytes image = safety::IndexImage(entries, keyLength);
        // The last argument is the number of records in the data file with its header, so count +
        // 1 makes record `count` the highest an entry may name.
        keyed::IndexFileCheck check =
            keyed::CheckIndexFile("qelS.IXN", image, keyLength, duplicates, c.count + 1);
        ASSERT_TRUE(check.Problems.empty()) << Joined(check.Problems);
        EXPECT_EQ(check.Entries, entries);
        EXPECT_EQ(check.Depth, c.depth);
        EXPECT_EQ(check.FreePages, 0);
        // A page is 64 items of keyLength + 9 bytes with 5 bytes before them, 64 x 9 + 5 = 581,
        // and the file is a whole number of such pages.
        EXPECT_EQ(image.size() % (64 * keyLength + 581), 0u);
      }
    }
  }
}

TEST(IndexBuilder, EmptyIndexIsOneHeaderRecord) {
  Bytes image = safety::IndexImage({}, 20);
  ASSERT_EQ(image.size(), 1861u);
  // An empty index has -1 for no free page, a free count of 0, and root page 0, which can stand
  // for no tree because page 0 is the header.
  EXPECT_EQ(keyed::format::DecodeFixed32(&image[0]), -1);
  EXPECT_EQ(keyed::format::DecodeFixed32(&image[4]), 0);
  EXPECT_EQ(keyed::format::DecodeFixed32(&image[8]), 0);
  EXPECT_EQ(keyed::format::DecodeFixed16(&image[12]), 1861);
  // The header record has the size of a page, so it shrinks with the key length: 64 x 15 + 581 =
  // 1541.
  EXPECT_EQ(safety::IndexImage({}, 15).size(), 1541u);
}

constexpr int kKey = 20;
constexpr int kPage = 64 * kKey + 581;
// An item is the record number in 4 bytes, the child link in 4, the key length in 1 and then the
// key: 29 bytes for a key of 20.
constexpr int kItem = kKey + 9;

// A two-level index of 200 keys: root page and four leaves.
struct TwoLevelIndex {
  Bytes image = safety::IndexImage(NumberedEntries(200, false), kKey);
  std::int32_t Root() const { return keyed::format::DecodeFixed32(&image[8]); }
  // Page 0 is the header. The pointer goes into `image` and is stale once the image is resized.
  unsigned char* Page(std::int32_t n) { return &image[static_cast<std::size_t>(n) * kPage]; }
  // Reads the link from the image as it is now, so a link already overwritten gives its new value.
  // Child(2) is the link of the root's second item, at 5 + 29 + 4 = 38 bytes into the page.
  std::int32_t Child(int i) {  // 0 = LeftChild of the root
    unsigned char* root = Page(Root());
    return keyed::format::DecodeFixed32(i == 0 ? root + 1 : root + 5 + (i - 1) * kItem + 4);
  }
  // Items are numbered from 1 and start behind the count byte and the four bytes of LeftChild.
  unsigned char* Item(std::int32_t page, int i) { return Page(page) + 5 + (i - 1) * kItem; }
};

struct IndexDamage {
  const char* what;
  std::function<void(TwoLevelIndex&)> damage;
  const char* reported;
};

// The check of an index file read page by page from disk (each page read
// over the last one), with the entries its consumer was given.
struct PagedCheck {
  keyed::IndexFileCheck Check;
  std::vector<IndexEntry> Consumed;
};

PagedCheck CheckPaged(const Bytes& image, bool duplicates, std::int32_t dataRecords) {
  test_support::TempDir dir("paged");
  test_support::WriteFile(dir.Path("qelS.IXC"), image);
  repair::FileRecords pages(dir.Path("qelS.IXC"));
  PagedCheck paged;
  paged.Check = keyed::CheckIndexFile("qelS.IXC", pages, kKey, duplicates, dataRecords,
                                      [&paged](const IndexEntry& entry) { paged.Consumed.push_back(entry); });
  // A damaged index is still a file that can be read; a code here would mean that a wild link or a
  // cut file led to a failed read instead of a reported problem.
  EXPECT_EQ(pages.Error(), 0);
  return paged;
}

// The paged check finds what the check of the whole bytes finds, in the same
// words and order, and hands on the same entries in the same order.
void ExpectPagedAgrees(const Bytes& image, bool duplicates, std::int32_t dataRecords) {
  const keyed::IndexFileCheck whole = keyed::CheckIndexFile("qelS.IXC", image, kKey, duplicates, dataRecords);
  const PagedCheck paged = CheckPaged(image, duplicates, dataRecords);
  EXPECT_EQ(paged.Check.Problems, whole.Problems);
  EXPECT_EQ(paged.Consumed, whole.Entries);
  EXPECT_TRUE(paged.Check.Entries.empty());
  EXPECT_EQ(paged.Check.Keys, static_cast<std::int64_t>(whole.Entries.size()));
  EXPECT_EQ(paged.Check.Depth, whole.Depth);
  EXPECT_EQ(paged.Check.FreePages, whole.FreePages);
  EXPECT_EQ(paged.Check.RecordsBeyond, whole.RecordsBeyond);
}

TEST(IndexFileCheck, ReportsEachKindOfDamage) {
  const IndexDamage cases[] = {
      {"leaf under the fill rule", [](TwoLevelIndex& x) { x.Page(x.Child(0))[0] = 10; },
       "needs at least 32"},
      {"item count above 64", [](TwoLevelIndex& x) { x.Page(x.Child(1))[0] = 65; },
       "claims 65 items"},
      {"keys swapped in a leaf",
       [](TwoLevelIndex& x) {
         // Only the key bytes at offset 9 change places; record numbers and lengths stay. The keys
         // all have 8 characters, so both items remain well formed.
         std::swap_ranges(x.Item(x.Child(0), 3) + 9, x.Item(x.Child(0), 3) + 9 + kKey,
                          x.Item(x.Child(0), 4) + 9);
       },
       "keys out of order"},
      {"child reached twice",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Root(), 1) + 4, x.Child(0)); },
       "reached twice"},
      {"child beyond the file",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Root(), 1) + 4, 77); },
       "names page 77, outside the file"},
      {"root beyond the file", [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(&x.image[8], 99); },
       "root page 99 lies outside"},
      {"tree page in the free chain",
       [](TwoLevelIndex& x) {
         keyed::format::EncodeFixed32(&x.image[0], x.Child(2));
         keyed::format::EncodeFixed32(&x.image[4], 1);
       },
       "both in the tree and in the free chain"},
      {"free chain in a circle",
       [](TwoLevelIndex& x) {
         // The image grows from 6 pages to 7, so `extra` is 6, a free page that links to itself.
         // Page is called only after the resize, since that may move the bytes.
         x.image.resize(x.image.size() + kPage, 0);
         std::int32_t extra = static_cast<std::int32_t>(x.image.size() / kPage) - 1;
         keyed::format::EncodeFixed32(x.Page(extra), extra);
         keyed::format::EncodeFixed32(&x.image[0], extra);
         keyed::format::EncodeFixed32(&x.image[4], 1);
       },
       "runs in a circle"},
      {"key length above the index's", [](TwoLevelIndex& x) { x.Item(x.Child(1), 2)[8] = 21; },
       "key length 21, above 20"},
      {"item naming record 0",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Child(1), 2), 0); },
       "names record 0, outside the data file"},
      {"truncated", [](TwoLevelIndex& x) { x.image.resize(x.image.size() - 100); },
       "not a whole number"},
      {"another page size", [](TwoLevelIndex& x) { keyed::format::EncodeFixed16(&x.image[12], 1541); },
       "page size 1541, not 1861"},
      {"page neither in tree nor free",
       [](TwoLevelIndex& x) { x.image.resize(x.image.size() + kPage, 0); },
       "neither in the tree nor in the free chain"},
      {"leaf turned into an internal page",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Page(x.Child(0)) + 1, x.Child(1)); },
       "mixes child links"},
      {"empty root", [](TwoLevelIndex& x) { x.Page(x.Root())[0] = 0; }, "holds no item"},
  };
  for (const IndexDamage& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLevelIndex index;
    // The index must be sound before the damage, or the problem found could have another cause.
    // 201 is 200 records and the header.
    ASSERT_TRUE(keyed::CheckIndexFile("qelS.IXC", index.image, kKey, false, 201).Problems.empty());
    c.damage(index);
    keyed::IndexFileCheck check = keyed::CheckIndexFile("qelS.IXC", index.image, kKey, false, 201);
    EXPECT_TRUE(Mentions(check.Problems, c.reported)) << Joined(check.Problems);
    ExpectPagedAgrees(index.image, false, 201);
  }
}

// Damage that stops the walk going on in order, read page by page: each
// says what the check of the whole bytes says, the first of its lines
// exactly so.
TEST(IndexFileCheck, PagedWalkOfABrokenTree) {
  // Words a key the way a problem line does, as quoted text and record number, from item i of the
  // page: number at offset 0, length at 8, key from 9.
  const auto key = [](TwoLevelIndex& x, std::int32_t page, int i) {
    const unsigned char* item = x.Item(page, i);
    return "\"" + std::string(reinterpret_cast<const char*>(item + 9), item[8]) + "\" (record " +
           std::to_string(keyed::format::DecodeFixed32(item)) + ")";
  };
  const struct {
    const char* what;
    std::function<void(TwoLevelIndex&)> damage;
    std::function<std::string(TwoLevelIndex&)> first;  // of the problems
  } cases[] = {
      {"a child link back to the root (a cycle)",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Root(), 2) + 4, x.Root()); },
       [](TwoLevelIndex& x) { return "qelS.IXC: page " + std::to_string(x.Root()) + " is reached twice in the tree"; }},
      {"a child link to the header record",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Page(x.Root()) + 1, 0); },
       [](TwoLevelIndex& x) { return "qelS.IXC: page " + std::to_string(x.Root()) + " mixes child links with empty ones"; }},
      {"a child link below the first page",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Root(), 1) + 4, -5); },
       [](TwoLevelIndex&) { return std::string("qelS.IXC: a child link names page -5, outside the file"); }},
      {"a child link beyond the last page",
       [](TwoLevelIndex& x) { keyed::format::EncodeFixed32(x.Item(x.Root(), 3) + 4, 1 << 30); },
       [](TwoLevelIndex&) {
         return std::string("qelS.IXC: a child link names page 1073741824, outside the file");
       }},
      {"two leaves swapped: keys out of order across pages",
       [](TwoLevelIndex& x) {
         // Both links are read before either is written: Child reads the live image, so Child(1)
         // after the first write would already give `two`, and both items would name one leaf.
         const std::int32_t one = x.Child(1), two = x.Child(2);
         keyed::format::EncodeFixed32(x.Item(x.Root(), 1) + 4, two);
         keyed::format::EncodeFixed32(x.Item(x.Root(), 2) + 4, one);
       },
       [key](TwoLevelIndex& x) {
         // The root's second item comes after the last of the leaf now in
         // its place, which sorts after it.
         const std::int32_t leaf = x.Child(1);
         return "qelS.IXC: keys out of order at page " + std::to_string(x.Root()) + " item 2: " +
                key(x, x.Root(), 2) + " after " + key(x, leaf, x.Page(leaf)[0]);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLevelIndex index;
    // The cases write to items up to the root's third, so it must have at least three.
    ASSERT_GE(index.Page(index.Root())[0], 3);
    c.damage(index);
    const PagedCheck paged = CheckPaged(index.image, false, 201);
    ASSERT_FALSE(paged.Check.Problems.empty());
    EXPECT_EQ(paged.Check.Problems[0], c.first(index)) << Joined(paged.Check.Problems);
    ExpectPagedAgrees(index.image, false, 201);
  }
}

TEST(IndexFileCheck, DuplicatesMustBeAllowedAndOrderedByRecord) {
  std::vector<IndexEntry> entries = {{"ACCT", 3}, {"ACCT", 7}, {"B", 1}};
  // Three entries fit in one page, so page 1 is the root and its items start at kPage + 5. The 8
  // data records allow numbers up to 7, the highest used.
  Bytes image = safety::IndexImage(entries, 20);
  EXPECT_TRUE(keyed::CheckIndexFile("x", image, 20, true, 8).Problems.empty());
  // Without duplicates a key must be greater than the one before it, so the second ACCT is already
  // out of order.
  EXPECT_TRUE(Mentions(keyed::CheckIndexFile("x", image, 20, false, 8).Problems, "out of order"));
  // Records 7 then 3 under one key break the order of duplicates.
  keyed::format::EncodeFixed32(&image[kPage + 5], 7);
  keyed::format::EncodeFixed32(&image[kPage + 5 + kItem], 3);
  EXPECT_TRUE(Mentions(keyed::CheckIndexFile("x", image, 20, true, 8).Problems, "out of order"));
}

TEST(CompareEntries, NamesMissingAndExtraKeys) {
  std::vector<IndexEntry> actual = {{"A", 1}, {"B", 2}, {"D", 9}};
  std::vector<IndexEntry> expected = {{"A", 1}, {"B", 2}, {"C", 3}};
  std::vector<std::string> problems = keyed::CompareEntries("qel.IXC", actual, expected);
  // C stands only in `expected` and D only in `actual`, so each gives one line; A and B match and
  // give none.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_TRUE(Mentions(problems, "lacks key \"C\" of record 3"));
  EXPECT_TRUE(Mentions(problems, "holds key \"D\" for record 9"));
  EXPECT_TRUE(keyed::CompareEntries("qel.IXC", expected, expected).empty());
}

TEST(CompareEntries, LongListsAreCut) {
  std::vector<IndexEntry> expected;
  // The numbers 1000 to 1099 have the same width, so the keys are in order without a sort.
  for (int i = 0; i < 100; ++i) expected.push_back({"K" + std::to_string(1000 + i), i + 1});
  std::vector<std::string> problems = keyed::CompareEntries("qel.IXC", {}, expected, 20);
  // 20 problems are written out and one line sums up the rest: 100 - 20 = 80.
  ASSERT_EQ(problems.size(), 21u);
  EXPECT_EQ(problems.back(), "... and 80 more problems of this kind");
}

}  // namespace
