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
  return format::DecodeFixed32(image);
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

}  // namespace keyed
