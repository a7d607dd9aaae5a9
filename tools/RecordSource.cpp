/*
 * Reads the records of a database without changing them, by single slot or as a walk over the
 * file. CountRecords, ReadSlot and ForEachRecord each build a ReadOnlyData, which switches the kit
 * to read-only mode, opens the data file and undoes both when the function returns. The walk
 * counts through the slots or follows an index to slot numbers; either way it fetches through
 * ReadRecord and passes on a record only when its first four bytes are zero.
 */
#include "tools/RecordSource.h"

#include <cstring>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/Files.h"

namespace tools {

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

void ReadRecord(keyed::DataFile& data, std::int32_t slot, std::uint8_t* record, RecordReads reads) {
  keyed::GetRec(data, slot, record);
  if (reads == RecordReads::kOnce) return;
  // A rewrite takes far less than a read of the record; a few tries are
  // plenty, and the last read is kept if the record never settles.
  std::uint8_t again[keyed::kMaxDataRecSize];
  const std::size_t size = static_cast<std::size_t>(data.RecordSize);
  // Each pass compares a fresh read with the one before it: when the reads give A, B, B, the
  // second replaces the first and the third confirms it.
  for (int tries = 0; tries < 100; ++tries) {
    keyed::GetRec(data, slot, again);
    if (std::memcmp(again, record, size) == 0) return;
    std::memcpy(record, again, size);
  }
}

namespace {

// The data file of `db` open read-only for one reader, closed when it ends.
class ReadOnlyData {
 public:
  explicit ReadOnlyData(const records::DatabaseLayout& db) : wasReadOnly_(keyed::ReadOnly()) {
    keyed::SetReadOnly(true);
    if (DatabasePresent(db)) {
      keyed::OpenFile(data_, db.DataFileName, static_cast<std::int16_t>(db.RecordSize));
      // StatusOk is shared by the kit's calls, so the outcome of this open is kept here.
      open_ = keyed::StatusOk;
    }
  }
  ~ReadOnlyData() {
    if (open_) keyed::CloseFile(data_);
    // Restored only after the close, and to the earlier mode, so a caller already in read-only
    // mode stays in it.
    keyed::SetReadOnly(wasReadOnly_);
  }
  ReadOnlyData(const ReadOnlyData&) = delete;
  ReadOnlyData& operator=(const ReadOnlyData&) = delete;

  bool Open() const { return open_; }
  keyed::DataFile& Data() { return data_; }

 private:
  bool wasReadOnly_;
  bool open_ = false;
  keyed::DataFile data_;
};

}  // namespace

std::int32_t CountRecords(const records::DatabaseLayout& db) {
  ReadOnlyData file(db);
  return file.Open() ? keyed::UsedRecordCount(file.Data()) : -1;
}

bool ReadSlot(const records::DatabaseLayout& db, std::int32_t slot, std::uint8_t* record,
              RecordReads reads) {
  ReadOnlyData file(db);
  // Slots run from 1 to one below the count: with a count of 5, slots 1 to 4 can be read.
  if (!file.Open() || slot < 1 || slot >= keyed::FileRecordCount(file.Data())) return false;
  ReadRecord(file.Data(), slot, record, reads);
  return std::memcmp(record, "\0\0\0\0", 4) == 0;
}

bool ForEachRecord(const records::DatabaseLayout& db, RecordOrder order,
                   const std::function<void(std::int32_t slot, const std::uint8_t* record)>& visit,
                   RecordReads reads) {
  ReadOnlyData file(db);
  if (!file.Open()) return false;
  keyed::DataFile& data = file.Data();
  std::vector<std::uint8_t> record(static_cast<std::size_t>(db.RecordSize));
  auto inUse = [&] { return std::memcmp(record.data(), "\0\0\0\0", 4) == 0; };
  if (order == RecordOrder::kDataFile) {
    for (std::int32_t slot = 1; slot < keyed::FileRecordCount(data); ++slot) {
      ReadRecord(data, slot, record.data(), reads);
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
      // The status is tested straight after each NextKey, before the reads in the body can touch
      // it.
      for (keyed::NextKey(index, slot, key); keyed::StatusOk; keyed::NextKey(index, slot, key)) {
        // The slot number comes from the index, so it is checked against the data file before it
        // is used for a read.
        if (slot < 1 || slot >= keyed::FileRecordCount(data)) continue;
        ReadRecord(data, slot, record.data(), reads);
        if (inUse()) visit(slot, record.data());
      }
      keyed::CloseIndex(index);
    }
  }
  return true;
}

}  // namespace tools
