// The records in use of one database, read through the keyed-file kit in
// read-only mode (as printout reads them): it works on a read-only data set
// and beside an entry program, and holds one record at a time, so memory
// does not grow with the file. Beside an entry program it sees what that
// program has flushed (every fifth change).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "records/DatabaseLayout.h"

namespace keyed {
struct DataFile;
}

namespace tools {

enum class RecordOrder {
  kDataFile,    // slot order, as entered (reused slots in their place)
  kCode,        // the code index
  kDepartment,  // the name (department) index
  kAsdp,        // the ASDP-number index
};

// How each record is read. A writer beside this reader may be rewriting the
// record being read (a write across a page boundary can be seen half done):
// kSettled reads it again until two reads agree, for a reader that must only
// ever show whole records (qel serve).
enum class RecordReads { kOnce, kSettled };

// Parses "file", "code", "department" or "asdp".
std::optional<RecordOrder> ParseRecordOrder(const std::string& word);

// Calls `visit(slot, record)` for every record in use of `db`, in `order`
// (index orders skip an entry whose slot is not in use, as a lagging index
// beside an entry program may name one). False when the database has no
// data file here. Call InitKit once before.
bool ForEachRecord(const records::DatabaseLayout& db, RecordOrder order,
                   const std::function<void(std::int32_t slot, const std::uint8_t* record)>& visit,
                   RecordReads reads = RecordReads::kOnce);

// Reads slot `slot` of an open data file into `record` as `reads` says.
void ReadRecord(keyed::DataFile& data, std::int32_t slot, std::uint8_t* record, RecordReads reads);

// The records in use of `db` as its data file counts them; -1 when it is not here.
std::int32_t CountRecords(const records::DatabaseLayout& db);

// Reads slot `slot` of `db` into `record` (RecordSize bytes) as `reads` says.
// False when the database is not here, or the slot is outside the file or
// not in use.
bool ReadSlot(const records::DatabaseLayout& db, std::int32_t slot, std::uint8_t* record,
              RecordReads reads);

// True when the database's data file is here.
bool DatabasePresent(const records::DatabaseLayout& db);

}  // namespace tools
