// Deleted records brought back, for qel deleted and qel undelete: the
// records of database/Undelete.h with the messages the command shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/Undelete.h"
#include "records/DatabaseLayout.h"

namespace tools {

using database::DeletedRecord;

// The deleted slots of `db` that still hold a record, newest first (the
// order of the free chain). Read-only.
inline std::vector<DeletedRecord> DeletedRecords(const records::DatabaseLayout& db) {
  return database::DeletedRecords(db);
}

// Takes `slot` off the free chain wherever it is in it, marks the record
// in use and adds its three keys, all or nothing. The caller holds the
// writer lock. False with the reason (nothing changed) when the slot is not
// a deleted one holding a record, or a record in use has the same code.
bool Undelete(const records::DatabaseLayout& db, std::int32_t slot, std::string& error);

}  // namespace tools
