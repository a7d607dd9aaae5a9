#include "keyed/RecordIO.h"

#include <algorithm>
#include <cstring>

#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "keyed/MappedFile.h"
#include "keyed/ReadAhead.h"
#include "keyed/SharedRecords.h"
#include "platform/Files.h"
#include "platform/MappedCopy.h"

namespace keyed::detail {

namespace {

// Stores `bytes` at `to` (within record `record`, StorableRecord's). A file
// cut short under the mapping by another program is a failed write.
void StoreMapped(DataFile& file, OpenHandle& h, std::int32_t record, unsigned char* to, const void* from,
                 std::size_t bytes) {
  h.Unsynced = true;
  if (!platform::GuardedCopy(to, from, bytes)) Fail(file, platform::dos::kDiskWrite, record);
}

// Where the first `bytes` of record `record` can be stored through the
// handle's mapping, or null.
unsigned char* StorableFor(const OpenHandle* h, const DataFile& file, std::int32_t record, std::size_t bytes) {
  return h == nullptr ? nullptr : StorableRecord(h->Mapping, file, record, bytes);
}

// The checks every write of a record makes before it writes.
void CheckWritable(const DataFile& file, std::int32_t record) {
  if (ReadOnly()) Fail(file, platform::dos::kAccessDenied, record);
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, record);
  // Only records the file has: a write beyond the end would leave a record
  // that RecordCount does not count and the next AddRec would overwrite.
  if (record < 0 || record >= file.RecordCount) Fail(file, platform::dos::kDiskWrite, record);
}

// One write of the file service, all of it done or the report.
void WriteAll(DataFile& file, std::int32_t record, std::uint64_t at, const void* from, std::size_t bytes) {
  std::size_t done = 0;
  const int code = file.Os->WriteAt(at, from, bytes, &done);
  if (code != 0) Fail(file, code, record);
  if (done != bytes) Fail(file, platform::dos::kDiskWrite, record);
}

// The file service's write of `bytes` from the start of record `record`.
void WriteThrough(DataFile& file, OpenHandle* h, std::int32_t record, const void* from, std::size_t bytes) {
  if (h != nullptr) h->Unsynced = true;
  const std::uint64_t at = RecordOffset(file, record);
  SharedBytesLock storing(h, file, at, bytes, platform::LockKind::kExclusive);
  std::size_t written = 0;
  if (StoresInTwoHalves(h) && bytes == static_cast<std::size_t>(file.RecordSize)) {
    written = bytes / 2;
    WriteAll(file, record, at, from, written);
    PauseMidStore();
  }
  WriteAll(file, record, at + written, static_cast<const unsigned char*>(from) + written, bytes - written);
}

}  // namespace

const void* ReadRecordInPlace(DataFile& file, std::int32_t record, void* buffer) {
  if (K().ReadOnly && record > 1) {
    if (OpenHandle* h = Find(file)) {
      if (const unsigned char* held = NextFromBlock(h->Ahead, file, record)) return held;
    }
  }
  Operation op("GetRec");
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, record);
  if (record < 0 || record >= file.RecordCount) Fail(file, platform::dos::kDiskRead, record);
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  OpenHandle* h = Find(file);
  if (const unsigned char* from = h == nullptr ? nullptr : MappedRecord(h->Mapping, file, record, size)) {
    // A file cut short under the mapping by another program: the record
    // is missing, as a read would find it.
    if (!platform::GuardedCopy(buffer, from, size)) Fail(file, platform::dos::kDiskRead, record);
    return buffer;
  }
  if (ReadOnly() && h != nullptr && !h->IsIndex) {
    if (const unsigned char* held = ReadAhead(h->Ahead, file, record, h->Shared)) return held;
  }
  std::size_t done = 0;
  SharedBytesLock copying(h, file, RecordOffset(file, record), size, platform::LockKind::kShared);
  const int code = file.Os->ReadAt(RecordOffset(file, record), buffer, size, &done);
  if (code != 0) Fail(file, code, record);
  if (done != size) Fail(file, platform::dos::kDiskRead, record);
  return buffer;
}

std::int32_t LendFollowing(DataFile& file, std::int32_t record, std::int32_t most) {
  return LendFromBlock(Find(file)->Ahead, file, record, most);
}

void ReadRecord(DataFile& file, std::int32_t record, void* buffer) {
  const void* at = ReadRecordInPlace(file, record, buffer);
  if (at != buffer) std::memcpy(buffer, at, static_cast<std::size_t>(file.RecordSize));
}

void DropReadAhead() {
  for (OpenHandle& h : K().Handles.Entries()) ForgetBlock(h.Ahead);
}

void WriteRecord(DataFile& file, std::int32_t record, const void* buffer) {
  Operation op("PutRec", file);
  CheckWritable(file, record);
  OpenHandle* h = Find(file);
  WriteThrough(file, h, record, buffer, static_cast<std::size_t>(file.RecordSize));
  if (h != nullptr) h->Mapping.FileRecords = std::max(h->Mapping.FileRecords, record + 1);
}

void WriteNewRecord(DataFile& file, std::int32_t record, const void* buffer) {
  OpenHandle* h = Find(file);
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  unsigned char* to = record < 1 || ReadOnly() ? nullptr : StorableFor(h, file, record, size);
  if (to == nullptr) {
    WriteRecord(file, record, buffer);
    return;
  }
  Operation op("PutRec", file);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  constexpr std::size_t kMarker = 4;
  SharedBytesLock storing(h, file, RecordOffset(file, record), size, platform::LockKind::kExclusive);
  h->Unsynced = true;
  if (!platform::GuardedCopyInOrder(to + kMarker, bytes + kMarker, size - kMarker, to, bytes, kMarker)) {
    Fail(file, platform::dos::kDiskWrite, record);
  }
}

void WriteLink(DataFile& file, std::int32_t record, std::int32_t link) {
  Operation op("PutRec", file);
  CheckWritable(file, record);
  unsigned char bytes[4];
  format::EncodeFixed32(bytes, link);
  OpenHandle* h = Find(file);
  if (unsigned char* to = StorableFor(h, file, record, sizeof bytes)) {
    SharedBytesLock storing(h, file, RecordOffset(file, record), sizeof bytes, platform::LockKind::kExclusive);
    StoreMapped(file, *h, record, to, bytes, sizeof bytes);
  } else {
    WriteThrough(file, h, record, bytes, sizeof bytes);
  }
}

}  // namespace keyed::detail
