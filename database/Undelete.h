// Deleted records brought back. Delete writes only the free-chain link into
// the first four bytes of the slot, so a deleted record stays in its slot
// until a new record reuses it. A slot counts as still holding its record
// when the record mark there is the one the entry programs store (a slot
// freed by an older version is zeros). Database::Undelete brings one back.
#pragma once

#include <cstdint>
#include <vector>

#include "records/DatabaseLayout.h"

namespace database {

struct DeletedRecord {
  std::int32_t Slot = 0;
  std::vector<std::uint8_t> Record;  // bytes 0..3 hold the free-chain link
};

// The deleted slots of `layout` that still hold a record, newest first (the
// order of the free chain). Read-only; empty when the data file is not here.
std::vector<DeletedRecord> DeletedRecords(const records::DatabaseLayout& layout);

}  // namespace database
