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

namespace qel {

enum class RecordOrder {
  kDataFile,    // slot order, as entered (reused slots in their place)
  kCode,        // the code index
  kDepartment,  // the name (department) index
  kAsdp,        // the ASDP-number index
};

// Parses "file", "code", "department" or "asdp".
std::optional<RecordOrder> ParseRecordOrder(const std::string& word);

// Calls `visit(slot, record)` for every record in use of `db`, in `order`
// (index orders skip an entry whose slot is not in use, as a lagging index
// beside an entry program may name one). False when the database has no
// data file here. Call InitKit once before.
bool ForEachRecord(const records::DatabaseLayout& db, RecordOrder order,
                   const std::function<void(std::int32_t slot, const std::uint8_t* record)>& visit);

// True when the database's data file is here.
bool DatabasePresent(const records::DatabaseLayout& db);

}  // namespace qel
