#include "keyed/MappedFile.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "keyed/KitState.h"
#include "keyed/NeverUsedSlots.h"
#include "platform/Files.h"

namespace keyed::detail {

void MapDataFile(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr || h->IsIndex || K().Pages.IsFixed() || ReadOnly()) return;
  DataFileMapping& mapping = h->Mapping;
  mapping.FileRecords = file.RecordCount;
  std::uint64_t length = 0;
  if (file.Os->Size(&length) != 0 || length > kMappedBytes) return;
  mapping.Bytes = file.Os->MapShared(kMappedBytes);
  mapping.Writable = mapping.Bytes != nullptr;
}

void MakeRoom(DataFile& file, std::int32_t record) {
  OpenHandle* h = Find(file);
  if (h == nullptr || !h->Mapping.Writable || record < h->Mapping.FileRecords) return;
  DataFileMapping& mapping = h->Mapping;
  const auto size = std::uint64_t(file.RecordSize);
  const std::uint64_t end = std::uint64_t(mapping.FileRecords) * size;
  if (end + size > kMappedBytes) return;
  const std::uint64_t grow = std::clamp(mapping.NextGrowBytes, kMinGrowBytes, kMaxGrowBytes);
  mapping.NextGrowBytes = grow * 2;
  const std::uint64_t bytes = std::min(grow, kMappedBytes - end);
  const auto slots = static_cast<std::int32_t>(std::min<std::uint64_t>(
      bytes / size, std::uint64_t(std::numeric_limits<std::int32_t>::max() - mapping.FileRecords)));
  if (slots < 1) return;
  // Written, not only reserved: the blocks are the file's before any store
  // into them, so a full disk is a failed write here and never a SIGBUS.
  static const std::vector<unsigned char> fill(64 * 1024, kNeverUsedByte);
  const std::uint64_t total = std::uint64_t(slots) * size;
  h->Unsynced = true;
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(fill.size(), total - done));
    std::size_t written = 0;
    if (file.Os->WriteAt(end + done, fill.data(), piece, &written) != 0 || written != piece) {
      file.Os->Truncate(end);
      return;
    }
    done += piece;
  }
  // The appends that follow store into these slots one after another: their
  // pages are set up in one call rather than at a fault each.
  file.Os->PrepareMappedStores(end, total);
  mapping.FileRecords += slots;
}

void CutToRecords(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr) return;
  DataFileMapping& mapping = h->Mapping;
  mapping.NextGrowBytes = 0;
  if (mapping.FileRecords <= file.RecordCount) return;
  h->Unsynced = true;
  const int code = file.Os->Truncate(std::uint64_t(file.RecordCount) * std::uint64_t(file.RecordSize));
  if (code != 0) Fail(file, code, 0);
  mapping.FileRecords = file.RecordCount;
}

}  // namespace keyed::detail
