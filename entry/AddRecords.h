// Adding new records one after the other, with the new-record checks.
#pragma once

#include "entry/Record.h"

namespace entry {

// Main-menu Add: edits and stores new records until Esc.
void AddRecords();

// Makes the layout's add checks (records/AddChecks.h) in order. On the first failure shows its
// message (with a beep), sets firstIndex to the field it names and gives
// false; gives true, leaving firstIndex alone, when all pass.
bool ValidateNewRecord(const RecordBuffer& record, int& firstIndex);

}  // namespace entry
