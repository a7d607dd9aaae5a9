// The kit's program-wide state besides StatusOk, all in one struct that
// InitKit puts back fresh: the program's choices (fatal reporting,
// read-only), the operation nesting used by the fatal report, the registry
// of open handles with what the kit knows about each, and the page stack.
// Internal to the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "keyed/PageStack.h"

namespace keyed::detail {

// Marks a named kit operation in progress for the fatal report (depth, the
// called and the inner operation name). An operation that changes a file
// names it: a report raised in the middle of the change (memory ran out)
// then leaves that file as it was last written.
class Operation {
 public:
  explicit Operation(const char* name);
  Operation(const char* name, const DataFile& changed);
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  std::uint32_t outerChanging_;
};

int NestingDepth();
std::string CalledOperation();  // depth 1, empty when none
std::string InnerOperation();   // innermost, empty when none

// What the kit keeps about one open handle.
struct OpenHandle {
  DataFile* File = nullptr;
  bool IsIndex = false;
  std::uint8_t KeyLength = 0;
  // The header as last read or written: the header is dirty when the handle's
  // copy differs from it.
  std::int32_t DiskFreeHead = 0, DiskFreeCount = 0, DiskRootPage = 0;
  bool Unsynced = false;  // something written since the last commit
  int Height = 0;         // index: levels of the tree, 0 while not yet known
  // Data file in read-only mode: records First .. First + Count - 1 as read
  // by the last block read, and the record GetRec read last.
  std::vector<unsigned char> Ahead;
  std::int32_t AheadFirst = 0, AheadCount = 0;
  std::int32_t LastRead = 0;
  // Data file reached through a shared mapping of kMappedBytes (null: through
  // the file service's reads and writes); writable for a writer.
  unsigned char* Mapped = nullptr;
  bool MappedWritable = false;
  // Records the file holds: RecordCount plus the never-used slots a writer
  // has grown it by ahead (NeverUsedSlots.h).
  std::int32_t FileRecords = 0;
  std::uint64_t NextGrowBytes = 0;  // the next grow ahead, 0: kMinGrowBytes
};

struct Kit {
  FatalReporting Report;
  bool ReadOnly = false;
  bool InReport = false;                // a fatal report is running
  std::vector<const char*> Operations;  // named operations in progress, the called one first
  std::vector<OpenHandle> Handles;      // handle id n at n - 1; File null: free
  std::uint32_t Concerned = 0;          // id of the file the fatal report being raised concerns
  std::uint32_t Changing = 0;           // id of the file the outermost changing operation changes
  PageStack Pages;
};

// The kit's state (never freed: handles may outlive static objects). Inline,
// as the lookups below: every record read goes through them.
inline Kit& K() {
  static Kit* const kit = new Kit;
  return *kit;
}

// Bytes a read-only data file reads at once when it is read in record order.
// Read, not mapped: passes through read-only windows of the file mapped in
// turn (1 to 16 MiB, populated at once or advised sequential) were slower
// than these reads (the eight reports 1.55 against 1.25 times cat): the
// system time the copy saved went to mapping and unmapping the window's
// pages, and the record copies out of them about doubled the user time.
constexpr int kReadAheadBytes = 64 * 1024;
// Forgets every handle's read-ahead block (the read-only switch changed).
void DropReadAhead();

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

// Maps a writer's data file just opened or created when the file service
// offers it (not in the fixed page stack's mode). A reader keeps its reads:
// a file cut short inside a page reads as zeros through a mapping, where a
// read reports the missing record.
void MapDataFile(DataFile& file);
// Before an append of `record` (= the file's record count so far): grows a
// mapped file ahead by never-used slots, so that the record is a store
// into the mapping. A grow that fails is undone, and the record is then
// written as without the mapping (a full disk reports there).
void MakeRoom(DataFile& file, std::int32_t record);
// Cuts the never-used slots off (before a flush or close writes the header):
// the file is then exactly its records.
void CutToRecords(DataFile& file);

// Registers a handle that has just been opened or created (header as on
// disk) and gives it its id.
OpenHandle& Register(DataFile& file, bool isIndex, std::uint8_t keyLength);
// The registry entry of an open handle, or nullptr.
inline OpenHandle* FindId(std::uint32_t id) {
  std::vector<OpenHandle>& all = K().Handles;
  if (id == 0 || id > all.size() || all[id - 1].File == nullptr) return nullptr;
  return &all[id - 1];
}
inline OpenHandle* Find(const DataFile& file) {
  OpenHandle* h = FindId(file.Id);
  // An id a handle kept from an earlier start-up names nothing of its own.
  return h != nullptr && h->File == &file ? h : nullptr;
}
// Forgets the handle, takes its id and drops its cached pages; closes nothing.
void Forget(const DataFile& file);
// A handle moved from `from` to `to`: the registry follows it.
void Relocate(const DataFile& from, DataFile& to);

bool HeaderChanged(const OpenHandle& handle);

// Raises the fatal report for this file; the file is left out of the
// write-back the report does for the other files.
[[noreturn]] void Fail(const DataFile& file, int code, std::int32_t record);
// The id of the file the current fatal report concerns (0 when none,
// kUnregistered for a file not open), consumed by the report's write-back.
constexpr std::uint32_t kUnregistered = 0xFFFFFFFF;
std::uint32_t TakeConcernedFile();

// Writes back and closes every open handle except the one with id `skip`
// (or, with no id, named `skipName`); never raises.
void WriteBackAllExcept(std::uint32_t skip, const std::string& skipName);
// The same for one handle.
void WriteBackOne(DataFile& file);

// Raw record I/O of the kit with the nesting and fatal report of GetRec and
// PutRec (names included), without the read-only check of the public calls.
void ReadRecord(DataFile& file, std::int32_t record, void* buffer);
// The same, lending the record where the kit holds it (GetRecsInPlace).
const void* ReadRecordInPlace(DataFile& file, std::int32_t record, void* buffer);
// After ReadRecordInPlace lent `record` from the read-ahead block: how many
// records from it on (at most `most`) the block holds, the pass then taken
// to have read them all.
std::int32_t LendFollowing(DataFile& file, std::int32_t record, std::int32_t most);
void WriteRecord(DataFile& file, std::int32_t record, const void* buffer);
// AddRec's write of a record it has just taken (appended or reused): through
// the mapping, bytes 4.. first and the in-use marker last, so that a program
// killed in the middle leaves a deleted record (the add not done), never a
// record in use with part of its bytes. PutRec's rewrite of a record in use
// keeps the file service's write, which a kill never cuts in part (a store
// into the mapping it could).
void WriteNewRecord(DataFile& file, std::int32_t record, const void* buffer);
// Free chain: takes a record number (reused or appended) / frees one.
std::int32_t TakeRecordNumber(DataFile& file, std::vector<unsigned char>* reusedImage);
void FreeRecord(DataFile& file, std::int32_t record);
// Frees a data record by writing only its link (bytes 0..3); see DeleteRec.
void FreeRecordKeepingBytes(DataFile& file, std::int32_t record);
void RequireOpen(const DataFile& file);
void RequireWritable(const DataFile& file);

}  // namespace keyed::detail
