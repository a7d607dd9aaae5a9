// A change an index does not agree with is refused before anything is
// written: update, delete and undelete give false with the index file's
// name and leave the four files as they were, for both layouts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/Database.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using Record = std::vector<std::uint8_t>;

// Builds a zero-filled record with just the three key fields set. The ASDP key is derived from the
// code, so code "ZN-2" gives "kv-ZN-2", and distinct codes give records that differ in that index
// too.
Record NewRecord(const records::DatabaseLayout& layout, const std::string& code, const std::string& dept) {
  Record record(static_cast<std::size_t>(layout.RecordSize), 0);
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
  records::SetFieldText(record.data(), layout.NameIndex().KeyField, dept);
  records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, "kv-" + code);
  return record;
}

Record Read(database::Database& db, std::int32_t slot) {
  Record record(static_cast<std::size_t>(db.Layout().RecordSize));
  keyed::GetRec(db.Data(), slot, record.data());
  return record;
}

// What the four files hold: the data file's bytes and each index's entries.
struct Contents {
  std::string Data;
  // One list per index, in the layout's index order, each holding key and slot pairs in the order
  // the cursor gives them. A changed order therefore counts as a difference, as a missing entry
  // does.
  std::vector<std::vector<std::pair<std::string, std::int32_t>>> Entries;
  bool operator==(const Contents&) const = default;
};

// Flushes first because the data file is read by name while the database still has it open. The
// index entries come through the open handles instead, which moves each index's key cursor.
Contents ContentsOf(database::Database& db) {
  db.Flush();
  Contents contents;
  const auto bytes = test_support::ReadFileBytes(db.Names().Data);
  contents.Data.assign(bytes.begin(), bytes.end());
  for (std::size_t i = 0; i < 3; ++i) {
    contents.Entries.emplace_back();
    keyed::ResetKeyCursor(db.Index(i));
    std::int32_t slot = 0;
    std::string key;
    for (keyed::NextKey(db.Index(i), slot, key); keyed::StatusOk; keyed::NextKey(db.Index(i), slot, key)) {
      contents.Entries.back().emplace_back(key, slot);
    }
    // The walk ends when NextKey clears StatusOk. It is set again here so that the end of a walk
    // is not taken for a failure by the next loop or by the test's own check.
    keyed::StatusOk = true;
  }
  return contents;
}

// Takes the key from the stored record and removes just its index entry. The data file keeps the
// record, which is what puts the two out of step.
void DropEntry(database::Database& db, std::size_t index, std::int32_t slot) {
  std::string key = records::KeyOfRecord(db.Layout().Indexes[index], Read(db, slot).data());
  keyed::DeleteKey(db.Index(index), slot, key);
  ASSERT_TRUE(keyed::StatusOk);
}

// Files the key of record keyOf under slot, which may be another record's slot: keyOf 2 with slot
// 1 makes the key of record 2 lead to slot 1.
void FileEntry(database::Database& db, std::size_t index, std::int32_t keyOf, std::int32_t slot) {
  std::string key = records::KeyOfRecord(db.Layout().Indexes[index], Read(db, keyOf).data());
  keyed::AddKey(db.Index(index), slot, key);
  ASSERT_TRUE(keyed::StatusOk);
}

struct Refusal {
  const char* Name;
  // A position in the layout's Indexes. The same number picks the file name the refusal has to
  // report.
  std::size_t DamagedIndex;                        // the index the damage is in
  std::function<void(database::Database&)> Damage;  // on the open files
  // The change; false when it was refused, with the index file named.
  std::function<bool(database::Database&, std::string&)> Try;
};

std::vector<Refusal> Refusals(const records::DatabaseLayout& layout) {
  return {
      {"update whose old department is not filed", 1, [](database::Database& db) { DropEntry(db, 1, 2); },
       [&layout](database::Database& db, std::string& failed) {
         const Record before = Read(db, 2);
         Record after = before;
         // The code changes as well, although its index is undamaged. If its entry were replaced
         // before the department index refused, the comparison of contents would show it.
         records::SetFieldText(after.data(), layout.CodeIndex().KeyField, "ZN-2B");
         records::SetFieldText(after.data(), layout.NameIndex().KeyField, "Tide Office");
         return db.Update(2, before.data(), after.data(), &failed);
       }},
      {"update whose code is filed under another record", 0,
       [](database::Database& db) {
         // After both steps the key "ZN-2" is still filed but leads to slot 1, so a check that
         // merely looks for the key would not notice the damage.
         DropEntry(db, 0, 2);
         FileEntry(db, 0, 2, 1);
       },
       [&layout](database::Database& db, std::string& failed) {
         const Record before = Read(db, 2);
         Record after = before;
         records::SetFieldText(after.data(), layout.CodeIndex().KeyField, "ZN-2B");
         return db.Update(2, before.data(), after.data(), &failed);
       }},
      {"delete whose ASDP number is not filed", 2, [](database::Database& db) { DropEntry(db, 2, 3); },
       [](database::Database& db, std::string& failed) { return db.Delete(3, Read(db, 3).data(), &failed); }},
      {"undelete whose department is filed already", 1,
       [](database::Database& db) {
         // The delete has to succeed first, so that there is a slot to undelete. The key is then
         // read from the deleted slot, which relies on the department text outlasting the delete.
         std::string failed;
         ASSERT_TRUE(db.Delete(3, Read(db, 3).data(), &failed));
         FileEntry(db, 1, 3, 3);
       },
       [](database::Database& db, std::string& failed) {
         const database::Undeleted done = db.Undelete(3);
         // Undelete reports through its result rather than an out parameter, so the file name is
         // copied across to fit the form the other cases use.
         failed = done.File;
         EXPECT_EQ(done.Outcome, database::UndeleteOutcome::kIndexRefused);
         return done.Outcome == database::UndeleteOutcome::kDone;
       }},
  };
}

class DamagedIndex : public ::testing::TestWithParam<const records::DatabaseLayout*> {};

TEST_P(DamagedIndex, AChangeTheIndexDoesNotAgreeWithChangesNothing) {
  const records::DatabaseLayout& layout = *GetParam();
  for (const Refusal& refusal : Refusals(layout)) {
    SCOPED_TRACE(refusal.Name);
    test_support::CurrentTempDir dir;
    keyed::InitKit();
    database::Database db(layout);
    // Every case has its own temporary directory, so the files must be newly made. Damage from one
    // case cannot reach the next.
    ASSERT_EQ(db.OpenOrMake().Outcome, database::OpenOutcome::kMade);
    for (int i = 1; i <= 4; ++i) {
      Record record = NewRecord(layout, "ZN-" + std::to_string(i), "Pier " + std::to_string(i));
      std::int32_t slot = 0;
      db.Add(record.data(), slot);
    }
    refusal.Damage(db);
    // Taken after the damage and before the attempt, so the later comparison covers the refused
    // change alone.
    const Contents damaged = ContentsOf(db);
    std::string failed;
    EXPECT_FALSE(refusal.Try(db, failed));
    EXPECT_EQ(failed, layout.Indexes[refusal.DamagedIndex].FileName);
    // A refusal must not leave the kit's shared status cleared, since later calls would read it as
    // their own failure.
    EXPECT_TRUE(keyed::StatusOk);
    EXPECT_TRUE(ContentsOf(db) == damaged);
    db.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, DamagedIndex,
                         ::testing::Values(&records::SoftwareLayout(), &records::HardwareLayout()),
                         [](const auto& info) { return info.index == 0 ? "Software" : "Hardware"; });

}  // namespace
