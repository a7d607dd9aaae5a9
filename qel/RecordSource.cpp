/*
 * Walks one database and hands its records in use to a visitor, either slot by slot or by
 * following an index to the slots it names. Read-only mode is a setting of the whole keyed-file
 * kit, so it is switched on before the files are opened and put back before returning. Kit calls
 * report through keyed::StatusOk, which is read right after the call it concerns.
 */
#include "qel/RecordSource.h"

#include <cstring>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/Files.h"

namespace qel {

std::optional<RecordOrder> ParseRecordOrder(const std::string& word) {
  if (word == "file") return RecordOrder::kDataFile;
  if (word == "code") return RecordOrder::kCode;
  if (word == "department") return RecordOrder::kDepartment;
  if (word == "asdp") return RecordOrder::kAsdp;
  return std::nullopt;
}

bool DatabasePresent(const records::DatabaseLayout& db) {
  std::string actual;
  return platform::Files().Resolve(db.DataFileName, &actual) == 0;
}

bool ForEachRecord(const records::DatabaseLayout& db, RecordOrder order,
                   const std::function<void(std::int32_t slot, const std::uint8_t* record)>& visit) {
  if (!DatabasePresent(db)) return false;
  const bool wasReadOnly = keyed::ReadOnly();
  keyed::SetReadOnly(true);
  keyed::DataFile data;
  keyed::OpenFile(data, db.DataFileName, static_cast<std::int16_t>(db.RecordSize));
  if (!keyed::StatusOk) {
    keyed::SetReadOnly(wasReadOnly);
    return false;
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(db.RecordSize));
  // A record in use starts with four zero bytes. The lambda looks at the shared buffer, so it
  // judges the record read last.
  auto inUse = [&] { return std::memcmp(record.data(), "\0\0\0\0", 4) == 0; };
  if (order == RecordOrder::kDataFile) {
    // Slot 0 holds no record and is included in the count: a count of 5 means slots 1 to 4.
    for (std::int32_t slot = 1; slot < keyed::FileRecordCount(data); ++slot) {
      keyed::GetRec(data, slot, record.data());
      if (inUse()) visit(slot, record.data());
    }
  } else {
    const records::IndexLayout& layout = order == RecordOrder::kCode         ? db.CodeIndex()
                                         : order == RecordOrder::kDepartment ? db.NameIndex()
                                                                             : db.AsdpIndex();
    keyed::IndexFile index;
    keyed::OpenIndex(index, layout.FileName, layout.KeyLength, layout.Duplicates ? 1 : 0);
    if (keyed::StatusOk) {
      std::int32_t slot = 0;
      std::string key;
      for (keyed::NextKey(index, slot, key); keyed::StatusOk; keyed::NextKey(index, slot, key)) {
        // Checked before reading, as an index may name a slot outside the data file.
        if (slot < 1 || slot >= keyed::FileRecordCount(data)) continue;
        keyed::GetRec(data, slot, record.data());
        if (inUse()) visit(slot, record.data());
      }
      keyed::CloseIndex(index);
    }
  }
  keyed::CloseFile(data);
  keyed::SetReadOnly(wasReadOnly);
  return true;
}

}  // namespace qel
