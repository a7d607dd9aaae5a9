// The pass every report makes over a data file: every slot in file order,
// deleted ones skipped, the progress window counting the slot being read.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "keyed/Keyed.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"

namespace reports {

// Reads slots 1 .. FileRecordCount - 1 and calls `action(record)` for each
// slot whose in-use marker is 0. Nothing is read when the file holds no slot
// or is not there. The records are where the kit lends them, a block of them
// at a time (GetRecsInPlace): actions only look at them, so no slot is
// copied. A template, so that the report's action is called directly for
// every slot.
template <typename Record, typename Action>
void RecordPass(Database& database, const ProgressTexts& progress, Action&& action) {
  const std::int32_t slots = SlotCount(database);
  const auto size = static_cast<std::size_t>(database.Data.RecordSize);
  // Where a slot the kit does not lend is read (it reads RecordSize bytes).
  Record buffer;
  // The shown count is the slot number itself, kept in 32 bits so that it
  // never wraps on a large file.
  std::int32_t counter = 0;
  const unsigned char* next = nullptr;  // the lent records not yet visited
  const unsigned char* end = nullptr;
  for (std::int32_t slot = 1; slot < slots; ++slot) {
    ++counter;
    UpdateProgress(progress, counter);
    if (next == end) {
      std::int32_t lent = 0;
      next = static_cast<const unsigned char*>(
          keyed::GetRecsInPlace(database.Data, slot, slots - slot, &buffer, lent));
      end = next + static_cast<std::size_t>(lent) * size;
    }
    const unsigned char* at = next;
    next += size;
    std::int32_t marker;
    std::memcpy(&marker, at, sizeof marker);
    if (marker != 0) continue;
    // The records are packed structs of bytes: any address holds one.
    action(*std::launder(reinterpret_cast<const Record*>(at)));
  }
  ShowProgressCount();
}

}  // namespace reports
