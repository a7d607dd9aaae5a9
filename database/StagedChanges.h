// Many changes to one database as one: written into copies of the four
// files beside them, which then replace the four together
// (repair/SetReplacement.h), so that a crash or kill at any moment leaves
// the old records or the new ones once the next writer has started. What
// qel import writes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Copies a file to a new one and commits the copy; false with the reason.
using CommittedCopy = std::function<bool(const std::string& from, const std::string& to, std::string& error)>;

// Makes the changes to `layout`'s database in the current directory: the
// four files copied with `copy` (or made, when there is no data file),
// every add and update made there as Database makes it, the copies
// committed and put in place together. The caller holds the writer lock.
// False with the reason; the old files are then untouched.
bool ApplyStaged(const records::DatabaseLayout& layout, const StagedChanges& changes, const CommittedCopy& copy,
                 std::string& error);

}  // namespace database
