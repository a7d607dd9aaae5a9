/*
 * Brings the database to a writable state, then makes a seeded run of adds, updates and deletes,
 * telling the callback of each step. Recovery that does not end ready stops the run with an "X"
 * line and status 2 before the database is opened. The slots in use are read afresh for each
 * change, so updates and deletes pick from records that are there at that moment.
 */
#include "tests/journal/JournalWorkload.h"

#include <random>
#include <vector>

#include "database/Database.h"
#include "repair/Recovery.h"

namespace journal_test {

namespace {

std::vector<std::int32_t> SlotsInUse(database::Database& db) {
  std::vector<std::int32_t> slots;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(db.Layout().RecordSize));
  // Slots count from 1 and the end is exclusive: a SlotCount of 4 gives slots 1, 2 and 3. Four
  // zero bytes at the start mark a record in use.
  for (std::int32_t slot = 1; slot < db.SlotCount(); ++slot) {
    keyed::GetRec(db.Data(), slot, record.data());
    if (record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0) slots.push_back(slot);
  }
  return slots;
}

}  // namespace

int RunJournalWorkload(const records::DatabaseLayout& layout, unsigned seed, int changes, const std::string& prefix,
                       const std::function<void(const std::string&)>& progress) {
  std::vector<std::string> notices;
  const repair::OpenResult opened = repair::PrepareForWriting(layout, &notices);
  if (!opened.Ready()) {
    progress("X " + opened.Message);
    return 2;
  }
  keyed::InitKit();
  database::Database db(layout);
  db.OpenOrMake();
  for (const std::string& notice : notices) progress("N " + notice);
  progress("R");
  std::mt19937 random(seed);
  const std::size_t size = static_cast<std::size_t>(layout.RecordSize);
  for (int i = 0; i < changes; ++i) {
    const std::vector<std::int32_t> used = SlotsInUse(db);
    // Below three records the choice is an add and draws no random number; otherwise 0 adds, 1
    // updates and 2 deletes.
    const unsigned choice = used.size() < 3 ? 0 : random() % 3;
    std::vector<std::uint8_t> record(size, 0), before(size, 0);
    const std::string code = prefix + std::to_string(i);
    const std::string dept = "DEPT" + std::to_string(random() % 7);
    const std::string asdp = "A" + std::to_string(random() % 1000);
    std::string failed;
    if (choice == 0) {
      records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
      records::SetFieldText(record.data(), layout.NameIndex().KeyField, dept);
      records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, asdp);
      std::int32_t number = 0;
      db.Add(record.data(), number);
    } else {
      const std::int32_t slot = used[random() % used.size()];
      keyed::GetRec(db.Data(), slot, before.data());
      if (choice == 1) {
        // Starting from the stored bytes keeps the fields not set here. The code changes in about
        // half of the updates, so both a changed and an unchanged code key occur.
        record = before;
        if (random() % 2 == 0) records::SetFieldText(record.data(), layout.CodeIndex().KeyField, code);
        records::SetFieldText(record.data(), layout.NameIndex().KeyField, dept);
        records::SetFieldText(record.data(), layout.AsdpIndex().KeyField, asdp);
        db.Update(slot, before.data(), record.data(), &failed);
      } else {
        db.Delete(slot, before.data(), &failed);
      }
    }
    progress("E");
  }
  // The database is closed before the clean finish, and "Q" comes after both.
  db.Close();
  repair::FinishWriting(layout);
  progress("Q");
  return 0;
}

}  // namespace journal_test
