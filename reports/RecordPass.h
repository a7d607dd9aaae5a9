// The pass every report makes over a data file: every slot in file order,
// deleted ones skipped, the progress window counting the slot being read.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "database/ReadPass.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"

namespace reports {

// Reads slots 1 .. FileRecordCount - 1 and calls `action(record)` for each
// slot whose in-use marker is 0. Nothing is read when the file holds no slot
// or is not there. The records are where the kit lends them, a block of them
// at a time (database::PassInPlace): actions only look at them, so no slot
// is copied. A template, so that the report's action is called directly for
// every slot.
template <typename Record, typename Action>
void RecordPass(Database& database, const ProgressTexts& progress, Action&& action) {
  // The shown count is the slot number itself, kept in 32 bits so that it
  // never wraps on a large file.
  database::PassInPlace(
      database, [&](std::int32_t slot) { UpdateProgress(progress, slot); },
      // The records are packed structs of bytes: any address holds one.
      [&](const unsigned char* at) { action(*std::launder(reinterpret_cast<const Record*>(at))); });
  ShowProgressCount();
}

}  // namespace reports
