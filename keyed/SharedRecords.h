// Records that other programs and threads read while a writer rewrites
// them (ShareRecords, Keyed.h): the byte-range locks that keep a reader
// from copying a record half old and half new. Internal to the kit.
//
// Why locks: neither a file read nor a store into the mapping is atomic
// against a concurrent write of the same bytes (the system copies a page
// at a time, a mapped store byte by byte), and no check on the copy can
// prove it whole: a writer preempted in the middle of a store shows the
// same torn bytes to any number of reads. The record format has no room
// for a version stamp, and a lock file or shared memory beside the files
// would be a new part of the data set. An open-file-description lock on
// the record's own bytes needs neither: the writer holds it exclusive for
// the store alone, a reader shared for the one read that copies a record
// or a read-ahead block, so they exclude each other only where they
// overlap and for microseconds; they work between processes (an entry
// program beside printout) and between the threads of one (each reader
// state opens its own file), and a writer that dies drops its lock.
// Nobody holds one lock while waiting for another, so none can deadlock.
#pragma once

#include <cstdint>

#include "keyed/HandleRegistry.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"

namespace keyed::detail {

// Bytes [offset, offset + length) of the handle's file locked while it
// lives, when the handle is shared (nothing otherwise: the kit's own
// files, and the benchmarks', pay nothing). A lock the file system does
// not keep leaves the bytes unlocked.
class SharedBytesLock {
 public:
  SharedBytesLock(const OpenHandle* handle, DataFile& file, std::uint64_t offset, std::uint64_t length,
                  platform::LockKind kind) {
    if (handle != nullptr && handle->Shared) Take(file, offset, length, kind);
  }
  // A fatal report raised while the bytes are held closes the file (which
  // lets the lock go) before the unwinding gets here.
  ~SharedBytesLock() {
    if (locked_ != nullptr && file_->Os.get() == locked_) locked_->UnlockRange(offset_, length_);
  }
  SharedBytesLock(const SharedBytesLock&) = delete;
  SharedBytesLock& operator=(const SharedBytesLock&) = delete;

 private:
  void Take(DataFile& file, std::uint64_t offset, std::uint64_t length, platform::LockKind kind);

  DataFile* file_ = nullptr;
  platform::File* locked_ = nullptr;
  std::uint64_t offset_ = 0, length_ = 0;
};

// True when the test's writer asked for its stores into this shared
// handle to be made in two halves (TornRecordProbe.h); PauseMidStore is the
// pause it makes between them.
bool StoresInTwoHalves(const OpenHandle* handle);
void PauseMidStore();

// Record `record`'s bytes, or records first .. first + count - 1.
inline std::uint64_t RecordOffset(const DataFile& file, std::int32_t record) {
  return std::uint64_t(record) * std::uint64_t(file.RecordSize);
}
inline std::uint64_t RecordBytes(const DataFile& file, std::int32_t count) {
  return std::uint64_t(count) * std::uint64_t(file.RecordSize);
}

}  // namespace keyed::detail
