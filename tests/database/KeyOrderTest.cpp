// The readers' index orders, made from the data file alone, are the orders
// the index files give when they are in step: for every index of both
// layouts, over keys that differ only in case, that are prefixes of one
// another, that hold bytes above 127, that are cut to the key length or
// empty, with equal keys in slots reused out of turn; over many batches of
// the records read, each slot with its own record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/ReadPass.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"
#include "tests/support/TempDir.h"

namespace {

using Record = std::vector<std::uint8_t>;

constexpr database::RecordOrder kOrders[] = {database::RecordOrder::kCode, database::RecordOrder::kDepartment,
                                             database::RecordOrder::kAsdp};

// Text of up to `most` characters from a few that sort apart in telling
// ways: upper before lower case, a blank and a digit before both, bytes
// above 127 after them all.
std::string Text(std::mt19937& random, int most) {
  static const std::string kCharacters = "aAbB 0~\xE9\x80";
  std::string text(std::uniform_int_distribution<int>(0, most)(random), ' ');
  for (char& c : text) c = kCharacters[std::uniform_int_distribution<std::size_t>(0, kCharacters.size() - 1)(random)];
  return text;
}

Record NewRecord(const records::DatabaseLayout& layout, std::mt19937& random, std::set<std::string>& codes) {
  Record record(static_cast<std::size_t>(layout.RecordSize), 0);
  std::string code;
  do code = Text(random, 20); while (code.empty() || !codes.insert(code).second);
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
  records::SetFieldText(record.data(), layout.NameIndex().KeyField, Text(random, 15));
  records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, Text(random, 15));
  return record;
}

// A data set of several index pages' worth of records, some deleted and
// their slots taken again by later records.
void MakeDataSet(const records::DatabaseLayout& layout, int records = 400) {
  std::mt19937 random(24);
  std::set<std::string> codes;
  database::Database db(layout);
  db.FlushOnlyOnClose();
  ASSERT_EQ(db.OpenOrMake().Outcome, database::OpenOutcome::kMade);
  for (int i = 0; i < records; ++i) {
    Record record = NewRecord(layout, random, codes);
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
    ASSERT_TRUE(keyed::StatusOk);
  }
  for (std::int32_t slot = 3; slot < records; slot += 7) {
    Record record(static_cast<std::size_t>(layout.RecordSize));
    keyed::GetRec(db.Data(), slot, record.data());
    std::string failed;
    ASSERT_TRUE(db.Delete(slot, record.data(), &failed)) << failed;
  }
  for (int i = 0; i < 30; ++i) {
    Record record = NewRecord(layout, random, codes);
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
  }
  db.Close();
}

std::vector<std::int32_t> SlotsAsTheIndexFilesThem(const records::DatabaseLayout& layout, std::size_t index) {
  database::Database db(layout);
  EXPECT_TRUE(db.OpenData() && db.OpenIndex(index));
  std::vector<std::int32_t> slots;
  std::int32_t slot = 0;
  std::string key;
  for (keyed::NextKey(db.Index(index), slot, key); keyed::StatusOk; keyed::NextKey(db.Index(index), slot, key)) {
    slots.push_back(slot);
  }
  keyed::StatusOk = true;
  db.Close();
  return slots;
}

class KeyOrder : public ::testing::TestWithParam<const records::DatabaseLayout*> {};

TEST_P(KeyOrder, IsTheOrderOfTheIndexInStep) {
  const records::DatabaseLayout& layout = *GetParam();
  test_support::CurrentTempDir dir;
  keyed::InitKit();
  MakeDataSet(layout);
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(layout.Indexes[index].FileName);
    std::vector<std::int32_t> visited;
    ASSERT_TRUE(database::ForEachRecord(layout, kOrders[index],
                                        [&](std::int32_t slot, const std::uint8_t*) { visited.push_back(slot); }));
    EXPECT_EQ(visited.size(), 400u - 57u + 30u);
    EXPECT_EQ(visited, SlotsAsTheIndexFilesThem(layout, index));
  }
}

// Records are read a batch of keys at a time in slot order: over several
// batches each slot still comes with its own record, in the index's order.
TEST_P(KeyOrder, EachSlotWithItsRecordOverManyBatches) {
  const records::DatabaseLayout& layout = *GetParam();
  test_support::CurrentTempDir dir;
  keyed::InitKit();
  MakeDataSet(layout, 5000);
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(layout.Indexes[index].FileName);
    std::vector<std::int32_t> visited;
    int wrong = 0;
    ASSERT_TRUE(database::ForEachRecord(layout, kOrders[index], [&](std::int32_t slot, const std::uint8_t* record) {
      visited.push_back(slot);
      Record own(static_cast<std::size_t>(layout.RecordSize));
      EXPECT_TRUE(database::ReadSlot(layout, slot, own.data(), database::RecordReads::kOnce));
      wrong += std::equal(own.begin(), own.end(), record) ? 0 : 1;
    }));
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(visited.size(), 4000u);
    EXPECT_EQ(visited, SlotsAsTheIndexFilesThem(layout, index));
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, KeyOrder,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
