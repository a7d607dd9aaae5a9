#include "keyed/FreeChain.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "keyed/RecordIO.h"
#include "platform/Files.h"

namespace keyed {

namespace detail {

namespace {

// No open handle has larger records: OpenFile, OpenIndex, MakeFile and
// MakeIndex refuse other sizes.
constexpr int kMostRecordBytes = std::max(kMaxDataRecSize, format::kMaxPageRecordSize);

std::int32_t ReadFreeLink(DataFile& file, std::int32_t record) {
  unsigned char image[kMostRecordBytes];
  ReadRecord(file, record, image);
  return FreeLinkOf(image);
}

// The link record `record` of the chain holds: -1 (the end) or another
// record of the file, else the file is damaged. The chain is followed one
// link per step, so a cycle shows only as a count that runs out before the
// chain does; the callers check that.
std::int32_t CheckedFreeLink(DataFile& file, std::int32_t record) {
  const std::int32_t next = ReadFreeLink(file, record);
  if (next != -1 && (next < 1 || next >= file.RecordCount || next == record)) Fail(file, kDamagedFile, record);
  return next;
}

}  // namespace

std::int32_t TakeRecordNumber(DataFile& file) {
  if (file.FreeHead == -1) {
    if (file.FreeCount != 0) Fail(file, kDamagedFile, 0);
    if (file.RecordCount == std::numeric_limits<std::int32_t>::max()) {
      Fail(file, platform::dos::kDiskWrite, file.RecordCount);
    }
    return file.RecordCount++;
  }
  const std::int32_t record = file.FreeHead;
  if (record < 1 || record >= file.RecordCount || file.FreeCount < 1) Fail(file, kDamagedFile, 0);
  const std::int32_t next = CheckedFreeLink(file, record);
  if ((next == -1) != (file.FreeCount == 1)) Fail(file, kDamagedFile, record);
  file.FreeHead = next;
  --file.FreeCount;
  return record;
}

void FreeRecordKeepingBytes(DataFile& file, std::int32_t record) {
  WriteLink(file, record, file.FreeHead);
  file.FreeHead = record;
  ++file.FreeCount;
}

void FreeRecord(DataFile& file, std::int32_t record) {
  std::vector<unsigned char> image(static_cast<std::size_t>(file.RecordSize), 0);
  format::EncodeFixed32(image.data(), file.FreeHead);
  WriteRecord(file, record, image.data());
  file.FreeHead = record;
  ++file.FreeCount;
}

}  // namespace detail

using detail::Fail;
using detail::Operation;

bool FindInFreeChain(DataFile& file, std::int32_t recordNumber, std::int32_t& previous) {
  Operation op("FindInFreeChain");
  detail::RequireOpen(file);
  std::int32_t before = 0;
  std::int32_t at = file.FreeHead;
  for (std::int32_t seen = 0; at >= 1 && at < file.RecordCount && seen < file.FreeCount; ++seen) {
    if (at == recordNumber) {
      previous = before;
      return true;
    }
    before = at;
    at = detail::ReadFreeLink(file, at);
  }
  return false;
}

void UnlinkDeletedRec(DataFile& file, std::int32_t recordNumber, std::int32_t previous) {
  Operation op("UnlinkDeletedRec", file);
  detail::RequireWritable(file);
  detail::RequireOpen(file);
  const std::int32_t named = previous == 0 ? file.FreeHead : detail::ReadFreeLink(file, previous);
  if (named != recordNumber) Fail(file, kDamagedFile, recordNumber);
  const std::int32_t next = detail::CheckedFreeLink(file, recordNumber);
  // The count must agree with the chain as AddRec's step asks it to: the
  // head is the last record exactly when the count is 1, and a record
  // after another leaves at least one.
  const bool countAgrees = previous == 0 ? (next == -1) == (file.FreeCount == 1) : file.FreeCount >= 2;
  if (!countAgrees) Fail(file, kDamagedFile, recordNumber);
  // A link is written at once, before the caller marks the record in use:
  // a program that dies in between leaves a deleted record off the chain
  // (which a repair puts back), never a link through a record in use.
  if (previous == 0) {
    file.FreeHead = next;
  } else {
    detail::WriteLink(file, previous, next);
  }
  --file.FreeCount;
}

std::int32_t FreeLinkOf(const void* record) {
  return format::DecodeFixed32(static_cast<const unsigned char*>(record));
}

}  // namespace keyed
