#include "keyed/SharedRecords.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "keyed/TornRecordProbe.h"

namespace keyed {

namespace {

std::atomic<bool> storesUnlocked{false};
std::atomic<bool> storesInTwoHalves{false};

}  // namespace

void StoreSharedRecordsUnlockedForTest() { storesUnlocked.store(true, std::memory_order_relaxed); }
void StoreSharedRecordsInTwoHalvesForTest() { storesInTwoHalves.store(true, std::memory_order_relaxed); }

namespace detail {

bool StoresInTwoHalves(const OpenHandle* handle) {
  return handle != nullptr && handle->Shared && storesInTwoHalves.load(std::memory_order_relaxed);
}

void PauseMidStore() {
  // Long beside a reader's copy of a block (a few microseconds), short
  // enough that the writer still rewrites thousands of records a second.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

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
