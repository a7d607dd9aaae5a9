#include "database/Undelete.h"

#include <cstring>
#include <string>

#include "database/Database.h"
#include "database/IndexChanges.h"
#include "journal/RecordChanges.h"
#include "keyed/Keyed.h"

namespace database {

namespace {

using Record = std::vector<std::uint8_t>;

bool HoldsRecord(const records::DatabaseLayout& layout, const std::uint8_t* record) {
  return records::FieldText(record, layout.MarkField) == layout.Mark;
}

// Calls `visit(slot, record)` along the free chain, newest first; stops at
// the end, after FreeCount links, or at a link that leaves the file (a
// damaged chain, which qel check reports), as the kit's own walk does.
template <typename Visit>
void WalkFreeChain(keyed::DataFile& data, Visit visit) {
  Record record(static_cast<std::size_t>(data.RecordSize));
  std::int32_t slot = data.FreeHead;
  for (std::int32_t seen = 0; slot >= 1 && slot < keyed::FileRecordCount(data) && seen < data.FreeCount; ++seen) {
    keyed::GetRec(data, slot, record.data());
    visit(slot, record);
    slot = keyed::FreeLinkOf(record.data());
  }
}

Undeleted Outcome(UndeleteOutcome outcome) {
  Undeleted undeleted;
  undeleted.Outcome = outcome;
  return undeleted;
}

}  // namespace

std::vector<DeletedRecord> DeletedRecords(const records::DatabaseLayout& layout) {
  std::vector<DeletedRecord> found;
  Database db(layout);
  if (!db.DataPresent()) return found;
  const bool wasReadOnly = keyed::ReadOnly();
  keyed::SetReadOnly(true);
  if (db.OpenData()) {
    WalkFreeChain(db.Data(), [&](std::int32_t slot, const Record& record) {
      if (HoldsRecord(layout, record.data())) found.push_back({slot, record});
    });
    db.Close();
  }
  keyed::SetReadOnly(wasReadOnly);
  return found;
}

Undeleted Database::Undelete(std::int32_t slot) {
  if (slot < 1 || slot >= keyed::FileRecordCount(data_)) return Outcome(UndeleteOutcome::kNoSuchSlot);
  std::int32_t previous = 0;
  if (!keyed::FindInFreeChain(data_, slot, previous)) return Outcome(UndeleteOutcome::kNotDeleted);
  Record record(static_cast<std::size_t>(layout_->RecordSize));
  keyed::GetRec(data_, slot, record.data());
  if (!HoldsRecord(*layout_, record.data())) return Outcome(UndeleteOutcome::kRecordGone);
  std::string code = records::KeyOfRecord(layout_->CodeIndex(), record.data());
  std::int32_t holder = 0;
  keyed::FindKey(CodeIndex(), holder, code);
  if (keyed::StatusOk) {
    Undeleted taken = Outcome(UndeleteOutcome::kCodeTaken);
    taken.Code = code;
    taken.Holder = holder;
    return taken;
  }
  keyed::StatusOk = true;

  journal::Entry entry;
  if (Journal() != nullptr) {
    std::vector<std::uint8_t> stored = record;
    std::memset(stored.data(), 0, 4);
    entry = journal::ChangeEntry(*layout_, journal::kUndelete, slot, nullptr, stored.data());
    Journaled(entry);
  }
  // Off the chain before it is marked in use: a program that dies between
  // the two leaves a deleted record off the chain, which a repair puts
  // back, never the chain running through a record in use.
  keyed::UnlinkDeletedRec(data_, slot, previous);
  std::memset(record.data(), 0, 4);
  keyed::PutRec(data_, slot, record.data());
  std::vector<IndexChange> changes;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    changes.push_back({&indexes_[i], &names_.Indexes[i], false, "", true,
                       records::KeyOfRecord(layout_->Indexes[i], record.data())});
  }
  std::string failedFile;
  if (!ApplyAllOrNothing(changes, slot, &failedFile)) {
    // Back on the free chain, as deleted as it was: its keys are all out.
    keyed::DeleteRec(data_, slot);
    Unmade(entry);
    Undeleted refused = Outcome(UndeleteOutcome::kIndexRefused);
    refused.File = failedFile;
    return refused;
  }
  NoteChange();
  return Outcome(UndeleteOutcome::kDone);
}

}  // namespace database
