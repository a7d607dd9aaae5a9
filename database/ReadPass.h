// Reading the records in use of one database: in file order, in an index's
// order, or one by its number. The one-call readers open the data file
// read-only through the kit (as printout reads it): they work on a
// read-only data set and beside an entry program, and hold one record at a
// time, so memory does not grow with the file (an index's order holds the
// keys besides, a few bytes more than each key). Beside an entry program they
// see what that program has flushed (every fifth change), and a record
// always whole, as it was before a rewrite or after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/Database.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"

namespace database {

enum class RecordOrder {
  kDataFile,    // slot order, as entered (reused slots in their place)
  kCode,        // the code index
  kDepartment,  // the name (department) index
  kAsdp,        // the ASDP-number index
};

// How each record is read. Every read through a Database is of a whole
// record, however a writer beside the reader rewrites it: its files are
// shared (keyed::ShareRecords), so a read and a store of the same bytes
// exclude each other. The two ways read the same; kSettled stays for the
// callers that asked for whole records before every read gave them.
enum class RecordReads { kOnce, kSettled };

// Parses "file", "code", "department" or "asdp".
std::optional<RecordOrder> ParseRecordOrder(const std::string& word);

// True when the record's in-use marker (bytes 0..3) is 0.
inline bool InUse(const void* record) { return std::memcmp(record, "\0\0\0\0", 4) == 0; }

using RecordVisit = std::function<void(std::int32_t slot, const std::uint8_t* record)>;

// Calls `visit(slot, record)` for every record in use of `layout`, in `order`,
// each once, however a writer beside the reader changes the records and
// their keys. An index's order is made from the data file (KeyOrder.h):
// the index file is not read. False when the database has no data file
// here. Call InitKit once before.
bool ForEachRecord(const records::DatabaseLayout& layout, RecordOrder order, const RecordVisit& visit,
                   RecordReads reads = RecordReads::kOnce);

// Calls `visit(slot, record)` for each of `slots` that is a record in use,
// in the order given, the data file opened once for them all (a page of a
// list whose order the caller keeps). False when the database has no data
// file here.
bool ForEachRecordOf(const records::DatabaseLayout& layout, const std::vector<std::int32_t>& slots,
                     const RecordVisit& visit, RecordReads reads = RecordReads::kOnce);

// Reads slot `slot` of an open data file into `record` as `reads` says.
void ReadRecord(keyed::DataFile& data, std::int32_t slot, std::uint8_t* record, RecordReads reads);

// The records in use of `layout` as its data file counts them; -1 when it is not here.
std::int32_t CountRecords(const records::DatabaseLayout& layout);

// Reads slot `slot` of `layout` into `record` (RecordSize bytes) as `reads`
// says. False when the database is not here, or the slot is outside the
// file or not in use.
bool ReadSlot(const records::DatabaseLayout& layout, std::int32_t slot, std::uint8_t* record,
              RecordReads reads);

// True when the database's data file is here.
bool DatabasePresent(const records::DatabaseLayout& layout);

// The pass of a reader that only looks at the records: every slot 1 ..
// SlotCount() - 1 of the open data file in file order. `eachSlot(slot)` is
// called for every slot, deleted ones included; `inUse(record)` then for a
// slot in use, with the record where the kit lends it, a block of records
// at a time (GetRecsInPlace), so that no slot is copied. Nothing is read
// when the data file is not open. A template, so that the caller's actions
// are called directly for every slot.
template <typename EachSlot, typename InUseAction>
void PassInPlace(Database& db, EachSlot&& eachSlot, InUseAction&& inUse) {
  const std::int32_t slots = db.SlotCount();
  const auto size = static_cast<std::size_t>(db.Data().RecordSize);
  // Where a slot the kit does not lend is read (it reads RecordSize bytes).
  alignas(std::max_align_t) unsigned char buffer[keyed::kMaxDataRecSize];
  const unsigned char* next = nullptr;  // the lent records not yet visited
  const unsigned char* end = nullptr;
  for (std::int32_t slot = 1; slot < slots; ++slot) {
    eachSlot(slot);
    if (next == end) {
      std::int32_t lent = 0;
      next = static_cast<const unsigned char*>(keyed::GetRecsInPlace(db.Data(), slot, slots - slot, buffer, lent));
      end = next + static_cast<std::size_t>(lent) * size;
    }
    const unsigned char* at = next;
    next += size;
    std::int32_t marker;
    std::memcpy(&marker, at, sizeof marker);
    if (marker != 0) continue;
    inUse(at);
  }
}

}  // namespace database
