// Whole-file checks of keyed files against every byte rule of their formats
// (keyed/KeyedFormat.h), for tests, the check tool and recovery. One set of
// checks serves them all: the byte-level ones below work on a file's bytes
// and trust nothing in them (every link range-checked, every walk bounded);
// the file-level ones read a named file directly, not through the kit's
// handles or page stack, so that a check never changes a file and never
// raises a report. Problems come back as plain sentences that name the
// file; empty means sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keyed/RecordSet.h"

namespace keyed {

using FileBytes = std::vector<unsigned char>;

// One (key, data record) item of an index.
struct IndexEntry {
  std::string Key;
  std::int32_t Record = 0;
  bool operator==(const IndexEntry&) const = default;
};

// Appends to a problem list, keeping at most `limit` sentences of one kind
// and, when it goes out of scope, a final count of the ones left out.
class ProblemList {
 public:
  ProblemList(std::vector<std::string>* out, std::size_t limit) : out_(out), limit_(limit) {}
  ~ProblemList();
  ProblemList(const ProblemList&) = delete;
  ProblemList& operator=(const ProblemList&) = delete;
  void Add(std::string problem);
  // True when the next Add would be listed (so its words are worth making).
  bool Listing() const { return count_ < limit_; }

 private:
  std::vector<std::string>* out_;
  std::size_t limit_;
  std::size_t count_ = 0;
};

// Sorts entries into key order (equal keys by ascending record number).
void SortEntries(std::vector<IndexEntry>* entries);
// The order of SortEntries.
bool EntryBefore(const IndexEntry& a, const IndexEntry& b);

struct DataFileCheck {
  std::vector<std::string> Problems;
  std::int32_t RecordCount = 0;         // whole records, header included, NeverUsedTail left out
  std::size_t PartialTailBytes = 0;     // bytes of a partial last record
  RecordSet InUse;                      // marker 0
  RecordSet Deleted;                    // marker not 0, NeverUsedTail left out
  // Never-used slots outside the chain at the end (NeverUsedSlots.h): what a
  // writer that died had grown the file by; neither records nor problems,
  // and a repair that rewrites the file leaves them out.
  std::int32_t NeverUsedTail = 0;
  // The free chain as far as it was walked before any fault: its records
  // (each one's link names the next of them, but the last's), its first and
  // its last (-1 when it is empty).
  RecordSet ChainPrefix;
  std::int32_t ChainPrefixFirst = -1;
  std::int32_t ChainPrefixLast = -1;
  bool HeaderWrong = false;             // header fields or padding to rewrite
  bool RecordSizeWrong = false;         // header names another record size
  bool ChainWrong = false;              // free chain disagrees with markers
};

// The fixed-size records of a file, read on demand, so that a file larger
// than memory can be checked record by record.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The file's length in bytes.
  virtual std::uint64_t Size() const = 0;
  // Record `n` (its `recordSize` bytes lie within Size()); valid until the
  // next call. A record that cannot be read comes back as zeros and the
  // source remembers the failure (the caller asks it after the check).
  virtual const unsigned char* Record(std::int32_t n, int recordSize) = 0;
};

// Checks the bytes of a data file of `recordSize`-byte records: length a
// whole number of records, header (record size as given, RootPage 0, zero
// after its 14 bytes), free chain (links in range, no cycle, never through a
// record in use, length equal to FreeCount) and every record marked deleted
// in the chain. `name` prefixes each problem.
DataFileCheck CheckDataFile(const std::string& name, const FileBytes& bytes, int recordSize);
DataFileCheck CheckDataFile(const std::string& name, RecordSource& records, int recordSize);

struct IndexFileCheck {
  std::vector<std::string> Problems;
  // The in-order walk of what could be read (by the check of a file's
  // bytes; the check through a RecordSource hands them to its consumer).
  std::vector<IndexEntry> Entries;
  std::int64_t Keys = 0;            // entries the walk yielded
  // Records named that lie beyond the data file (cut short), ascending, each
  // once; at most kMostRecordsBeyond of them.
  std::vector<std::int32_t> RecordsBeyond;
  int Depth = 0;                    // levels of the tree (0 for an empty index)
  std::int32_t Pages = 0;           // page records, header excluded
  std::int32_t FreePages = 0;
  bool PageSizeWrong = false;       // header names another page size (key length)
};

// Items of an index may name any record from 1 up.
constexpr std::int32_t kAnyDataRecord = 0x7FFFFFFF;

constexpr std::size_t kMostRecordsBeyond = std::size_t(1) << 20;

// Takes an index's entries one at a time as the walk yields them: in key
// order wherever the tree is sound.
using EntryConsumer = std::function<void(const IndexEntry&)>;

// Checks the bytes of an index file of key length `keyLength` (0 to 20):
// header and free chain as for data files; the tree: every page reached
// once and never also free, no deeper than the kit's cursor follows, item
// counts and key lengths in range, leaves and internal pages not mixed, all
// leaves at one depth, every page but the root at least 32 items, the root
// not empty, items in key order within and across pages (each key once
// without duplicates), each item naming a record 1 to `dataRecordCount` - 1
// (the RecordCount of its data file); and every page in the tree or free.
IndexFileCheck CheckIndexFile(const std::string& name, const FileBytes& bytes, int keyLength,
                              bool duplicates, std::int32_t dataRecordCount = kAnyDataRecord);
// The same checks over an index file read page by page, in the same words:
// what it holds is fixed (one page a level of the tree) but for two bits a
// page (reached in the tree, in the free chain); the entries go to
// `consumer` instead of Entries.
IndexFileCheck CheckIndexFile(const std::string& name, RecordSource& pages, int keyLength, bool duplicates,
                              std::int32_t dataRecordCount, const EntryConsumer& consumer);

// Compares an index's entries with the expected ones (both sorted); returns
// one problem per difference, at most `limit` of them plus a summary line.
std::vector<std::string> CompareEntries(const std::string& name, const std::vector<IndexEntry>& actual,
                                        const std::vector<IndexEntry>& expected,
                                        std::size_t limit = 20);

// The two sentences of a difference between an index and its records.
std::string HoldsKeyProblem(const std::string& name, const IndexEntry& held);
std::string LacksKeyProblem(const std::string& name, const IndexEntry& lacked);

// A key shown in a message: quoted, with unprintable bytes as \xNN.
std::string ShowKey(const std::string& key);

// CheckDataFile on the named file; a file that cannot be read is one problem.
std::vector<std::string> VerifyDataFile(const std::string& name, int recordSize);

// CheckIndexFile on the named file, items naming any record from 1 up.
std::vector<std::string> VerifyIndexFile(const std::string& name, int keyLength,
                                         bool duplicates = true);

// The named index's problems (duplicates allowed), then how its entries
// differ from the expected (key, record) pairs, taken as a multiset (order
// of `expected` free).
std::vector<std::string> CompareIndexWith(const std::string& name, int keyLength,
                                          std::vector<std::pair<std::string, std::int32_t>> expected);

}  // namespace keyed
