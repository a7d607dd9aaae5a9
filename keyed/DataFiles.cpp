// Kit start-up, the data-file operations and the record operations.
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

#include "keyed/FatalReport.h"
#include "keyed/FreeChain.h"
#include "keyed/HandleRegistry.h"
#include "keyed/KeyedFormat.h"
#include "keyed/Keyed.h"
#include "keyed/KitFiles.h"
#include "keyed/KitState.h"
#include "keyed/MappedFile.h"
#include "keyed/NeverUsedSlots.h"
#include "keyed/RecordIO.h"
#include "platform/Console.h"
#include "platform/Files.h"

namespace keyed {

thread_local constinit bool StatusOk = true;

namespace {

using detail::Fail;
using detail::K;
using detail::Operation;

}  // namespace

namespace detail {

// Drops whatever the handle held and leaves it cleared (the state of a
// handle whose open failed).
void ClearHandle(DataFile& file) {
  if (Find(file) != nullptr) Forget(file);
  if (file.Os != nullptr) file.Os->Close();
  file.Os.reset();
  file.Name.clear();
  file.FreeHead = file.FreeCount = file.RootPage = 0;
  file.RecordSize = 0;
  file.RecordCount = 0;
}

void WriteHeader(DataFile& file) {
  std::vector<unsigned char> image(static_cast<std::size_t>(file.RecordSize), 0);
  format::EncodeHeader(image.data(), {file.FreeHead, file.FreeCount, file.RootPage, file.RecordSize});
  WriteRecord(file, 0, image.data());
  if (OpenHandle* h = Find(file)) {
    h->DiskFreeHead = file.FreeHead;
    h->DiskFreeCount = file.FreeCount;
    h->DiskRootPage = file.RootPage;
  }
}

void Commit(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr || !h->Unsynced) return;
  const int code = file.Os->Sync();
  if (code != 0) Fail(file, code, 0);
  h->Unsynced = false;
}

void CheckRecordSize(const DataFile& file, int recordSize) {
  if (recordSize > kMaxDataRecSize) Fail(file, 1000, 0);
  if (recordSize < kMinRecordSize) Fail(file, 1001, 0);
}

// Refuses a name that matches several files case-insensitively: creating
// beside them, or picking one, would hide data.
void RefuseAmbiguousName(const DataFile& file) {
  std::string actual;
  if (platform::Files().Resolve(file.Name, &actual) == platform::dos::kAmbiguousName) {
    Fail(file, platform::dos::kAmbiguousName, 0);
  }
}

int CreateFile(DataFile& file, std::int16_t recordSize, bool isIndex, std::uint8_t keyLength) {
  RefuseAmbiguousName(file);
  const int code = platform::Files().Open(file.Name, platform::OpenMode::kCreate, &file.Os);
  if (code != 0 || file.Os == nullptr) {
    file.Os.reset();
    return code != 0 ? code : platform::dos::kAccessDenied;
  }
  file.FreeHead = -1;
  file.FreeCount = 0;
  file.RootPage = 0;
  file.RecordSize = recordSize;
  file.RecordCount = 1;
  Register(file, isIndex, keyLength);
  WriteHeader(file);
  MapDataFile(file);
  Commit(file);
  const int dirCode = platform::Files().SyncDirectoryOf(file.Name);
  if (dirCode != 0) Fail(file, dirCode, 0);
  return 0;
}

// Opens an existing keyed file and reads its header. False when it cannot be
// opened; every inconsistency of header and length is reported.
bool OpenExisting(DataFile& file, int recordSize, bool isIndex, std::uint8_t keyLength,
                  int mismatchCode) {
  const auto mode = K().ReadOnly ? platform::OpenMode::kReadOnly : platform::OpenMode::kReadWrite;
  const int code = platform::Files().Open(file.Name, mode, &file.Os);
  if (code == platform::dos::kAmbiguousName) Fail(file, code, 0);
  if (code != 0 || file.Os == nullptr) {
    file.Os.reset();
    return false;
  }
  // Registered at once: a report from here on closes it with the others.
  Register(file, isIndex, keyLength);
  StatusOk = true;
  if (isIndex) {
    if (keyLength > kMaxKeyLen) Fail(file, 1002, 0);
  } else {
    CheckRecordSize(file, recordSize);
  }
  std::uint64_t length = 0;
  const int sizeCode = file.Os->Size(&length);
  if (sizeCode != 0) Fail(file, sizeCode, 0);
  {
    // Record 0, as much of it as the file has: the record size check must
    // come before any complaint about the length.
    Operation op("GetRec");
    unsigned char head[format::kHeaderBytes];
    std::size_t done = 0;
    // A reader's header comes whole: a writer that shares the file holds
    // the header's bytes while it writes them (SharedRecords.h).
    int readCode = 0;
    if (length >= format::kHeaderBytes) {
      const bool locked = K().ReadOnly &&
                          file.Os->LockRange(0, format::kHeaderBytes, platform::LockKind::kShared) == 0;
      readCode = file.Os->ReadAt(0, head, format::kHeaderBytes, &done);
      if (locked) file.Os->UnlockRange(0, format::kHeaderBytes);
    }
    if (readCode != 0) Fail(file, readCode, 0);
    // No header to read: the read of record 0 transferred nothing whole.
    if (done != format::kHeaderBytes) Fail(file, platform::dos::kDiskRead, 0);
    const format::Header header = format::DecodeHeader(head);
    file.FreeHead = header.FreeHead;
    file.FreeCount = header.FreeCount;
    file.RootPage = header.RootPage;
    file.RecordSize = header.RecordSize;
  }
  if (file.RecordSize != recordSize) Fail(file, mismatchCode, 0);
  if (!isIndex && !K().ReadOnly) {
    // What a writer that died had grown the file by ahead; a file service
    // that cannot cut keeps them (they read as deleted records).
    std::uint64_t cut = 0;
    if (CutNeverUsedTail(*file.Os, recordSize, &cut) == 0 && cut != 0) {
      if (const int code = file.Os->Size(&length); code != 0) Fail(file, code, 0);
      Find(file)->Unsynced = true;
    }
  } else if (!isIndex) {
    // A reader beside a writer that has grown the file ahead takes the file
    // as the writer's next flush leaves it: the never-used slots are no
    // records, so they are neither visited nor counted.
    std::uint64_t kept = length;
    if (KeptWithoutNeverUsedTail(*file.Os, recordSize, &kept) == 0) length = kept;
  }
  // The records are the whole ones: a partial last record (a write cut
  // short by a full disk) is no record. A writer's start-up check trims it;
  // an append here would overwrite it.
  const std::uint64_t records = length / std::uint64_t(recordSize);
  if (records == 0) Fail(file, platform::dos::kDiskRead, 0);
  if (records > std::uint64_t(std::numeric_limits<std::int32_t>::max())) Fail(file, kDamagedFile, 0);
  file.RecordCount = static_cast<std::int32_t>(records);
  const bool chainSane =
      file.FreeCount >= 0 && file.FreeCount < file.RecordCount &&
      (file.FreeHead == -1 ? file.FreeCount == 0
                           : file.FreeHead >= 1 && file.FreeHead < file.RecordCount && file.FreeCount > 0);
  if (!chainSane) Fail(file, kDamagedFile, 0);
  if (isIndex && (file.RootPage < 0 || file.RootPage >= file.RecordCount)) Fail(file, kDamagedFile, 0);
  OpenHandle* h = Find(file);
  h->DiskFreeHead = file.FreeHead;
  h->DiskFreeCount = file.FreeCount;
  h->DiskRootPage = file.RootPage;
  MapDataFile(file);
  return true;
}

void CloseHandle(DataFile& file) {
  RequireOpen(file);
  if (!K().ReadOnly) {
    CutToRecords(file);
    OpenHandle* h = Find(file);
    if (h != nullptr && HeaderChanged(*h)) WriteHeader(file);
    Commit(file);
  }
  const int code = file.Os->Close();
  Forget(file);
  file.Os.reset();
  if (code != 0) Fail(file, code, 0);
}

void FlushHandle(DataFile& file) {
  RequireOpen(file);
  if (K().ReadOnly) return;
  CutToRecords(file);
  OpenHandle* h = Find(file);
  if (h != nullptr && HeaderChanged(*h)) WriteHeader(file);
  Commit(file);
}

}  // namespace detail

void InitKit(const FatalReporting& reporting) {
  // What an earlier start-up left open is written back and closed first.
  detail::WriteBackAllExcept(0, "");
  // The page stack's storage is kept for the reservation below, which clears it.
  detail::K().Restart(reporting);
  StatusOk = true;
  if (!detail::K().Pages.Reserve()) RaiseFatal(1005, "", 0);
  // Only the latest start-up writes back at the end: one write-back, not one
  // per start-up.
  // The hook writes back the default state, whichever thread ends the
  // program: a reader state has nothing to write.
  static std::atomic<int> latest = 0;
  const int startUp = ++latest;
  platform::AddHaltHook([startUp] {
    if (startUp != latest) return;
    detail::KitInUse program(nullptr);
    EmergencyWriteBack();
  });
}

void SetReadOnly(bool readOnly) {
  // Read-ahead blocks belong to read-only mode only: a writer reads what is
  // in the file.
  if (readOnly != K().ReadOnly) detail::DropReadAhead();
  K().ReadOnly = readOnly;
}
bool ReadOnly() { return K().ReadOnly; }

void FixPageStack() { K().Pages.Fix(); }

void EmergencyWriteBack() { detail::WriteBackAllExcept(0, ""); }

void MakeFile(DataFile& file, const std::string& name, std::int16_t recordSize) {
  Operation op("MakeFile");
  detail::ClearHandle(file);
  file.Name = name;
  if (K().ReadOnly) Fail(file, platform::dos::kAccessDenied, 0);
  // Tested before the create: a refused size must not empty an existing file.
  detail::CheckRecordSize(file, recordSize);
  StatusOk = detail::CreateFile(file, recordSize, false, 0) == 0;
}

void OpenFile(DataFile& file, const std::string& name, std::int16_t recordSize) {
  Operation op("OpenFile");
  detail::ClearHandle(file);
  file.Name = name;
  StatusOk = detail::OpenExisting(file, recordSize, false, 0, 1003);
}

void ShareRecords(DataFile& file) {
  Operation op("ShareRecords");
  detail::RequireOpen(file);
  if (detail::OpenHandle* h = detail::Find(file)) h->Shared = true;
}

void CloseFile(DataFile& file) {
  Operation op("CloseFile");
  detail::CloseHandle(file);
}

void FlushFile(DataFile& file) {
  Operation op("FlushFile");
  detail::FlushHandle(file);
}

void GetRec(DataFile& file, std::int32_t recordNumber, void* buffer) {
  detail::ReadRecord(file, recordNumber, buffer);
}

const void* GetRecsInPlace(DataFile& file, std::int32_t first, std::int32_t most, void* buffer,
                           std::int32_t& count) {
  const void* at = detail::ReadRecordInPlace(file, first, buffer);
  count = at == buffer || most <= 1 ? 1 : detail::LendFollowing(file, first, most);
  return at;
}

void PutRec(DataFile& file, std::int32_t recordNumber, const void* buffer) {
  detail::WriteRecord(file, recordNumber, buffer);
}

void AddRec(DataFile& file, std::int32_t& recordNumber, const void* buffer) {
  Operation op("AddRec", file);
  detail::RequireWritable(file);
  detail::RequireOpen(file);
  recordNumber = detail::TakeRecordNumber(file);
  detail::MakeRoom(file, recordNumber);
  detail::WriteNewRecord(file, recordNumber, buffer);
}

// Only the free-chain link is written, into bytes 0..3; the rest of the slot
// keeps the deleted record as it was, so that `qel undelete` can bring it
// back until the slot is reused. The file format gives the bytes of a free
// record after its link no meaning (readers skip a record whose first four
// bytes are not 0), so data sets written before, and every reader, are
// unaffected; the link is never 0, so the slot still reads as free.
void DeleteRec(DataFile& file, std::int32_t recordNumber) {
  Operation op("DeleteRec", file);
  detail::RequireWritable(file);
  detail::RequireOpen(file);
  detail::FreeRecordKeepingBytes(file, recordNumber);
}

std::int32_t UsedRecordCount(const DataFile& file) { return file.RecordCount - file.FreeCount - 1; }
std::int32_t FileRecordCount(const DataFile& file) { return file.RecordCount; }

// --- Handle lifetime ------------------------------------------------------------

DataFile::DataFile() = default;

DataFile::DataFile(DataFile&& other) noexcept
    : Name(std::move(other.Name)),
      Os(std::move(other.Os)),
      FreeHead(other.FreeHead),
      FreeCount(other.FreeCount),
      RootPage(other.RootPage),
      RecordSize(other.RecordSize),
      RecordCount(other.RecordCount) {
  detail::Relocate(other, *this);
  other.Id = 0;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  if (this == &other) return *this;
  if (detail::Find(*this) != nullptr) detail::WriteBackOne(*this);
  Name = std::move(other.Name);
  Os = std::move(other.Os);
  FreeHead = other.FreeHead;
  FreeCount = other.FreeCount;
  RootPage = other.RootPage;
  RecordSize = other.RecordSize;
  RecordCount = other.RecordCount;
  detail::Relocate(other, *this);
  other.Id = 0;
  return *this;
}

DataFile::~DataFile() {
  if (detail::Find(*this) != nullptr) detail::WriteBackOne(*this);
}

}  // namespace keyed
