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
// NextKey, PrevKey, FindKey, SearchKey, AddKey and DeleteKey. One per
// thread: each thread sees the outcomes of its own operations (of the
// reader state it uses, ReaderKit.h). Constant-initialized, so that a read
// of it is a plain thread-local load.
extern thread_local constinit bool StatusOk;

struct DataFile {
  std::string Name;                     // as passed to MakeFile / OpenFile
  std::unique_ptr<platform::File> Os;   // null while closed
  std::int32_t FreeHead = 0;
  std::int32_t FreeCount = 0;
  std::int32_t RootPage = 0;
  std::int16_t RecordSize = 0;
  std::int32_t RecordCount = 0;         // header and deleted records included
  std::uint32_t Id = 0;                 // the kit's id of an open handle; 0 while closed

  DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  // Moving an open handle moves it in the kit's registry of open handles
  // (the write-back at the program's end reaches it there).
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

// Keeps the page stack at the size InitKit reserves (about 10 MB) rather
// than letting it grow with the open indexes up to its bound (about
// 640 MB; see PageStack.h): for a program that reads through large files
// and whose memory must stay flat. The next InitKit lets it grow again.
void FixPageStack();

// Writes back every open handle's changed pages and header, commits and
// closes it. Never reports: an error just stops the write-back of that file.
// InitKit installs it as a halt hook, so any orderly or signalled end of the
// program leaves the keyed files complete.
void EmergencyWriteBack();

// --- Files -------------------------------------------------------------------
// Every operation but MakeFile, OpenFile, MakeIndex and OpenIndex needs an
// open handle (fatal error 103 otherwise) and leaves StatusOk as it was.
// Those four first clear the handle; a name that matches several files but
// for case is fatal (1006) for them.

// Creates `name` (replacing a file of that name) with a header record only:
// RecordCount 1, StatusOk true. A file that cannot be created gives StatusOk
// false and a closed handle, with no report; a record size above
// kMaxDataRecSize or below kMinRecordSize is fatal (1000, 1001) and creates
// nothing.
void MakeFile(DataFile& file, const std::string& name, std::int16_t recordSize);
// Opens an existing data file and reads its header; RecordCount from the
// file length; StatusOk true. A file that cannot be opened (not there, for
// one) gives StatusOk false and a cleared, closed handle (counts 0), with no
// report; another record size in the header is fatal (1003), so are the
// limits of MakeFile and a length or free chain that breaks the format.
void OpenFile(DataFile& file, const std::string& name, std::int16_t recordSize);
// Writes the header when it changed, commits the file to disk and closes it.
void CloseFile(DataFile& file);
// As CloseFile, but the file stays open: what was written is on disk.
void FlushFile(DataFile& file);

// Creates the index file (replacing one of that name): empty, page record
// size format::PageRecordSize(keyLength), cursor reset, StatusOk true. Unlike
// MakeFile, a file that cannot be created is fatal; so is a key length above
// kMaxKeyLen (1002, nothing created). `duplicates` non-zero allows equal keys.
void MakeIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates);
// Opens an existing index and takes its root from the header; cursor reset,
// StatusOk true. A file that cannot be opened gives StatusOk false, with no
// report; a header naming another page size (key length) is fatal (1004).
// `duplicates` must be the setting the index was made with.
void OpenIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates);
// Writes the index's changed pages from the page stack and releases them,
// then closes its file as CloseFile does; the cursor is reset.
void CloseIndex(IndexFile& index);
// Writes the index's changed pages (they stay in the stack) and flushes its
// file as FlushFile does; the cursor stays where it was.
void FlushIndex(IndexFile& index);

// Marks an open handle (a data file, or an index's File) as one whose file
// other programs or threads read while this one writes it: from now on
// until it is closed, each store through it holds an exclusive lock on
// the bytes it stores (a record, a page, a link, the header) until they
// are all stored, and each read through it from the file a shared lock on
// the bytes it copies (a record, a page, a read-ahead block), so that a
// reader never copies a record half old and half new. Reads of a writer
// through its own mapping take none: one writer writes at a time. Costs
// two lock calls per store and per read from the file; a file system that
// keeps no such locks leaves the bytes unlocked.
void ShareRecords(DataFile& file);

// --- Records -----------------------------------------------------------------
// Record numbers run from 1 to FileRecordCount - 1 (0 is the header); none
// of these operations touches StatusOk.

// Reads record `recordNumber` (RecordSize bytes) into the buffer. A number
// outside the file (at or beyond FileRecordCount) or a short read is fatal
// (100).
void GetRec(DataFile& file, std::int32_t recordNumber, void* buffer);
// As GetRec of records `first`, first + 1, ... up to `most` of them, for a
// caller that only looks at them: where the kit already holds them (a
// read-only pass in record order reads a block of records at a time) they
// are lent instead of copied. Returns where the first one's RecordSize bytes
// are, `buffer` or the kit's own, and sets `count` to the records there, one
// after the other at RecordSize bytes (at least 1; only 1 in `buffer`). They
// must not be changed, and stay as they are until the file is next read or
// closed or the read-only mode changes. The next call in record order goes
// on after the last one lent.
const void* GetRecsInPlace(DataFile& file, std::int32_t first, std::int32_t most, void* buffer,
                           std::int32_t& count);
// Writes the buffer (RecordSize bytes) over record `recordNumber`; only
// records the file has (fatal 101 beyond them or on a short write).
void PutRec(DataFile& file, std::int32_t recordNumber, const void* buffer);
// Writes the buffer as a new record: the most recently deleted one, else
// appended (RecordCount grows by 1); its number goes into `recordNumber`.
void AddRec(DataFile& file, std::int32_t& recordNumber, const void* buffer);
// Puts the record at the head of the free chain: its first four bytes take
// the old FreeHead, the rest of it stays. Takes the number on trust: pass
// only a record in use.
void DeleteRec(DataFile& file, std::int32_t recordNumber);
std::int32_t UsedRecordCount(const DataFile& file);  // RecordCount - FreeCount - 1: records in use
std::int32_t FileRecordCount(const DataFile& file);  // RecordCount: header and deleted records included

// Bringing a deleted record back (its bytes after the link are as DeleteRec
// left them until the record is reused) takes two steps: FindInFreeChain,
// then UnlinkDeletedRec, after which the caller stores the record with
// PutRec, in-use marker 0.
//
// Where deleted record `recordNumber` stands in the free chain: true, with
// the record whose link names it in `previous` (0 when FreeHead names it);
// false when the chain does not hold it (`previous` then stays as it was),
// as for any number outside the file. The walk follows at most FreeCount
// links and stops at a link outside the file, so a damaged (circular or
// broken) chain ends it.
bool FindInFreeChain(DataFile& file, std::int32_t recordNumber, std::int32_t& previous);
// Takes record `recordNumber` off the free chain, `previous` as
// FindInFreeChain gave it: the link that named it (FreeHead, or the link in
// `previous`'s bytes 0..3, encoded as the format says) takes the link the
// record holds, and FreeCount drops by one. The record's own bytes are left
// as they are: the caller stores it as it is to be brought back (PutRec).
// A link in `previous` is written at once; FreeHead and FreeCount reach the
// disk with the header (flush, close), as after AddRec. The caller's PutRec
// comes after the unlink: a program that dies between the two leaves a
// deleted record off the chain (a repair puts it back), never a link that
// passes through a record in use. Fatal 5 in read-only mode; fatal 1010
// (kDamagedFile) when the link `previous` names is not the record (the
// chain changed since FindInFreeChain), or when the record's link or the
// count breaks the format as AddRec would find it; a `previous` outside
// the file is GetRec's 100.
void UnlinkDeletedRec(DataFile& file, std::int32_t recordNumber, std::int32_t previous);
// The free-chain link a deleted record holds in its bytes 0..3.
std::int32_t FreeLinkOf(const void* record);

// --- Keys ----------------------------------------------------------------------
// `recordNumber` and `key` are the caller's variables. FindKey, SearchKey,
// AddKey and DeleteKey first cut `key` itself to the index's key length.
// Entries are in key order (KeyedFormat.h), equal keys by record number.

// Without duplicates: on a match `recordNumber` receives the entry's record,
// the cursor stands on it and StatusOk is true; without one both variables
// stay as they were, the cursor stands on the greatest smaller entry (reset
// when there is none) and StatusOk is false. With duplicates: SearchKey,
// then StatusOk true only when the delivered key equals the one sought (the
// variables then hold the entry SearchKey delivered, if any).
void FindKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// Delivers the first entry whose key is not less than `key` (of equal keys
// the lowest record) into both variables, puts the cursor on it and sets
// StatusOk true; when there is none the variables stay as they were, the
// cursor is reset and StatusOk is false.
void SearchKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// Moves the cursor to the next entry (the first one from a reset cursor) and
// delivers it into both variables, StatusOk true; past the last entry or on
// an empty index the variables stay as they were, the cursor is reset (the
// next call delivers the first entry) and StatusOk is false.
void NextKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// As NextKey in the other direction: the last entry from a reset cursor.
void PrevKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// Inserts (key, recordNumber) and resets the cursor; StatusOk true. When the
// index already holds the key (with duplicates: the same key with the same
// record) nothing changes and StatusOk is false. `recordNumber` is only read.
void AddKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// Removes an entry and resets the cursor; StatusOk true. Without duplicates
// the entry with this key, whatever its record, which goes into
// `recordNumber`; with duplicates the entry with this key and this record.
// When there is no such entry nothing changes and StatusOk is false.
void DeleteKey(IndexFile& index, std::int32_t& recordNumber, std::string& key);
// Resets the cursor: the next NextKey delivers the first entry, the next
// PrevKey the last. StatusOk stays as it was.
void ResetKeyCursor(IndexFile& index);

}  // namespace keyed
