#include "database/Undelete.h"

#include <cstring>
#include <string>

#include "database/Database.h"
#include "database/IndexChanges.h"
#include "keyed/Keyed.h"

namespace database {

namespace {

using Record = std::vector<std::uint8_t>;

std::int32_t LinkOf(const Record& record) {
  std::int32_t link;
  std::memcpy(&link, record.data(), sizeof link);
  return link;
}

bool HoldsRecord(const records::DatabaseLayout& layout, const std::uint8_t* record) {
  return records::FieldText(record, layout.MarkField) == layout.Mark;
}

// Calls `visit(slot, record, previous)` along the free chain, newest first;
// stops when `visit` returns false, at the end, or at a link that leaves the
// file or loops (a damaged chain, which qel check reports).
template <typename Visit>
void WalkFreeChain(keyed::DataFile& data, Visit visit) {
  Record record(static_cast<std::size_t>(data.RecordSize));
  std::int32_t previous = 0;
  std::int32_t slot = data.FreeHead;
  for (std::int32_t seen = 0; slot >= 1 && slot < keyed::FileRecordCount(data) && seen < data.FreeCount; ++seen) {
    keyed::GetRec(data, slot, record.data());
    if (!visit(slot, record, previous)) return;
    previous = slot;
    slot = LinkOf(record);
  }
}

// Takes `slot` off the free chain: the link that named it, in the header or
// in the record before it, now names what followed it. This reaches into
// the kit's header values and writes the link in native byte order, and the
// chain is walked here rather than by the kit, because the kit does not yet
// offer calls to find a slot in its free chain and unlink it; with them
// (FindInFreeChain, UnlinkDeletedRec, FreeLinkOf) the walk, the unlink and
// the link's decoding belong to the kit.
void Unlink(keyed::DataFile& data, std::int32_t previous, std::int32_t next) {
  if (previous == 0) {
    data.FreeHead = next;
  } else {
    Record before(static_cast<std::size_t>(data.RecordSize));
    keyed::GetRec(data, previous, before.data());
    std::memcpy(before.data(), &next, sizeof next);
    keyed::PutRec(data, previous, before.data());
  }
  --data.FreeCount;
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
    WalkFreeChain(db.Data(), [&](std::int32_t slot, const Record& record, std::int32_t) {
      if (HoldsRecord(layout, record.data())) found.push_back({slot, record});
      return true;
    });
    db.Close();
  }
  keyed::SetReadOnly(wasReadOnly);
  return found;
}

Undeleted Database::Undelete(std::int32_t slot) {
  if (slot < 1 || slot >= keyed::FileRecordCount(data_)) return Outcome(UndeleteOutcome::kNoSuchSlot);
  Record record(static_cast<std::size_t>(layout_->RecordSize));
  bool inChain = false;
  std::int32_t previous = 0;
  WalkFreeChain(data_, [&](std::int32_t at, const Record& bytes, std::int32_t before) {
    if (at != slot) return true;
    inChain = true;
    record = bytes;
    previous = before;
    return false;
  });
  if (!inChain) return Outcome(UndeleteOutcome::kNotDeleted);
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

  Unlink(data_, previous, LinkOf(record));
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
    Undeleted refused = Outcome(UndeleteOutcome::kIndexRefused);
    refused.File = failedFile;
    return refused;
  }
  NoteChange();
  return Outcome(UndeleteOutcome::kDone);
}

}  // namespace database
