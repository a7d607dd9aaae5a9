// The staged writer qel import writes through gives the files the records'
// own operations give: the same data file, byte for byte (free slots
// taken most recently deleted first, then new ones appended), and indexes
// holding the same entries, checked clean; for both layouts, from no
// database, from one without deleted records and from one with more or
// fewer deleted records than there are adds. Dropped before it commits,
// it leaves the files as they were and nothing beside them.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/ReadPass.h"
#include "database/StagedDatabase.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tools/Backup.h"

namespace {

using Record = std::vector<std::uint8_t>;

Record NewRecord(const records::DatabaseLayout& layout, int n, const std::string& department) {
  Record record(static_cast<std::size_t>(layout.RecordSize), 0);
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField, "BR-" + std::to_string(n));
  records::SetFieldText(record.data(), layout.NameIndex().KeyField, department);
  records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, "as-" + std::to_string(n % 7));
  return record;
}

struct Start {
  int Records = 0;     // added first (none: no database at all)
  int DeleteEvery = 0;  // then every n-th deleted (0: none)
};

struct Changes {
  std::vector<Record> Adds;
  std::vector<std::pair<std::int32_t, Record>> Updates;  // slot, record as it is to be stored
};

void MakeStart(const records::DatabaseLayout& layout, const Start& start) {
  if (start.Records == 0) return;
  database::Database db(layout);
  db.FlushOnlyOnClose();
  ASSERT_EQ(db.OpenOrMake().Outcome, database::OpenOutcome::kMade);
  for (int i = 1; i <= start.Records; ++i) {
    Record record = NewRecord(layout, i, "Quarry Lane");
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
  }
  for (std::int32_t slot = 2; start.DeleteEvery > 0 && slot <= start.Records; slot += start.DeleteEvery) {
    Record record(static_cast<std::size_t>(layout.RecordSize));
    keyed::GetRec(db.Data(), slot, record.data());
    std::string failed;
    ASSERT_TRUE(db.Delete(slot, record.data(), &failed)) << failed;
  }
  db.Close();
}

// The changes made by the records' own operations, as the staged writer
// replaces.
void ApplyOneByOne(const records::DatabaseLayout& layout, const Changes& changes) {
  database::Database db(layout);
  db.FlushOnlyOnClose();
  ASSERT_NE(db.OpenOrMake().Outcome, database::OpenOutcome::kDataUnreadable);
  for (Record record : changes.Adds) {
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
  }
  for (auto [slot, record] : changes.Updates) {
    Record before(record.size());
    keyed::GetRec(db.Data(), slot, before.data());
    std::string failed;
    ASSERT_TRUE(db.Update(slot, before.data(), record.data(), &failed)) << failed;
  }
  db.Close();
}

// Adds and updates interleaved, as import finds them row by row.
void ApplyStaged(const records::DatabaseLayout& layout, const Changes& changes) {
  database::StagedDatabase staged(layout, tools::CopyFileCommitted);
  std::string error;
  ASSERT_TRUE(staged.Open(error)) << error;
  std::size_t update = 0;
  for (const Record& record : changes.Adds) {
    staged.Add(record.data());
    if (update < changes.Updates.size()) {
      staged.Update(changes.Updates[update].first, changes.Updates[update].second.data());
      ++update;
    }
  }
  for (; update < changes.Updates.size(); ++update) {
    staged.Update(changes.Updates[update].first, changes.Updates[update].second.data());
  }
  ASSERT_TRUE(staged.Commit(error)) << error;
}

// Every entry of every index, in the index's order.
std::vector<std::vector<std::pair<std::string, std::int32_t>>> IndexEntries(const records::DatabaseLayout& layout) {
  database::Database db(layout);
  std::vector<std::vector<std::pair<std::string, std::int32_t>>> all;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(db.OpenIndex(i));
    all.emplace_back();
    std::int32_t slot = 0;
    std::string key;
    for (keyed::NextKey(db.Index(i), slot, key); keyed::StatusOk; keyed::NextKey(db.Index(i), slot, key)) {
      all.back().emplace_back(key, slot);
    }
    keyed::StatusOk = true;
  }
  db.Close();
  return all;
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (const dirent* e = dir == nullptr ? nullptr : readdir(dir)) names.insert(e->d_name);
  if (dir != nullptr) closedir(dir);
  return names;
}

struct StagedCase {
  const char* Name;
  Start From;
  int Adds;
  int Updates;  // of the first slots in use, each renamed and moved to another department
};

class StagedDatabaseTest : public ::testing::TestWithParam<const records::DatabaseLayout*> {};

TEST_P(StagedDatabaseTest, WritesWhatTheRecordsOwnOperationsWrite) {
  const records::DatabaseLayout& layout = *GetParam();
  const std::vector<StagedCase> cases = {
      {"no database yet", {0, 0}, 300, 0},
      {"appended after records in use", {40, 0}, 250, 0},
      {"fewer adds than deleted slots", {120, 4}, 12, 0},
      {"more adds than deleted slots", {120, 9}, 200, 0},
      {"updates re-keying records, and adds", {90, 5}, 60, 25},
      {"updates only", {50, 0}, 0, 30},
      // Over several of the staging's writes of new records.
      {"more new records than one write holds", {10, 3}, 4500, 4},
  };
  for (const StagedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    keyed::InitKit();
    Changes changes;
    for (int i = 0; i < c.Adds; ++i) {
      changes.Adds.push_back(NewRecord(layout, 10000 + i, i % 3 == 0 ? "Harbour Row" : "Mill Street"));
    }
    std::vector<unsigned char> expectedData;
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> expectedIndexes;
    {
      test_support::CurrentTempDir dir;
      MakeStart(layout, c.From);
      // The slots updated: the first ones in use.
      for (std::int32_t slot = 1; slot <= c.From.Records && static_cast<int>(changes.Updates.size()) < c.Updates;
           ++slot) {
        Record record(static_cast<std::size_t>(layout.RecordSize));
        if (!database::ReadSlot(layout, slot, record.data(), database::RecordReads::kOnce)) continue;
        records::SetFieldText(record.data(), layout.CodeIndex().KeyField, "RN-" + std::to_string(slot));
        records::SetFieldText(record.data(), layout.NameIndex().KeyField, "Tannery Yard");
        changes.Updates.emplace_back(slot, record);
      }
      ASSERT_EQ(static_cast<int>(changes.Updates.size()), c.Updates);
      ApplyOneByOne(layout, changes);
      expectedData = test_support::ReadFileBytes(layout.DataFileName);
      expectedIndexes = IndexEntries(layout);
    }
    test_support::CurrentTempDir dir;
    MakeStart(layout, c.From);
    ApplyStaged(layout, changes);
    EXPECT_EQ(test_support::ReadFileBytes(layout.DataFileName), expectedData);
    EXPECT_EQ(IndexEntries(layout), expectedIndexes);
    const repair::DatabaseCheck check = repair::CheckDatabase(layout);
    EXPECT_TRUE(check.Clean()) << (check.Problems().empty() ? "" : check.Problems().front());
    const std::set<std::string> four = {".", "..", layout.DataFileName, layout.Indexes[0].FileName,
                                        layout.Indexes[1].FileName, layout.Indexes[2].FileName};
    EXPECT_EQ(Names(dir.Path()), four);
  }
}

TEST_P(StagedDatabaseTest, DroppedBeforeItCommitsLeavesTheFilesAsTheyWere) {
  const records::DatabaseLayout& layout = *GetParam();
  for (const Start& from : {Start{0, 0}, Start{60, 4}}) {
    SCOPED_TRACE(from.Records);
    keyed::InitKit();
    test_support::CurrentTempDir dir;
    MakeStart(layout, from);
    std::vector<std::vector<unsigned char>> before;
    const std::set<std::string> names = Names(dir.Path());
    for (const std::string& name : names) {
      if (name != "." && name != "..") before.push_back(test_support::ReadFileBytes(name));
    }
    {
      database::StagedDatabase staged(layout, tools::CopyFileCommitted);
      std::string error;
      ASSERT_TRUE(staged.Open(error)) << error;
      for (int i = 0; i < 3000; ++i) staged.Add(NewRecord(layout, 20000 + i, "Harbour Row").data());
      staged.Update(1, NewRecord(layout, 1, "Harbour Row").data());
    }
    EXPECT_EQ(Names(dir.Path()), names);
    std::vector<std::vector<unsigned char>> after;
    for (const std::string& name : names) {
      if (name != "." && name != "..") after.push_back(test_support::ReadFileBytes(name));
    }
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, StagedDatabaseTest,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
