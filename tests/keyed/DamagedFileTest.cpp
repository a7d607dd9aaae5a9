// Damaged and hostile files: each inconsistency the kit can see ends in the
// report with the damaged-file code and the file and record concerned;
// bytes without meaning (garbage in them) change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "tests/keyed/KeyedFixture.h"
#include "tests/support/CaseNames.h"

namespace keyed_test {
namespace {

constexpr int kPage = 1861;  // key length 20
// An item has a 4-byte child link at 4, the key's length at 8 and 20 key bytes from 9 on: 9 + 20 =
// 29. A page is 5 bytes and 64 items, 5 + 64 * 29 = 1861.
constexpr std::size_t kItem = 29;

// Page 0 is the header, and items count from 1. The 5 bytes are the item count and the link to the
// leftmost child. ItemAt(2, 34) is 3722 + 5 + 957 = 4684.
std::size_t ItemAt(int page, int item) { return std::size_t(page) * kPage + 5 + std::size_t(item - 1) * kItem; }

// A data file of 20-byte records 1..6 with 2 and 3 deleted (chain 3, 2), and
// an index of 65 keys k00..k64: leaves 1 (k00..k31) and 2 (k33..k64) under
// root 3 (k32).
class DamagedFileTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", 20);
    std::int32_t n = 0;
    for (int i = 1; i <= 6; ++i) keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), 20).data());
    // A deleted record goes to the head of the free chain, so deleting 3 last makes it the first
    // to be used again.
    keyed::DeleteRec(data, 2);
    keyed::DeleteRec(data, 3);
    keyed::CloseFile(data);
    keyed::IndexFile index;
    keyed::MakeIndex(index, "i.ix", 20, 0);
    // 64 keys fill one page and the 65th splits it: 32 stay, the middle one goes up to a new root,
    // and 32 go to a new leaf.
    for (int i = 0; i < 65; ++i) {
      std::string key = Key(i);
      std::int32_t record = i + 1;
      keyed::AddKey(index, record, key);
    }
    keyed::CloseIndex(index);
    dataBytes_ = ReadFileIfAny("d.dat");
    indexBytes_ = ReadFileIfAny("i.ix");
    // The damages and the garbage test name pages by number, so a tree built otherwise has to stop
    // the test here.
    ASSERT_EQ(At32(indexBytes_, 8), 3);
    ASSERT_EQ(indexBytes_.size(), 4u * kPage);
    FreshKit();
  }
  static std::string Key(int i) { return (i < 10 ? "k0" : "k") + std::to_string(i); }

  std::string dataBytes_, indexBytes_;
};

struct Damage {
  const char* what;
  bool onIndex;                                 // the mutation's file
  std::function<void(std::string&)> mutate;
  std::function<void(keyed::DataFile&, keyed::IndexFile&)> use;
  std::int32_t record;                          // the record the report names
};
// googletest finds this through the namespace of Damage and prints the description where it would
// otherwise print the struct's bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

void OpenBoth(keyed::DataFile& d, keyed::IndexFile& i) {
  keyed::OpenFile(d, "d.dat", 20);
  keyed::OpenIndex(i, "i.ix", 20, 0);
}
// Two additions use up the chain, record 3 and then 2, so the links of both are read.
void AddTwo(keyed::DataFile& d, keyed::IndexFile& i) {
  OpenBoth(d, i);
  std::int32_t n = 0;
  keyed::AddRec(d, n, Record(9, 20).data());
  keyed::AddRec(d, n, Record(9, 20).data());
}
// NextKey on an index just opened starts at the lowest key, and running out of keys clears
// StatusOk. In an intact file the walk reads the root and both leaves.
void WalkAll(keyed::DataFile& d, keyed::IndexFile& i) {
  OpenBoth(d, i);
  std::int32_t n = 0;
  std::string key;
  do keyed::NextKey(i, n, key); while (keyed::StatusOk);
}
// k50 is above the root's k32, so the search goes right, through the child link of the root's item
// 1.
void SearchHigh(keyed::DataFile& d, keyed::IndexFile& i) {
  OpenBoth(d, i);
  std::int32_t n = 0;
  std::string key = "k50";
  keyed::SearchKey(i, n, key);
}
// k05 is below k32, so this reads the root and then leaf 1.
void FindLow(keyed::DataFile& d, keyed::IndexFile& i) {
  OpenBoth(d, i);
  std::int32_t n = 0;
  std::string key = "k05";
  keyed::FindKey(i, n, key);
}

// The use of a case has to reach its damage. Header damage shows on opening, as record 0. The
// first four bytes of a data record link the free chain, and 0 there means in use. A child outside
// the file is reported by the number wanted, 99, not by the page with the link. Offset 10 in an
// item is the key's second character: k01 becomes k91 and stands before k02.
const Damage kDamages[] = {
    {"data free head outside the file", false, [](std::string& b) { Put32(b, 0, 99); }, OpenBoth, 0},
    {"data free count without a chain", false, [](std::string& b) { Put32(b, 0, -1); }, OpenBoth, 0},
    {"data free count above the chain", false, [](std::string& b) { Put32(b, 4, 5); }, AddTwo, 2},
    {"data free chain cycle", false, [](std::string& b) { Put32(b, 2 * 20, 3); }, AddTwo, 2},
    {"data free link outside the file", false, [](std::string& b) { Put32(b, 3 * 20, 1000); }, AddTwo, 3},
    {"data record in use in the chain", false, [](std::string& b) { Put32(b, 3 * 20, 0); }, AddTwo, 3},
    {"index root outside the file", true, [](std::string& b) { Put32(b, 8, 50); }, OpenBoth, 0},
    {"index free head outside the file", true, [](std::string& b) { Put32(b, 0, 77); Put32(b, 4, 1); }, OpenBoth, 0},
    {"item count above 64", true, [](std::string& b) { b[3 * kPage] = 65; }, FindLow, 3},
    {"key length above L", true, [](std::string& b) { b[ItemAt(1, 1) + 8] = 21; }, WalkAll, 1},
    {"child outside the file", true, [](std::string& b) { Put32(b, 3 * kPage + 1, 99); }, WalkAll, 99},
    {"child cycle to the root", true, [](std::string& b) { Put32(b, 3 * kPage + 1, 3); }, WalkAll, 3},
    {"internal page at leaf depth", true, [](std::string& b) { Put32(b, ItemAt(3, 1) + 4, 3); }, SearchHigh, 3},
    {"keys out of order", true, [](std::string& b) { b[ItemAt(1, 2) + 10] = '9'; }, FindLow, 1},
    {"leaf with a child link", true, [](std::string& b) { Put32(b, ItemAt(1, 5) + 4, 2); }, FindLow, 1},
};

class DamageCase : public DamagedFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageCase, EndsInTheDamagedFileReport) {
  const Damage& d = GetParam();
  std::string bytes = d.onIndex ? indexBytes_ : dataBytes_;
  d.mutate(bytes);
  WriteFile(d.onIndex ? "i.ix" : "d.dat", bytes);
  keyed::DataFile data;
  keyed::IndexFile index;
  ASSERT_TRUE(EndsInReport([&] { d.use(data, index); })) << d.what;
  const std::vector<std::string> lines = ErrorFileLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "Error " + std::to_string(keyed::kDamagedFile));
  EXPECT_EQ(lines[4], std::string("File: ") + (d.onIndex ? "i.ix" : "d.dat"));
  EXPECT_EQ(lines[5], "Record: " + std::to_string(d.record));
  // The damaged file's header is not written back.
  EXPECT_EQ(ReadFileIfAny(d.onIndex ? "i.ix" : "d.dat").substr(0, 14), bytes.substr(0, 14));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageCase, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return test_support::CaseName(info.param.what); });

TEST_F(DamagedFileTest, VerifyNamesEachDamage) {
  for (const Damage& d : kDamages) {
    std::string bytes = d.onIndex ? indexBytes_ : dataBytes_;
    d.mutate(bytes);
    WriteFile(d.onIndex ? "i.ix" : "d.dat", bytes);
    const auto problems = d.onIndex ? keyed::VerifyIndexFile("i.ix", 20, false) : keyed::VerifyDataFile("d.dat", 20);
    EXPECT_FALSE(problems.empty()) << d.what;
    // Both files are put back, so that a problem found comes from the damage of its own round; the
    // checks after the loop show that the intact files give none.
    WriteFile("d.dat", dataBytes_);
    WriteFile("i.ix", indexBytes_);
  }
  EXPECT_TRUE(keyed::VerifyDataFile("d.dat", 20).empty());
  EXPECT_TRUE(keyed::VerifyIndexFile("i.ix", 20, false).empty());
}

// A partial last record (what a full disk can leave) is no record: the
// file's records are the whole ones, and an append takes the partial one's
// place. Verify still names it, for the writer's start-up check.
TEST_F(DamagedFileTest, PartialLastRecordIsIgnored) {
  WriteFile("d.dat", dataBytes_ + "1234567");
  WriteFile("i.ix", indexBytes_ + std::string(100, '\x5A'));
  EXPECT_FALSE(keyed::VerifyDataFile("d.dat", 20).empty());
  EXPECT_FALSE(keyed::VerifyIndexFile("i.ix", 20, false).empty());
  keyed::DataFile d;
  keyed::IndexFile i;
  OpenBoth(d, i);
  EXPECT_TRUE(keyed::StatusOk);
  // The file has 140 bytes and 7 stray ones: 7 whole records of 20, record 0 among them. Less that
  // one and the two deleted ones, 4 are in use.
  EXPECT_EQ(keyed::FileRecordCount(d), 7);
  EXPECT_EQ(keyed::UsedRecordCount(d), 4);
  std::vector<unsigned char> record(20);
  keyed::GetRec(d, 6, record.data());
  EXPECT_EQ(record[4], 6);
  std::vector<std::string> keys;
  std::int32_t n = 0;
  std::string key;
  for (keyed::NextKey(i, n, key); keyed::StatusOk; keyed::NextKey(i, n, key)) keys.push_back(key);
  EXPECT_EQ(keys.size(), 65u);

  keyed::AddRec(d, n, Record(8, 20).data());  // takes 3 from the chain
  keyed::AddRec(d, n, Record(8, 20).data());  // 2
  keyed::AddRec(d, n, Record(9, 20).data());  // appended over the partial one
  // With the chain used up, the next number is 7, the count of whole records, and its 20 bytes
  // start at 140, over the 7 stray ones. The file then has 160 bytes.
  EXPECT_EQ(n, 7);
  keyed::CloseFile(d);
  keyed::CloseIndex(i);
  EXPECT_EQ(ReadFileIfAny("d.dat").size(), 8u * 20);
  EXPECT_TRUE(keyed::VerifyDataFile("d.dat", 20).empty());
}

// Record 0 of an empty file, or of one shorter than the header, cannot be
// read whole: code 100, as for any read that transfers no whole record.
TEST_F(DamagedFileTest, FileWithoutAWholeHeaderGivesCode100) {
  const struct {
    const char* what;
    bool onIndex;
    std::string bytes;
  } cases[] = {{"empty data file", false, ""},
               {"empty index file", true, ""},
               {"data file shorter than its header", false, std::string(10, '\0')},
               {"index file of a header only in part", true, indexBytes_.substr(0, 100)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file not under test is whole. OpenBoth opens the data file first, so an index case gets
    // past it to the index.
    WriteFile("d.dat", c.onIndex ? dataBytes_ : c.bytes);
    WriteFile("i.ix", c.onIndex ? c.bytes : indexBytes_);
    keyed::DataFile data;
    keyed::IndexFile index;
    ASSERT_TRUE(EndsInReport([&] { OpenBoth(data, index); }));
    const std::vector<std::string> lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2].substr(0, 10), "Error 100:");
    EXPECT_EQ(lines[4], std::string("File: ") + (c.onIndex ? "i.ix" : "d.dat"));
    EXPECT_EQ(lines[5], "Record: 0");
    EXPECT_EQ(ReadFileIfAny(c.onIndex ? "i.ix" : "d.dat"), c.bytes) << "nothing written";
    keyed::InitKit();
  }
}

// Garbage in the tails of deleted records, in unused item slots, in key
// bytes beyond each key's length and in the unused pages' bytes.
TEST_F(DamagedFileTest, GarbageInMeaninglessBytesChangesNothing) {
  std::string data = dataBytes_;
  // The first 4 bytes stay, being the chain link of a deleted record; the other 16 have no
  // meaning.
  for (int r : {2, 3}) data.replace(std::size_t(r) * 20 + 4, 16, 16, '\xA5');
  std::string index = indexBytes_;
  for (int page = 1; page <= 3; ++page) {
    const int count = static_cast<unsigned char>(index[std::size_t(page) * kPage]);
    for (int item = 1; item <= 64; ++item) {
      const std::size_t at = ItemAt(page, item);
      if (item > count) {
        index.replace(at, kItem, kItem, '\x5A');
      } else {
        const int length = static_cast<unsigned char>(index[at + 8]);
        // The length byte ends the key's meaning: for a key of 3 characters, bytes 12 to 28 of the
        // item, 17 in number, are overwritten.
        index.replace(at + 9 + std::size_t(length), std::size_t(20 - length), std::size_t(20 - length), '\xC3');
      }
    }
  }
  WriteFile("d.dat", data);
  WriteFile("i.ix", index);
  EXPECT_TRUE(keyed::VerifyDataFile("d.dat", 20).empty());
  EXPECT_TRUE(keyed::VerifyIndexFile("i.ix", 20, false).empty());

  keyed::DataFile d;
  keyed::IndexFile i;
  OpenBoth(d, i);
  std::vector<std::string> keys;
  std::int32_t n = 0;
  std::string key;
  for (keyed::NextKey(i, n, key); keyed::StatusOk; keyed::NextKey(i, n, key)) keys.push_back(key);
  ASSERT_EQ(keys.size(), 65u);
  for (int k = 0; k < 65; ++k) EXPECT_EQ(keys[std::size_t(k)], Key(k));
  keyed::AddRec(d, n, Record(7, 20).data());
  EXPECT_EQ(n, 3);
  // k99 comes after k64 and goes into leaf 2, which has 32 items and takes one more without a
  // split. That page is written again with 33 items, which makes slot 34 the first unused one,
  // checked below.
  key = "k99";
  keyed::AddKey(i, n, key);
  EXPECT_TRUE(keyed::StatusOk);
  keyed::CloseIndex(i);
  keyed::CloseFile(d);
  EXPECT_TRUE(keyed::VerifyIndexFile("i.ix", 20, false).empty());
  // The page written again has zeros in its meaningless bytes.
  const std::string after = ReadFileIfAny("i.ix");
  const std::size_t unused = ItemAt(2, 34);
  EXPECT_EQ(after.substr(unused, kItem), std::string(kItem, '\0'));
  const int count = static_cast<unsigned char>(after[std::size_t(2) * kPage]);
  ASSERT_EQ(count, 33);
  for (int item = 1; item <= count; ++item) {
    const std::size_t at = ItemAt(2, item);
    const std::size_t length = static_cast<unsigned char>(after[at + 8]);
    EXPECT_EQ(after.substr(at + 9 + length, 20 - length), std::string(20 - length, '\0')) << "item " << item;
  }
}

}  // namespace
}  // namespace keyed_test
