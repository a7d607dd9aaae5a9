// Deleted records brought back. Delete writes only the free-chain link into
// the first four bytes of the slot (keyed/DataFiles.cpp), so a deleted
// record stays in its slot until a new record reuses it. A slot counts as
// still holding its record when the record mark there is the one the entry
// program stores (a slot freed by an older version is zeros).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace tools {

struct DeletedRecord {
  std::int32_t Slot = 0;
  std::vector<std::uint8_t> Record;  // bytes 0..3 hold the free-chain link
};

// The deleted slots of `db` that still hold a record, newest first (the
// order of the free chain). Read-only.
std::vector<DeletedRecord> DeletedRecords(const records::DatabaseLayout& db);

// Takes `slot` off the free chain wherever it is in it, marks the record
// in use and adds its three keys. The caller holds the writer lock. False
// with the reason (nothing changed) when the slot is not a deleted one
// holding a record, or a record in use has the same code.
bool Undelete(const records::DatabaseLayout& db, std::int32_t slot, std::string& error);

}  // namespace tools
