// Each change of the Database layer with a full disk at each of its writes,
// for both layouts: the kit ends the writer through its fatal report, the
// next writer's recovery runs, and then the checker passes and the records
// in use are exactly those before the change or exactly those after it.
//
// Which of the two is fixed by one write: the one that puts the change into
// the record's own slot (the record with its in-use marker; for a delete,
// the free-chain link over the marker). The recovery rebuilds the free chain
// and every index from the in-use markers, so a fault at that write or
// before it must leave the records as they were, and a fault after it (an
// index page, the header, the flush) must leave them changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/Database.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"
#include "repair/Recovery.h"
#include "tests/database/FaultRuns.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace database_faults;
using Record = std::vector<std::uint8_t>;

Record NewRecord(const records::DatabaseLayout& layout, const std::string& code, const std::string& dept,
                 const std::string& asdp) {
  Record record(static_cast<std::size_t>(layout.RecordSize), 0);
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
  records::SetFieldText(record.data(), layout.NameIndex().KeyField, dept);
  records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, asdp);
  return record;
}

Record Read(database::Database& db, std::int32_t slot) {
  Record record(static_cast<std::size_t>(db.Layout().RecordSize));
  keyed::GetRec(db.Data(), slot, record.data());
  return record;
}

// The data set every case starts from, written through the layer: records
// 1..6, of which 3 and then 5 were deleted (the free chain is 5, 3), or
// none deleted.
void WriteStart(const records::DatabaseLayout& layout, bool withDeleted) {
  keyed::InitKit();
  std::vector<std::string> notices;
  ASSERT_TRUE(repair::PrepareForWriting(layout, &notices).Ready());
  database::Database db(layout);
  ASSERT_EQ(db.OpenOrMake().Outcome, database::OpenOutcome::kMade);
  for (int i = 1; i <= 6; ++i) {
    Record record = NewRecord(layout, "BX-" + std::to_string(i), "Harbour Ops " + std::to_string(i % 2),
                              "aq-" + std::to_string(i));
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
    ASSERT_EQ(slot, i);
  }
  if (withDeleted) {
    for (std::int32_t slot : {3, 5}) {
      std::string failed;
      ASSERT_TRUE(db.Delete(slot, Read(db, slot).data(), &failed)) << failed;
    }
  }
  db.Close();
  repair::FinishWriting(layout);
}

struct Change {
  const char* Name;
  bool WithDeleted;       // the start has slots 3 and 5 deleted
  std::int32_t Slot;      // the slot the change lands in
  std::function<bool(database::Database&)> Make;  // false: refused
};

std::vector<Change> Changes(const records::DatabaseLayout& layout) {
  return {
      {"add at the end", false, 7,
       [&](database::Database& db) {
         Record record = NewRecord(layout, "BX-NEW", "Quay Stores", "aq-new");
         std::int32_t slot = 0;
         db.Add(record.data(), slot);
         return true;
       }},
      {"add into a freed slot", true, 5,
       [&](database::Database& db) {
         Record record = NewRecord(layout, "BX-NEW", "Quay Stores", "aq-new");
         std::int32_t slot = 0;
         db.Add(record.data(), slot);
         return true;
       }},
      {"update of code and department", true, 2,
       [&](database::Database& db) {
         const Record before = Read(db, 2);
         Record after = before;
         records::SetFieldText(after.data(), layout.CodeIndex().KeyField, "BX-2B");
         records::SetFieldText(after.data(), layout.NameIndex().KeyField, "Dry Dock");
         std::string failed;
         return db.Update(2, before.data(), after.data(), &failed);
       }},
      {"delete", true, 4,
       [&](database::Database& db) {
         std::string failed;
         return db.Delete(4, Read(db, 4).data(), &failed);
       }},
      {"undelete from inside the free chain", true, 3,
       [&](database::Database& db) { return db.Undelete(3).Outcome == database::UndeleteOutcome::kDone; }},
  };
}

ChildRun RunChange(const records::DatabaseLayout& layout, const Change& change, int failAt) {
  return RunWithFullDiskAt(layout, failAt, [&](const std::function<void()>& armFaults) -> std::string {
    database::Database db(layout);
    if (db.OpenOrMake().Outcome != database::OpenOutcome::kOpened) return "not opened";
    armFaults();
    const bool made = change.Make(db);
    db.Flush();
    return made ? "" : "refused";
  });
}

// The number (1-based) of the last write into `slot` of the data file.
int DecidingWrite(const records::DatabaseLayout& layout, const ChildRun& run, std::int32_t slot) {
  const std::uint64_t from = std::uint64_t(slot) * std::uint64_t(layout.RecordSize);
  int deciding = 0;
  for (std::size_t i = 0; i < run.Writes.size(); ++i) {
    const auto& write = run.Writes[i];
    if (write.Name == layout.DataFileName && write.Offset >= from && write.Offset < from + layout.RecordSize) {
      deciding = static_cast<int>(i + 1);
    }
  }
  return deciding;
}

class ChangeFaults : public ::testing::TestWithParam<const records::DatabaseLayout*> {};

TEST_P(ChangeFaults, AFullDiskAtEachWriteLeavesTheRecordsBeforeOrAfterTheChange) {
  const records::DatabaseLayout& layout = *GetParam();
  for (const Change& change : Changes(layout)) {
    SCOPED_TRACE(change.Name);
    test_support::CurrentTempDir start;
    WriteStart(layout, change.WithDeleted);
    const Stored before = safety::RecordsInUse(layout);

    Stored after;
    ChildRun dry;
    {
      test_support::CurrentTempDir dir;
      CopyFiles(start.Path(), dir.Path());
      dry = RunChange(layout, change, 0);
      ASSERT_FALSE(dry.Fatal);
      after = RecoverAndCheck(layout);
    }
    ASSERT_NE(after, before);
    const int deciding = DecidingWrite(layout, dry, change.Slot);
    ASSERT_GT(deciding, 0) << "no write into slot " << change.Slot;

    ExpectBeforeOrAfterAtEachWrite(dry.Writes.size(), deciding, before, after, [&](int at) {
      test_support::CurrentTempDir dir;
      CopyFiles(start.Path(), dir.Path());
      const ChildRun run = RunChange(layout, change, at);
      EXPECT_TRUE(run.Fatal);
      return RecoverAndCheck(layout);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ChangeFaults,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
