// The kit's reads and writes of whole records (and of a free-chain link) of
// a data file or index file, with GetRec's and PutRec's nesting and fatal
// report: through a writer's mapping (MappedFile.h), a reader's read-ahead
// block (ReadAhead.h) or the file service. GetRec and PutRec are these
// calls; the kit's own steps use them too.
#pragma once

#include <cstdint>

#include "keyed/Keyed.h"

namespace keyed::detail {

// GetRec: record `record` into the buffer (RecordSize bytes).
void ReadRecord(DataFile& file, std::int32_t record, void* buffer);
// The same, lending the record where the kit holds it (GetRecsInPlace).
const void* ReadRecordInPlace(DataFile& file, std::int32_t record, void* buffer);
// After ReadRecordInPlace lent `record` from the read-ahead block: how many
// records from it on (at most `most`) the block holds, the pass then taken
// to have read them all.
std::int32_t LendFollowing(DataFile& file, std::int32_t record, std::int32_t most);
// Forgets every handle's read-ahead block (the read-only switch changed).
void DropReadAhead();

// PutRec: the buffer (RecordSize bytes) over record `record`, one the file
// has; fatal 5 in read-only mode.
void WriteRecord(DataFile& file, std::int32_t record, const void* buffer);
// AddRec's write of a record it has just taken (appended or reused): through
// the mapping, bytes 4.. first and the in-use marker last, so that a program
// killed in the middle leaves a deleted record (the add not done), never a
// record in use with part of its bytes. PutRec's rewrite of a record in use
// keeps the file service's write, which a kill never cuts in part (a store
// into the mapping it could).
void WriteNewRecord(DataFile& file, std::int32_t record, const void* buffer);
// Writes `link` into bytes 0..3 of record `record` alone, the rest of the
// record left as it is, in one store or write: a kill never leaves part of
// a link. Nesting, checks and report as PutRec's.
void WriteLink(DataFile& file, std::int32_t record, std::int32_t link);

}  // namespace keyed::detail
