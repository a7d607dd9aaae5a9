// A writer's data file reached through a shared mapping, and its growth
// ahead of its records by never-used slots (NeverUsedSlots.h), so that an
// appended record is a store into the mapping rather than a write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyed/Keyed.h"

namespace keyed::detail {

// The bound of a data file's shared mapping: a file longer at open keeps
// the file service's reads and writes, and records beyond it are written
// as they are without the mapping. Address space only: what the mapping
// takes of memory are the file's own pages in the system's cache.
constexpr std::uint64_t kMappedBytes = std::uint64_t(4) << 30;
// A writer grows its mapped data file ahead by kMinGrowBytes after its open
// or a flush, then by twice the last grow each time, up to kMaxGrowBytes
// (whole records): an entry program, which flushes every few changes, has
// at most kMinGrowBytes of never-used slots beyond its records, and a long
// run of appends few grows.
constexpr std::uint64_t kMinGrowBytes = 64 * 1024;
constexpr std::uint64_t kMaxGrowBytes = 8 * 1024 * 1024;

// What an open data file's handle keeps of its mapping and growth.
struct DataFileMapping {
  // The mapping of kMappedBytes (null: the file service's reads and writes
  // only); writable for a writer.
  unsigned char* Bytes = nullptr;
  bool Writable = false;
  // Records the file holds: RecordCount plus the never-used slots a writer
  // has grown it by ahead.
  std::int32_t FileRecords = 0;
  std::uint64_t NextGrowBytes = 0;  // the next grow ahead, 0: kMinGrowBytes
};

// Where the first `bytes` of record `record` lie in the mapping, or null
// when they lie beyond it (or the file has none).
inline unsigned char* MappedRecord(const DataFileMapping& mapping, const DataFile& file, std::int32_t record,
                                   std::size_t bytes) {
  if (mapping.Bytes == nullptr) return nullptr;
  const std::uint64_t at = std::uint64_t(record) * std::uint64_t(file.RecordSize);
  return at + bytes <= kMappedBytes ? mapping.Bytes + at : nullptr;
}

// Where the first `bytes` of record `record` can be stored through the
// mapping, or null when they cannot (written through the file service then).
inline unsigned char* StorableRecord(const DataFileMapping& mapping, const DataFile& file, std::int32_t record,
                                     std::size_t bytes) {
  if (!mapping.Writable || record >= mapping.FileRecords) return nullptr;
  return MappedRecord(mapping, file, record, bytes);
}

// Maps a writer's data file just opened or created when the file service
// offers it (not when the kit keeps a flat memory: FixPageStack). A reader
// keeps its reads: a file cut short inside a page reads as zeros through a
// mapping, where a read reports the missing record.
void MapDataFile(DataFile& file);
// Before an append of `record` (= the file's record count so far): grows a
// mapped file ahead by never-used slots, so that the record is a store
// into the mapping. A grow that fails is undone, and the record is then
// written as without the mapping (a full disk reports there).
void MakeRoom(DataFile& file, std::int32_t record);
// Cuts the never-used slots off (before a flush or close writes the header):
// the file is then exactly its records.
void CutToRecords(DataFile& file);

}  // namespace keyed::detail
