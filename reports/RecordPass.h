// The pass every report makes over a data file: every slot in file order,
// deleted ones skipped, the progress window counting the slot being read.
#pragma once

#include <cstdint>
#include <cstring>

#include "keyed/Keyed.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"

namespace printout {

// Reads slots 1 .. FileRecordCount - 1 into `buffer` (the report's own, of the
// file's record size) and calls `action()` for each slot whose in-use marker
// is 0. Nothing is read when the file holds no slot or is not there. A
// template, so that the report's action is called directly for every slot.
template <typename Action>
void RecordPass(Database& database, const ProgressTexts& progress, void* buffer,
                Action&& action) {
  std::int32_t slots = SlotCount(database);
  // The shown count is the slot number itself, kept in 32 bits so that it
  // never wraps on a large file.
  std::int32_t counter = 0;
  for (std::int32_t slot = 1; slot < slots; ++slot) {
    ++counter;
    UpdateProgress(progress, counter);
    keyed::GetRec(database.Data, slot, buffer);
    std::int32_t marker;
    std::memcpy(&marker, buffer, sizeof marker);
    if (marker != 0) continue;
    action();
  }
}

}  // namespace printout
