// The free chain of a keyed file (KeyedFormat.h) as the kit's own steps use
// it: a record taken from it for AddRec and NewPage, one put on it for
// DeleteRec and FreePage. The header's FreeHead and FreeCount change in the
// handle and reach the disk with the header (flush, close); a link in a
// record is written at once. The public calls on the chain are in Keyed.h
// (FindInFreeChain, UnlinkDeletedRec). Internal to the kit.
#pragma once

#include <cstdint>

#include "keyed/Keyed.h"

namespace keyed::detail {

// The number a new record takes: the head of the chain (the most recently
// deleted record), off the chain now, else the next one appended
// (RecordCount grows by 1). Nothing is written; the caller writes the
// record. A chain that breaks the format is a damaged file.
std::int32_t TakeRecordNumber(DataFile& file);
// Puts the record at the head of the chain, the whole record written: its
// link, then zeros (a freed index page).
void FreeRecord(DataFile& file, std::int32_t record);
// The same, writing only the link (bytes 0..3); see DeleteRec.
void FreeRecordKeepingBytes(DataFile& file, std::int32_t record);

}  // namespace keyed::detail
