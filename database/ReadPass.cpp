#include "database/ReadPass.h"

#include <algorithm>
#include <vector>

#include "database/KeyOrder.h"

namespace database {

std::optional<RecordOrder> ParseRecordOrder(const std::string& word) {
  if (word == "file") return RecordOrder::kDataFile;
  if (word == "code") return RecordOrder::kCode;
  if (word == "department") return RecordOrder::kDepartment;
  if (word == "asdp") return RecordOrder::kAsdp;
  return std::nullopt;
}

bool DatabasePresent(const records::DatabaseLayout& layout) { return Database(layout).DataPresent(); }

void ReadRecord(keyed::DataFile& data, std::int32_t slot, std::uint8_t* record, RecordReads) {
  keyed::GetRec(data, slot, record);
}

namespace {

// The database open read-only for one reader, closed when it ends.
class ReadOnlyDatabase {
 public:
  explicit ReadOnlyDatabase(const records::DatabaseLayout& layout) : db_(layout), wasReadOnly_(keyed::ReadOnly()) {
    keyed::SetReadOnly(true);
    if (db_.DataPresent()) db_.OpenData();
  }
  ~ReadOnlyDatabase() {
    db_.Close();
    keyed::SetReadOnly(wasReadOnly_);
  }
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  Database& Db() { return db_; }

 private:
  Database db_;
  bool wasReadOnly_;
};

// Records read at a time in an index's order: a megabyte or less.
constexpr std::size_t kKeyOrderBatch = 2048;

std::size_t IndexOf(RecordOrder order) {
  return order == RecordOrder::kCode ? 0 : order == RecordOrder::kDepartment ? 1 : 2;
}

}  // namespace

std::int32_t CountRecords(const records::DatabaseLayout& layout) {
  ReadOnlyDatabase file(layout);
  return file.Db().DataOpen() ? file.Db().RecordsInUse() : -1;
}

bool ReadSlot(const records::DatabaseLayout& layout, std::int32_t slot, std::uint8_t* record,
              RecordReads reads) {
  ReadOnlyDatabase file(layout);
  if (!file.Db().DataOpen() || slot < 1 || slot >= file.Db().SlotCount()) return false;
  ReadRecord(file.Db().Data(), slot, record, reads);
  return InUse(record);
}

bool ForEachRecord(const records::DatabaseLayout& layout, RecordOrder order, const RecordVisit& visit,
                   RecordReads reads) {
  ReadOnlyDatabase file(layout);
  Database& db = file.Db();
  if (!db.DataOpen()) return false;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(layout.RecordSize));
  if (order == RecordOrder::kDataFile) {
    for (std::int32_t slot = 1; slot < db.SlotCount(); ++slot) {
      ReadRecord(db.Data(), slot, record.data(), reads);
      if (InUse(record.data())) visit(slot, record.data());
    }
  } else {
    // The order from the data file, not the index file (KeyOrder.h says
    // why). Only the keys are held, so each record is read again by its
    // slot: one rewritten in between is put out as it is now, at the place
    // of its key before; one deleted in between is left out. The records
    // of kKeyOrderBatch keys at a time are read in slot order, so that
    // neighbours come from one read of the kit's read-ahead rather than a
    // read each, then visited in key order.
    const std::vector<std::int32_t> slots = SlotsInKeyOrder(db, layout.Indexes[IndexOf(order)]);
    const std::size_t size = record.size();
    std::vector<std::uint8_t> batch(kKeyOrderBatch * size);
    std::vector<std::uint64_t> bySlot;  // the slot, then the place in the batch in the low half
    for (std::size_t first = 0; first < slots.size(); first += kKeyOrderBatch) {
      const std::size_t count = std::min(kKeyOrderBatch, slots.size() - first);
      bySlot.clear();
      for (std::size_t i = 0; i < count; ++i) bySlot.push_back(std::uint64_t(slots[first + i]) << 32 | i);
      std::sort(bySlot.begin(), bySlot.end());
      for (const std::uint64_t both : bySlot) {
        ReadRecord(db.Data(), static_cast<std::int32_t>(both >> 32), batch.data() + (both & 0xFFFFFFFFu) * size, reads);
      }
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* at = batch.data() + i * size;
        if (InUse(at)) visit(slots[first + i], at);
      }
    }
  }
  return true;
}

bool ForEachRecordOf(const records::DatabaseLayout& layout, const std::vector<std::int32_t>& slots,
                     const RecordVisit& visit, RecordReads reads) {
  ReadOnlyDatabase file(layout);
  Database& db = file.Db();
  if (!db.DataOpen()) return false;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(layout.RecordSize));
  for (const std::int32_t slot : slots) {
    if (slot < 1 || slot >= db.SlotCount()) continue;
    ReadRecord(db.Data(), slot, record.data(), reads);
    if (InUse(record.data())) visit(slot, record.data());
  }
  return true;
}

}  // namespace database
