// The pass every report makes over a data file: every slot in file order,
// deleted ones skipped, the progress window counting the slot being read.
#pragma once

#include <cstdint>
#include <functional>

#include "printout/ProgramState.h"
#include "printout/Progress.h"

namespace printout {

// Reads slots 1 .. FileRecordCount - 1 into `buffer` (the report's own, of the
// file's record size) and calls `action` for each slot whose in-use marker is
// 0. Nothing is read when the file holds no slot or is not there.
void RecordPass(Database& database, const ProgressTexts& progress, void* buffer,
                const std::function<void()>& action);

}  // namespace printout
