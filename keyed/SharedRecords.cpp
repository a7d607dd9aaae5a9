#include "keyed/SharedRecords.h"

#include <atomic>

#include "keyed/TornRecordProbe.h"

namespace keyed {

namespace {

std::atomic<bool> storesUnlocked{false};

}  // namespace

void StoreSharedRecordsUnlockedForTest() { storesUnlocked.store(true, std::memory_order_relaxed); }

namespace detail {

void SharedBytesLock::Take(DataFile& file, std::uint64_t offset, std::uint64_t length, platform::LockKind kind) {
  if (file.Os == nullptr || length == 0) return;
  if (kind == platform::LockKind::kExclusive && storesUnlocked.load(std::memory_order_relaxed)) return;
  if (file.Os->LockRange(offset, length, kind) != platform::dos::kOk) return;
  file_ = &file;
  locked_ = file.Os.get();
  offset_ = offset;
  length_ = length;
}

}  // namespace detail

}  // namespace keyed
