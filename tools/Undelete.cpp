#include "tools/Undelete.h"

#include <array>
#include <cstring>

#include "keyed/Keyed.h"
#include "platform/Cp437Text.h"
#include "tools/RecordSource.h"

namespace tools {

namespace {

using Record = std::vector<std::uint8_t>;

std::int32_t LinkOf(const Record& record) {
  std::int32_t link;
  std::memcpy(&link, record.data(), sizeof link);
  return link;
}

bool HoldsRecord(const records::DatabaseLayout& db, const Record& record) {
  return records::FieldText(record.data(), db.MarkField) == db.Mark;
}

// Calls `visit(slot, record, previous)` along the free chain, newest first;
// stops when `visit` returns false, at the end, or at a link that leaves the
// file or loops (a damaged chain, which qel check reports).
template <typename Visit>
void WalkFreeChain(const records::DatabaseLayout& db, keyed::DataFile& data, Visit visit) {
  Record record(static_cast<std::size_t>(db.RecordSize));
  std::int32_t previous = 0;
  std::int32_t slot = data.FreeHead;
  for (std::int32_t seen = 0; slot >= 1 && slot < keyed::FileRecordCount(data) && seen < data.FreeCount; ++seen) {
    keyed::GetRec(data, slot, record.data());
    if (!visit(slot, record, previous)) return;
    previous = slot;
    slot = LinkOf(record);
  }
}

}  // namespace

std::vector<DeletedRecord> DeletedRecords(const records::DatabaseLayout& db) {
  std::vector<DeletedRecord> found;
  if (!DatabasePresent(db)) return found;
  keyed::SetReadOnly(true);
  keyed::DataFile data;
  keyed::OpenFile(data, db.DataFileName, static_cast<std::int16_t>(db.RecordSize));
  if (keyed::StatusOk) {
    WalkFreeChain(db, data, [&](std::int32_t slot, const Record& record, std::int32_t) {
      if (HoldsRecord(db, record)) found.push_back({slot, record});
      return true;
    });
    keyed::CloseFile(data);
  }
  keyed::SetReadOnly(false);
  return found;
}

bool Undelete(const records::DatabaseLayout& db, std::int32_t slot, std::string& error) {
  keyed::SetReadOnly(false);
  keyed::DataFile data;
  keyed::OpenFile(data, db.DataFileName, static_cast<std::int16_t>(db.RecordSize));
  if (!keyed::StatusOk) {
    error = "there is no " + db.Title + " here";
    return false;
  }
  Record record(static_cast<std::size_t>(db.RecordSize));
  bool inChain = false;
  std::int32_t previous = 0;
  WalkFreeChain(db, data, [&](std::int32_t at, const Record& bytes, std::int32_t before) {
    if (at != slot) return true;
    inChain = true;
    record = bytes;
    previous = before;
    return false;
  });
  auto fail = [&](const std::string& reason) {
    keyed::CloseFile(data);
    error = reason;
    return false;
  };
  if (slot < 1 || slot >= keyed::FileRecordCount(data)) {
    return fail("the " + db.Title + " has no slot " + std::to_string(slot));
  }
  if (!inChain) {
    return fail("slot " + std::to_string(slot) + " holds a record in use: it is not deleted, or a new record " +
                "has reused it");
  }
  if (!HoldsRecord(db, record)) {
    return fail("slot " + std::to_string(slot) + " no longer holds the deleted record");
  }
  std::array<keyed::IndexFile, 3> indexes;
  for (std::size_t i = 0; i < 3; ++i) {
    keyed::OpenIndex(indexes[i], db.Indexes[i].FileName, db.Indexes[i].KeyLength, db.Indexes[i].Duplicates ? 1 : 0);
  }
  std::string code = records::KeyOfRecord(db.CodeIndex(), record.data());
  std::int32_t holder = 0;
  keyed::FindKey(indexes[0], holder, code);
  if (keyed::StatusOk) {
    for (keyed::IndexFile& index : indexes) keyed::CloseIndex(index);
    return fail("a record in use has the code " + platform::Cp437ToUtf8(code) + " (slot " + std::to_string(holder) + ")");
  }

  // Off the chain: the link that named the slot now names what followed it.
  const std::int32_t next = LinkOf(record);
  if (previous == 0) {
    data.FreeHead = next;
  } else {
    Record before(static_cast<std::size_t>(db.RecordSize));
    keyed::GetRec(data, previous, before.data());
    std::memcpy(before.data(), &next, sizeof next);
    keyed::PutRec(data, previous, before.data());
  }
  --data.FreeCount;
  std::memset(record.data(), 0, 4);
  keyed::PutRec(data, slot, record.data());
  for (std::size_t i = 0; i < 3; ++i) {
    std::string key = records::KeyOfRecord(db.Indexes[i], record.data());
    std::int32_t number = slot;
    keyed::AddKey(indexes[i], number, key);
  }
  keyed::CloseFile(data);
  for (keyed::IndexFile& index : indexes) keyed::CloseIndex(index);
  return true;
}

}  // namespace tools
