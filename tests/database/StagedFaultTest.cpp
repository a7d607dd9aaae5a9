// Many changes written as one (what qel import writes through) with a full
// disk at each of their writes, for both layouts: until the journal that
// makes the new files count is committed, a fault leaves the four files as
// they were, checked by the checker after the next writer's recovery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/Database.h"
#include "database/StagedDatabase.h"
#include "keyed/Keyed.h"
#include "records/AddChecks.h"
#include "records/DatabaseLayout.h"
#include "repair/Recovery.h"
#include "repair/SetReplacement.h"
#include "tests/database/FaultRuns.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tools/Backup.h"

namespace {

using namespace database_faults;
using Record = std::vector<std::uint8_t>;

Record NewRecord(const records::DatabaseLayout& layout, const std::string& code) {
  Record record(static_cast<std::size_t>(layout.RecordSize), 0);
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
  records::SetFieldText(record.data(), layout.NameIndex().KeyField, "Lantern Yard");
  records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, "lw-" + code);
  layout.DeriveOnWrite(record.data());
  return record;
}

void WriteStart(const records::DatabaseLayout& layout) {
  keyed::InitKit();
  database::Database db(layout);
  ASSERT_EQ(db.OpenOrMake().Outcome, database::OpenOutcome::kMade);
  for (int i = 1; i <= 5; ++i) {
    Record record = NewRecord(layout, "LW-" + std::to_string(i));
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
  }
  db.Close();
}

// What an import stages: new records, and a stored one renamed.
bool StageSomeChanges(const records::DatabaseLayout& layout) {
  database::StagedDatabase staged(layout, tools::CopyFileCommitted);
  std::string error;
  if (!staged.Open(error)) return false;
  for (int i = 0; i < 30; ++i) staged.Add(NewRecord(layout, "LW-N" + std::to_string(i)).data());
  staged.Update(2, NewRecord(layout, "LW-2X").data());
  return staged.Commit(error);
}

ChildRun RunStaged(const records::DatabaseLayout& layout, int failAt) {
  return RunWithFullDiskAt(layout, failAt, [&](const std::function<void()>& armFaults) -> std::string {
    armFaults();
    return StageSomeChanges(layout) ? "" : "refused";
  });
}

class StagedFaults : public ::testing::TestWithParam<const records::DatabaseLayout*> {};

TEST_P(StagedFaults, AFullDiskBeforeTheJournalLeavesTheFilesAsTheyWere) {
  const records::DatabaseLayout& layout = *GetParam();
  test_support::CurrentTempDir start;
  WriteStart(layout);
  const Stored before = safety::RecordsInUse(layout);
  auto copyStart = [&](const test_support::CurrentTempDir& dir) {
    for (const std::string& name : {layout.DataFileName, layout.Indexes[0].FileName, layout.Indexes[1].FileName,
                                    layout.Indexes[2].FileName}) {
      const auto bytes = test_support::ReadFileBytes(start.Path() + "/" + name);
      test_support::WriteFile(dir.Path() + "/" + name, bytes);
    }
  };

  Stored after;
  ChildRun dry;
  {
    test_support::CurrentTempDir dir;
    copyStart(dir);
    dry = RunStaged(layout, 0);
    ASSERT_FALSE(dry.Fatal || dry.Refused);
    after = RecoverAndCheck(layout);
  }
  ASSERT_EQ(after.size(), before.size() + 30);
  // The journal's write is the last that leaves the old files: from it on
  // the change counts as made.
  int journal = 0;
  for (std::size_t i = 0; i < dry.Writes.size(); ++i) {
    if (dry.Writes[i].Name.rfind(repair::kReplacementJournal, 0) == 0) journal = static_cast<int>(i + 1);
  }
  ASSERT_GT(journal, 0);

  ExpectBeforeOrAfterAtEachWrite(
      dry.Writes.size(), journal, before, after,
      [&](int at) {
        test_support::CurrentTempDir dir;
        copyStart(dir);
        const ChildRun run = RunStaged(layout, at);
        EXPECT_TRUE(run.Fatal || run.Refused);
        return RecoverAndCheck(layout);
      },
      [&](int at) { return dry.Writes[static_cast<std::size_t>(at - 1)].Name; });
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, StagedFaults,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
