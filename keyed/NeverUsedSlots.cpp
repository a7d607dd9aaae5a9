#include "keyed/NeverUsedSlots.h"

#include <algorithm>
#include <vector>

#include "keyed/KeyedFormat.h"

namespace keyed {

namespace {

bool AllNeverUsed(const unsigned char* bytes, std::size_t n) {
  return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == kNeverUsedByte; });
}

int ReadExactly(platform::File& file, std::uint64_t offset, unsigned char* to, std::size_t n) {
  std::size_t done = 0;
  const int code = file.ReadAt(offset, to, n, &done);
  if (code != 0) return code;
  return done == n ? 0 : platform::dos::kDiskRead;
}

}  // namespace

bool IsNeverUsedSlot(const unsigned char* record, int recordSize) {
  return recordSize > format::kHeaderBytes && AllNeverUsed(record, static_cast<std::size_t>(recordSize));
}

int KeptWithoutNeverUsedTail(platform::File& file, int recordSize, std::uint64_t* keptBytes) {
  std::uint64_t length = 0;
  if (int code = file.Size(&length); code != 0) return code;
  *keptBytes = length;
  if (recordSize <= format::kHeaderBytes) return 0;
  const auto size = static_cast<std::uint64_t>(recordSize);
  const std::uint64_t records = length / size;
  if (records < 2) return 0;
  // Only a file of this record size: another one is not this file's to cut.
  unsigned char head[format::kHeaderBytes];
  if (int code = ReadExactly(file, 0, head, sizeof head); code != 0) return code;
  const format::Header header = format::DecodeHeader(head);
  if (header.RecordSize != recordSize) return 0;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::max<std::uint64_t>(size, length % size)));
  // A grow cut short leaves part of a slot: 0xFF bytes only, or it is a
  // partial record (repair's business).
  if (const std::size_t partial = length % size; partial != 0) {
    if (int code = ReadExactly(file, records * size, buffer.data(), partial); code != 0) return code;
    if (!AllNeverUsed(buffer.data(), partial)) return 0;
  }
  std::uint64_t first = records;  // the run is first .. records - 1
  while (first > 1) {
    if (int code = ReadExactly(file, (first - 1) * size, buffer.data(), size); code != 0) return code;
    if (!IsNeverUsedSlot(buffer.data(), recordSize)) break;
    --first;
  }
  if (first == records && length % size == 0) return 0;
  // A slot the chain reaches is a deleted record, whatever it holds: the
  // run starts above every member at or beyond its start.
  std::int64_t link = header.FreeHead;
  for (std::int64_t steps = 0; link >= 1 && std::uint64_t(link) < records && steps <= header.FreeCount; ++steps) {
    if (std::uint64_t(link) >= first) first = std::uint64_t(link) + 1;
    unsigned char next[4];
    if (int code = ReadExactly(file, std::uint64_t(link) * size, next, sizeof next); code != 0) return code;
    link = format::DecodeFixed32(next);
  }
  *keptBytes = std::min(length, first * size);
  return 0;
}

int CutNeverUsedTail(platform::File& file, int recordSize, std::uint64_t* cutBytes) {
  if (cutBytes != nullptr) *cutBytes = 0;
  std::uint64_t length = 0;
  if (int code = file.Size(&length); code != 0) return code;
  std::uint64_t kept = length;
  if (int code = KeptWithoutNeverUsedTail(file, recordSize, &kept); code != 0) return code;
  if (kept >= length) return 0;
  if (int code = file.Truncate(kept); code != 0) return code;
  if (cutBytes != nullptr) *cutBytes = length - kept;
  return 0;
}

}  // namespace keyed
