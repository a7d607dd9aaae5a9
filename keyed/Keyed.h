// The keyed-file kit: data files of fixed-size records with a free chain,
// and B-tree index files, in the binding on-disk formats of KeyedFormat.h.
//
// Outcomes: expected ones (a file not there yet, a key not found, the end of
// an index, a key already present) set StatusOk false; every other failure
// ends the program through the fatal error report (FatalReport.h).
//
// Handles are plain records owned by the program and passed by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/KeyedFormat.h"

namespace platform {
class File;
}

namespace keyed {

constexpr int kMaxDataRecSize = 519;
constexpr int kMinRecordSize = format::kHeaderBytes;  // room for the header
constexpr int kMaxKeyLen = format::kMaxKeyLength;

// True after start-up; set by MakeFile, OpenFile, MakeIndex, OpenIndex,
// NextKey, PrevKey, FindKey, SearchKey, AddKey and DeleteKey.
extern bool StatusOk;

struct DataFile {
  std::string Name;                     // as passed to MakeFile / OpenFile
  std::unique_ptr<platform::File> Os;   // null while closed
  std::int32_t FreeHead = 0;
  std::int32_t FreeCount = 0;
  std::int32_t RootPage = 0;
  std::int16_t RecordSize = 0;
  std::int32_t RecordCount = 0;         // header and deleted records included

  DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  // Moving an open handle moves its place in the kit (open-handle registry,
  // cached pages) with it.
  DataFile(DataFile&& other) noexcept;
  DataFile& operator=(DataFile&& other) noexcept;
  // A handle destroyed while open is written back as EmergencyWriteBack does
  // and closed; nothing is reported.
  ~DataFile();
};

struct CursorStep {
  std::int32_t Page = 0;
  std::int32_t Item = 0;  // 0 for LeftChild, 1..64
};

struct IndexFile {
  DataFile File;
  bool Duplicates = false;
  std::uint8_t KeyLength = 0;
  std::int32_t Root = 0;
  // The cursor: depth 0 means reset. The path grows with the tree.
  std::int32_t CursorDepth = 0;
  std::vector<CursorStep> CursorPath;
};

// Kit start-up: every piece of kit-wide state set afresh (StatusOk true, no
// operation in progress, read-only off, the given fatal reporting), the page
// stack reserved (error 1005 when memory is short). Call once at program
// start, before any other operation; a second call first writes back and
// closes whatever the earlier one left open.
void InitKit(const FatalReporting& reporting = {});

// Kit-wide read-only mode: OpenFile and OpenIndex open read-only (a read-only
// directory or mount works); MakeFile, MakeIndex, PutRec, AddRec, DeleteRec,
// AddKey and DeleteKey raise fatal error 5; closing and flushing write nothing.
void SetReadOnly(bool readOnly);
bool ReadOnly();

// Writes back every open handle's changed pages and header, commits and
// closes it. Never reports: an error just stops the write-back of that file.
// InitKit installs it as a halt hook, so any orderly or signalled end of the
// program leaves the keyed files complete.
void EmergencyWriteBack();

// --- Files -------------------------------------------------------------------
void MakeFile(DataFile& file, const std::string& name, std::int16_t recordSize);
void OpenFile(DataFile& file, const std::string& name, std::int16_t recordSize);
void CloseFile(DataFile& file);
void FlushFile(DataFile& file);

void MakeIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates);
void OpenIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates);
void CloseIndex(IndexFile& index);
void FlushIndex(IndexFile& index);

// --- Records -----------------------------------------------------------------
void GetRec(DataFile& file, std::int32_t recordNumber, void* buffer);
void PutRec(DataFile& file, std::int32_t recordNumber, const void* buffer);
void AddRec(DataFile& file, std::int32_t& recordNumber, const void* buffer);
void DeleteRec(DataFile& file, std::int32_t recordNumber);
std::int32_t UsedRecordCount(const DataFile& file);  // RecordCount - FreeCount - 1
std::int32_t FileRecordCount(const DataFile& file);  // RecordCount

// --- Keys ----------------------------------------------------------------------
// `key` is the caller's variable; FindKey, SearchKey, AddKey and DeleteKey
// first cut it to the index's key length.
void FindKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void SearchKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void NextKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void PrevKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void AddKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void DeleteKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
void ResetKeyCursor(IndexFile& index);

}  // namespace keyed
