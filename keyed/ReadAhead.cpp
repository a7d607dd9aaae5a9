/*
 * Serves a pass from blocks of records, with LastRead carrying it between calls: a read sets it to
 * its record, a loan to the last one lent.
 */
#include "keyed/ReadAhead.h"

#include <algorithm>

#include "platform/Files.h"

namespace keyed::detail {

const unsigned char* ReadAhead(ReadAheadBlock& block, DataFile& file, std::int32_t record, bool shared) {
  if (record < 1) return nullptr;
  const std::int32_t last = block.LastRead;
  block.LastRead = record;
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  const bool held = block.Holds(record);
  const bool inOrder = record == 1 || record == last + 1;
  if (inOrder && (!held || record == 1)) {
    // Emptied before the read, so that a failed one leaves no record held over bytes it may have
    // partly overwritten.
    block.Count = 0;
    const std::int32_t perBlock = std::max<std::int32_t>(1, kReadAheadBytes / file.RecordSize);
    // RecordCount includes record 0: at 100, a block starting at record 97 gets at most 3 records,
    // 97 to 99.
    const std::int32_t wanted = std::min<std::int32_t>(perBlock, file.RecordCount - record);
    block.Bytes.resize(static_cast<std::size_t>(perBlock) * size);
    std::size_t done = 0;
    const std::size_t bytes = static_cast<std::size_t>(wanted) * size;
    const std::uint64_t at = std::uint64_t(record) * size;
    const bool locked = shared && file.Os->LockRange(at, bytes, platform::LockKind::kShared) == platform::dos::kOk;
    const int code = file.Os->ReadAt(at, block.Bytes.data(), bytes, &done);
    if (locked) file.Os->UnlockRange(at, bytes);
    if (code != 0 || done != bytes) return nullptr;
    block.First = record;
    block.Count = wanted;
  } else if (!held) {
    return nullptr;
  }
  return block.At(record, file.RecordSize);
}

std::int32_t LendFromBlock(ReadAheadBlock& block, const DataFile& file, std::int32_t record, std::int32_t most) {
  // With First 1, Count 50, RecordCount 100, record 41 and most 20, held is 10 and LastRead
  // becomes 50, so record 51 continues the pass.
  const std::int32_t held = std::min(block.First + block.Count, file.RecordCount) - record;
  const std::int32_t count = std::max<std::int32_t>(1, std::min(held, most));
  block.LastRead = record + count - 1;
  return count;
}

void ForgetBlock(ReadAheadBlock& block) {
  block.Bytes.clear();
  // Clearing alone would keep the capacity.
  block.Bytes.shrink_to_fit();
  block.First = block.Count = block.LastRead = 0;
}

}  // namespace keyed::detail
