// A reader's read-ahead: a data file read in record order (in read-only
// mode) gets its records from one block read of up to kReadAheadBytes
// instead of one read each. Each open data file has its own block.
//
// Read, not mapped: passes through read-only windows of the file mapped in
// turn (1 to 16 MiB, populated at once or advised sequential) were slower
// than these reads (the eight reports 1.55 against 1.25 times cat): the
// system time the copy saved went to mapping and unmapping the window's
// pages, and the record copies out of them about doubled the user time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keyed/Keyed.h"

namespace keyed::detail {

constexpr int kReadAheadBytes = 64 * 1024;

// Records First .. First + Count - 1 as the last block read them, and the
// record the reader read last.
struct ReadAheadBlock {
  std::vector<unsigned char> Bytes;
  std::int32_t First = 0, Count = 0;
  std::int32_t LastRead = 0;

  bool Holds(std::int32_t record) const { return record >= First && record - First < Count; }
  const unsigned char* At(std::int32_t record, std::int16_t recordSize) const {
    return Bytes.data() + static_cast<std::size_t>(record - First) * static_cast<std::size_t>(recordSize);
  }
};

// Record `record` (1 and up) of the data file `file` from its block: a pass
// in record order (one that starts at record 1 or goes on from the record
// read last) reads the next block when the block does not hold the record,
// and record 1 always reads afresh, so that a new pass sees what changed
// since the last one. Null when the record is not served from the block
// (a read out of order the block does not hold, or a block read that failed
// or came back short): the caller then reads the record alone, which
// reports whatever is wrong with it exactly as a read of that record does.
// A block of a shared file (ShareRecords) is read under a shared lock on
// its bytes: every record in it is whole, as a writer stored it.
const unsigned char* ReadAhead(ReadAheadBlock& block, DataFile& file, std::int32_t record, bool shared);

// The next record of a pass in record order, when the block holds it, else
// null: nothing can fail, so none of the checks and bookkeeping of a read
// (the pass's first record of each block takes the full way).
inline const unsigned char* NextFromBlock(ReadAheadBlock& block, const DataFile& file, std::int32_t record) {
  if (file.Os == nullptr || record != block.LastRead + 1 || !block.Holds(record) || record >= file.RecordCount) {
    return nullptr;
  }
  block.LastRead = record;
  return block.At(record, file.RecordSize);
}

// After `record` was served from the block: how many records from it on
// (at least 1, at most `most`) the block holds, the pass then taken to have
// read them all.
std::int32_t LendFromBlock(ReadAheadBlock& block, const DataFile& file, std::int32_t record, std::int32_t most);

// Empties the block and gives back its memory.
void ForgetBlock(ReadAheadBlock& block);

}  // namespace keyed::detail
