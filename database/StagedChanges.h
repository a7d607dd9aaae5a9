// Many changes to one database as one, held in memory and written through
// StagedDatabase.h: all of them, or none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/StagedDatabase.h"
#include "records/DatabaseLayout.h"

namespace database {

struct StagedChanges {
  std::vector<std::vector<std::uint8_t>> Adds;  // complete new records
  struct Update {
    std::int32_t Slot = 0;
    std::vector<std::uint8_t> Record;  // the record as it is to be stored
  };
  std::vector<Update> Updates;
};

// Makes the changes to `layout`'s database in the current directory: the
// data file copied with `copy` (or made, when there is none), every add
// and update made there as Database makes it, the indexes built from it,
// the copies committed and put in place together. The caller holds the
// writer lock. False with the reason; the old files are then untouched.
bool ApplyStaged(const records::DatabaseLayout& layout, const StagedChanges& changes, const CommittedCopy& copy,
                 std::string& error);

}  // namespace database
