// Adding new records one after the other, with the new-record checks.
#pragma once

#include "entry/Record.h"

namespace entry {

// Main-menu Add: edits and stores new records until Esc.
void AddRecords();

// Makes the configured checks in order. On the first failure shows its
// message (with a beep), sets firstIndex to the field it names and gives
// false; gives true, leaving firstIndex alone, when all pass.
bool ValidateNewRecord(const RecordBuffer& record, int& firstIndex);

// Sets the record mark and runs the program's before-write hook: what every
// add and update does to a record before it is written.
void PrepareForWrite(RecordBuffer& record);

}  // namespace entry
