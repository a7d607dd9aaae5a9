#include "keyed/KitState.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "keyed/FatalReport.h"
#include "keyed/KeyedFormat.h"
#include "keyed/NeverUsedSlots.h"
#include "keyed/PageStack.h"
#include "platform/Files.h"
#include "platform/MappedCopy.h"

namespace keyed::detail {

Operation::Operation(const char* name) : outerChanging_(K().Changing) {
  K().Operations.push_back(name);
}
Operation::Operation(const char* name, const DataFile& changed) : Operation(name) {
  if (outerChanging_ == 0) K().Changing = changed.Id;
}
Operation::~Operation() {
  K().Changing = outerChanging_;
  if (!K().Operations.empty()) K().Operations.pop_back();
}

int NestingDepth() { return static_cast<int>(K().Operations.size()); }
std::string CalledOperation() { return K().Operations.empty() ? "" : K().Operations.front(); }
std::string InnerOperation() { return K().Operations.empty() ? "" : K().Operations.back(); }

OpenHandle& Register(DataFile& file, bool isIndex, std::uint8_t keyLength) {
  Forget(file);
  std::vector<OpenHandle>& all = K().Handles;
  // The lowest free id: ids stay as small as the number of open handles.
  std::size_t at = 0;
  while (at < all.size() && all[at].File != nullptr) ++at;
  if (at == all.size()) all.emplace_back();
  OpenHandle& h = all[at];
  h = OpenHandle{};
  h.File = &file;
  h.IsIndex = isIndex;
  h.KeyLength = keyLength;
  h.DiskFreeHead = file.FreeHead;
  h.DiskFreeCount = file.FreeCount;
  h.DiskRootPage = file.RootPage;
  file.Id = static_cast<std::uint32_t>(at + 1);
  return h;
}

void Forget(const DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr) return;
  DropPages(file.Id);
  if (K().Concerned == file.Id) K().Concerned = 0;
  h->File->Id = 0;
  *h = OpenHandle{};
}

void Relocate(const DataFile& from, DataFile& to) {
  OpenHandle* h = Find(from);
  to.Id = from.Id;
  if (h != nullptr) h->File = &to;
}

bool HeaderChanged(const OpenHandle& h) {
  return h.File->FreeHead != h.DiskFreeHead || h.File->FreeCount != h.DiskFreeCount ||
         h.File->RootPage != h.DiskRootPage;
}

void Fail(const DataFile& file, int code, std::int32_t record) {
  K().Concerned = Find(file) != nullptr ? file.Id : kUnregistered;
  RaiseFatal(code, file.Name, record);
}

std::uint32_t TakeConcernedFile() { return std::exchange(K().Concerned, 0); }

namespace {

void CloseQuietly(DataFile& file) {
  if (file.Os != nullptr) file.Os->Close();
  file.Os.reset();
}

// Pages first, then the header, then one commit; the first error ends the
// write-back of this file.
void WriteBackQuietly(OpenHandle& h) {
  DataFile& file = *h.File;
  if (ReadOnly() || file.Os == nullptr || file.RecordSize < format::kHeaderBytes) {
    DropPages(file.Id);
    return;
  }
  bool ok = !h.IsIndex || WriteBackPagesQuietly(file, h.KeyLength);
  bool wrote = h.Unsynced;
  if (ok && h.FileRecords > file.RecordCount) {
    ok = file.Os->Truncate(std::uint64_t(file.RecordCount) * std::uint64_t(file.RecordSize)) == 0;
    wrote = true;
  }
  if (ok && HeaderChanged(h)) {
    std::vector<unsigned char> image(static_cast<std::size_t>(file.RecordSize), 0);
    format::EncodeHeader(image.data(), {file.FreeHead, file.FreeCount, file.RootPage, file.RecordSize});
    std::size_t done = 0;
    ok = file.Os->WriteAt(0, image.data(), image.size(), &done) == 0 && done == image.size();
    wrote = true;
  }
  if (ok && wrote) file.Os->Sync();
  DropPages(file.Id);
}

}  // namespace

void WriteBackAllExcept(std::uint32_t skip, const std::string& skipName) {
  // Taken out of the registry first: nothing here may find them again.
  std::vector<OpenHandle> all;
  all.swap(K().Handles);
  for (OpenHandle& h : all) {
    if (h.File == nullptr) continue;
    const bool concerned = skip != 0 ? h.File->Id == skip : (!skipName.empty() && h.File->Name == skipName);
    if (concerned) {
      DropPages(h.File->Id);
    } else {
      WriteBackQuietly(h);
    }
    CloseQuietly(*h.File);
    h.File->Id = 0;
  }
}

void WriteBackOne(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h != nullptr) {
    OpenHandle copy = *h;
    WriteBackQuietly(copy);
    Forget(file);
  }
  CloseQuietly(file);
}

void RequireOpen(const DataFile& file) {
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, 0);
}

void RequireWritable(const DataFile& file) {
  if (ReadOnly()) Fail(file, platform::dos::kAccessDenied, 0);
}

void DropReadAhead() {
  for (OpenHandle& h : K().Handles) {
    h.Ahead.clear();
    h.Ahead.shrink_to_fit();
    h.AheadFirst = h.AheadCount = h.LastRead = 0;
  }
}

namespace {

bool Holds(const OpenHandle& h, std::int32_t record) {
  return record >= h.AheadFirst && record - h.AheadFirst < h.AheadCount;
}

const unsigned char* InBlock(const OpenHandle& h, const DataFile& file, std::int32_t record) {
  const auto size = static_cast<std::size_t>(file.RecordSize);
  return h.Ahead.data() + static_cast<std::size_t>(record - h.AheadFirst) * size;
}

// A reader that goes through a data file in record order (a pass starts at
// record 1 or goes on from the record read last) gets its records from one
// block read of up to kReadAheadBytes; any other read goes to the file. Null
// when the record is not served from the block: the block read failed or
// came back short, and the caller reads the record alone, which reports
// whatever is wrong with it exactly as a read of that record does.
const unsigned char* ReadAhead(DataFile& file, std::int32_t record) {
  OpenHandle* h = Find(file);
  if (h == nullptr || h->IsIndex || record < 1) return nullptr;
  const std::int32_t last = h->LastRead;
  h->LastRead = record;
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  const bool held = Holds(*h, record);
  const bool inOrder = record == 1 || record == last + 1;
  if (inOrder && (!held || record == 1)) {
    // A new pass reads afresh: what changed since the last one is seen.
    h->AheadCount = 0;
    const std::int32_t perBlock = std::max<std::int32_t>(1, kReadAheadBytes / file.RecordSize);
    const std::int32_t wanted = std::min<std::int32_t>(perBlock, file.RecordCount - record);
    h->Ahead.resize(static_cast<std::size_t>(perBlock) * size);
    std::size_t done = 0;
    const std::size_t bytes = static_cast<std::size_t>(wanted) * size;
    const int code = file.Os->ReadAt(std::uint64_t(record) * size, h->Ahead.data(), bytes, &done);
    if (code != 0 || done != bytes) return nullptr;
    h->AheadFirst = record;
    h->AheadCount = wanted;
  } else if (!held) {
    return nullptr;
  }
  return InBlock(*h, file, record);
}

// The next record of a pass in record order, when the block read last holds
// it: nothing can fail, so none of the checks and bookkeeping of a read (the
// pass's first record of each block takes the full way).
const unsigned char* NextFromBlock(DataFile& file, std::int32_t record) {
  OpenHandle* h = Find(file);
  if (h == nullptr || file.Os == nullptr || record != h->LastRead + 1 || !Holds(*h, record) ||
      record >= file.RecordCount) {
    return nullptr;
  }
  h->LastRead = record;
  return InBlock(*h, file, record);
}

// Where record `record` lies in the mapping, or null when it lies beyond
// the mapping (or the file has none).
unsigned char* MappedRecord(const OpenHandle* h, const DataFile& file, std::int32_t record,
                            std::size_t bytes) {
  if (h == nullptr || h->Mapped == nullptr) return nullptr;
  const std::uint64_t at = std::uint64_t(record) * std::uint64_t(file.RecordSize);
  return at + bytes <= kMappedBytes ? h->Mapped + at : nullptr;
}

// Where the first `bytes` of record `record` can be stored through the
// mapping, or null when they cannot (written through the file service then).
unsigned char* StorableRecord(const OpenHandle* h, const DataFile& file, std::int32_t record,
                              std::size_t bytes) {
  if (h == nullptr || !h->MappedWritable || record >= h->FileRecords) return nullptr;
  return MappedRecord(h, file, record, bytes);
}

// Stores `bytes` at `to` (within record `record`, StorableRecord's). A file
// cut short under the mapping by another program is a failed write.
void StoreMapped(DataFile& file, OpenHandle* h, std::int32_t record, unsigned char* to, const void* from,
                 std::size_t bytes) {
  h->Unsynced = true;
  if (!platform::GuardedCopy(to, from, bytes)) Fail(file, platform::dos::kDiskWrite, record);
}

}  // namespace

void MapDataFile(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr || h->IsIndex || K().Pages.Fixed || ReadOnly()) return;
  h->FileRecords = file.RecordCount;
  std::uint64_t length = 0;
  if (file.Os->Size(&length) != 0 || length > kMappedBytes) return;
  h->Mapped = file.Os->MapShared(kMappedBytes);
  h->MappedWritable = h->Mapped != nullptr;
}

void MakeRoom(DataFile& file, std::int32_t record) {
  OpenHandle* h = Find(file);
  if (h == nullptr || !h->MappedWritable || record < h->FileRecords) return;
  const auto size = std::uint64_t(file.RecordSize);
  const std::uint64_t end = std::uint64_t(h->FileRecords) * size;
  if (end + size > kMappedBytes) return;
  const std::uint64_t grow = std::clamp(h->NextGrowBytes, kMinGrowBytes, kMaxGrowBytes);
  h->NextGrowBytes = grow * 2;
  const std::uint64_t bytes = std::min(grow, kMappedBytes - end);
  const auto slots = static_cast<std::int32_t>(std::min<std::uint64_t>(
      bytes / size, std::uint64_t(std::numeric_limits<std::int32_t>::max() - h->FileRecords)));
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
  h->FileRecords += slots;
}

void CutToRecords(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr) return;
  h->NextGrowBytes = 0;
  if (h->FileRecords <= file.RecordCount) return;
  h->Unsynced = true;
  const int code = file.Os->Truncate(std::uint64_t(file.RecordCount) * std::uint64_t(file.RecordSize));
  if (code != 0) Fail(file, code, 0);
  h->FileRecords = file.RecordCount;
}

const void* ReadRecordInPlace(DataFile& file, std::int32_t record, void* buffer) {
  if (K().ReadOnly && record > 1) {
    if (const unsigned char* held = NextFromBlock(file, record)) return held;
  }
  Operation op("GetRec");
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, record);
  if (record < 0 || record >= file.RecordCount) Fail(file, platform::dos::kDiskRead, record);
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  OpenHandle* h = Find(file);
  if (const unsigned char* from = MappedRecord(h, file, record, size)) {
    // A file cut short under the mapping by another program: the record
    // is missing, as a read would find it.
    if (!platform::GuardedCopy(buffer, from, size)) Fail(file, platform::dos::kDiskRead, record);
    return buffer;
  }
  if (ReadOnly()) {
    if (const unsigned char* held = ReadAhead(file, record)) return held;
  }
  std::size_t done = 0;
  const int code = file.Os->ReadAt(std::uint64_t(record) * size, buffer, size, &done);
  if (code != 0) Fail(file, code, record);
  if (done != size) Fail(file, platform::dos::kDiskRead, record);
  return buffer;
}

std::int32_t LendFollowing(DataFile& file, std::int32_t record, std::int32_t most) {
  OpenHandle* h = Find(file);
  const std::int32_t held = std::min(h->AheadFirst + h->AheadCount, file.RecordCount) - record;
  const std::int32_t count = std::max<std::int32_t>(1, std::min(held, most));
  h->LastRead = record + count - 1;
  return count;
}

void ReadRecord(DataFile& file, std::int32_t record, void* buffer) {
  const void* at = ReadRecordInPlace(file, record, buffer);
  if (at != buffer) std::memcpy(buffer, at, static_cast<std::size_t>(file.RecordSize));
}

void WriteRecord(DataFile& file, std::int32_t record, const void* buffer) {
  Operation op("PutRec", file);
  if (ReadOnly()) Fail(file, platform::dos::kAccessDenied, record);
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, record);
  // Only records the file has: a write beyond the end would leave a record
  // that RecordCount does not count and the next AddRec would overwrite.
  if (record < 0 || record >= file.RecordCount) Fail(file, platform::dos::kDiskWrite, record);
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  OpenHandle* h = Find(file);
  std::size_t done = 0;
  if (h != nullptr) h->Unsynced = true;
  const int code = file.Os->WriteAt(std::uint64_t(record) * size, buffer, size, &done);
  if (code != 0) Fail(file, code, record);
  if (done != size) Fail(file, platform::dos::kDiskWrite, record);
  if (h != nullptr) h->FileRecords = std::max(h->FileRecords, record + 1);
}

void WriteNewRecord(DataFile& file, std::int32_t record, const void* buffer) {
  OpenHandle* h = Find(file);
  const std::size_t size = static_cast<std::size_t>(file.RecordSize);
  unsigned char* to = record < 1 || ReadOnly() ? nullptr : StorableRecord(h, file, record, size);
  if (to == nullptr) {
    WriteRecord(file, record, buffer);
    return;
  }
  Operation op("PutRec", file);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  constexpr std::size_t kMarker = 4;
  StoreMapped(file, h, record, to + kMarker, bytes + kMarker, size - kMarker);
  StoreMapped(file, h, record, to, bytes, kMarker);
}

std::int32_t TakeRecordNumber(DataFile& file, std::vector<unsigned char>* reusedImage) {
  if (file.FreeHead == -1) {
    if (file.FreeCount != 0) Fail(file, kDamagedFile, 0);
    if (file.RecordCount == std::numeric_limits<std::int32_t>::max()) {
      Fail(file, platform::dos::kDiskWrite, file.RecordCount);
    }
    return file.RecordCount++;
  }
  // The chain is followed one link per call; a link outside the file, or a
  // count that runs out before the chain does (a cycle), is a damaged file.
  const std::int32_t record = file.FreeHead;
  if (record < 1 || record >= file.RecordCount || file.FreeCount < 1) Fail(file, kDamagedFile, 0);
  std::vector<unsigned char> local;
  std::vector<unsigned char>& image = reusedImage != nullptr ? *reusedImage : local;
  image.assign(static_cast<std::size_t>(file.RecordSize), 0);
  ReadRecord(file, record, image.data());
  const std::int32_t next = format::DecodeFixed32(image.data());
  if (next != -1 && (next < 1 || next >= file.RecordCount || next == record)) {
    Fail(file, kDamagedFile, record);
  }
  if ((next == -1) != (file.FreeCount == 1)) Fail(file, kDamagedFile, record);
  file.FreeHead = next;
  --file.FreeCount;
  return record;
}

void FreeRecordKeepingBytes(DataFile& file, std::int32_t record) {
  Operation op("PutRec", file);
  if (ReadOnly()) Fail(file, platform::dos::kAccessDenied, record);
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, record);
  if (record < 0 || record >= file.RecordCount) Fail(file, platform::dos::kDiskWrite, record);
  unsigned char link[4];
  format::EncodeFixed32(link, file.FreeHead);
  OpenHandle* h = Find(file);
  // One store of the four bytes: a kill never leaves part of a link.
  if (unsigned char* to = StorableRecord(h, file, record, sizeof link)) {
    StoreMapped(file, h, record, to, link, sizeof link);
    file.FreeHead = record;
    ++file.FreeCount;
    return;
  }
  std::size_t done = 0;
  if (h != nullptr) h->Unsynced = true;
  const int code = file.Os->WriteAt(std::uint64_t(record) * std::uint64_t(file.RecordSize), link,
                                    sizeof link, &done);
  if (code != 0) Fail(file, code, record);
  if (done != sizeof link) Fail(file, platform::dos::kDiskWrite, record);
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

}  // namespace keyed::detail
