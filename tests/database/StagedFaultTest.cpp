// Many changes written as one (what qel import writes through) with a full
// disk at each of their writes, for both layouts: until the journal that
// makes the new files count is committed, a fault leaves the four files as
// they were, checked by the checker after the next writer's recovery.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/StagedChanges.h"
#include "keyed/Keyed.h"
#include "platform/Backend.h"
#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "records/AddChecks.h"
#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "repair/Recovery.h"
#include "repair/SetReplacement.h"
#include "tests/safety/ChildLines.h"
#include "tests/safety/Fixture.h"
#include "tests/support/FaultFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tools/Backup.h"

namespace {

using Record = std::vector<std::uint8_t>;
using Stored = std::vector<std::pair<std::int32_t, safety::Bytes>>;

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

database::StagedChanges SomeChanges(const records::DatabaseLayout& layout) {
  database::StagedChanges changes;
  for (int i = 0; i < 30; ++i) changes.Adds.push_back(NewRecord(layout, "LW-N" + std::to_string(i)));
  Record renamed = NewRecord(layout, "LW-2X");
  changes.Updates.push_back({2, renamed});
  return changes;
}

struct ChildRun {
  std::vector<std::string> Writes;  // the base name of each file written, in order
  bool Fatal = false;
  bool Refused = false;  // ApplyStaged gave false
};

ChildRun RunStaged(const records::DatabaseLayout& layout, int failAt) {
  const std::vector<std::string> lines = safety::RunInChild([&](const safety::LineSender& send) {
    platform::MemoryBackend backend;
    backend.PushKeys("\r");
    platform::UseBackend(&backend);
    test_support::FaultFiles faults;
    const platform::ScopedFileSystem installed(faults);
    keyed::InitKit();
    std::vector<std::string> notices;
    if (!repair::PrepareForWriting(layout, &notices).Ready()) return send("not ready");
    const std::size_t first = faults.WriteLog().size();
    if (failAt > 0) faults.FailWrite(failAt, platform::dos::kDiskWrite);
    try {
      std::string error;
      if (!database::ApplyStaged(layout, SomeChanges(layout), tools::CopyFileCommitted, error)) send("F");
    } catch (const platform::Halted&) {
      send("H");
    }
    const auto& log = faults.WriteLog();
    for (std::size_t i = first; i < log.size(); ++i) send("W " + log[i].Name);
  });
  ChildRun run;
  for (const std::string& line : lines) {
    if (line == "H") run.Fatal = true;
    else if (line == "F") run.Refused = true;
    else if (line.rfind("W ", 0) == 0) run.Writes.push_back(line.substr(2));
    else ADD_FAILURE() << line;
  }
  return run;
}

Stored RecoverAndCheck(const records::DatabaseLayout& layout) {
  keyed::InitKit();
  std::vector<std::string> notices;
  EXPECT_TRUE(repair::PrepareForWriting(layout, &notices).Ready());
  repair::FinishWriting(layout);
  const repair::DatabaseCheck check = repair::CheckDatabase(layout);
  EXPECT_TRUE(check.Clean()) << check.Problems().front();
  return safety::RecordsInUse(layout);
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
    if (dry.Writes[i].rfind(repair::kReplacementJournal, 0) == 0) journal = static_cast<int>(i + 1);
  }
  ASSERT_GT(journal, 0);

  for (int at = 1; at <= static_cast<int>(dry.Writes.size()); ++at) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(dry.Writes.size()) + " (" +
                 dry.Writes[static_cast<std::size_t>(at - 1)] + ") fails");
    test_support::CurrentTempDir dir;
    copyStart(dir);
    const ChildRun run = RunStaged(layout, at);
    EXPECT_TRUE(run.Fatal || run.Refused);
    const Stored stored = RecoverAndCheck(layout);
    if (at <= journal) {
      EXPECT_EQ(stored, before);
    } else {
      EXPECT_EQ(stored, after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, StagedFaults,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
