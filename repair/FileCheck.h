// Whole-file checks of one data file and one index file against every byte
// rule of the keyed-file formats. The checks work on the file's bytes and
// trust nothing in them: every link is range-checked, every walk bounded.
// Problems come back as plain sentences that name the file.
//
// Formats in brief (all integers little-endian):
//   record 0, every file:  0 FreeHead (int32, -1 none)  4 FreeCount (int32)
//                          8 RootPage (int32)  12 RecordSize (int16)
//                          14.. zero
//   data record:           0 in-use marker (0 in use, else free-chain link)
//   index page (L = key length, 64 item slots of L + 9 bytes):
//                          0 ItemCount (uint8)  1 LeftChild (int32)
//                          5 + (i-1)(L+9): DataRecord, RightChild (int32),
//                          key length (uint8), L key bytes
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/FileImage.h"

namespace repair {

struct Entry {
  std::string Key;
  std::int32_t Record = 0;
  bool operator==(const Entry&) const = default;
};

// Sorts entries into key order (equal keys by ascending record number).
void SortEntries(std::vector<Entry>* entries);

struct DataFileCheck {
  std::vector<std::string> Problems;
  std::int32_t RecordCount = 0;         // whole records, header included
  std::size_t PartialTailBytes = 0;     // bytes of a partial last record
  std::vector<std::int32_t> InUse;      // marker 0, ascending
  std::vector<std::int32_t> Deleted;    // marker not 0, ascending
  std::vector<std::int32_t> ValidChainPrefix;  // chain walked before any fault
  bool HeaderWrong = false;             // header fields or padding to rewrite
  bool RecordSizeWrong = false;         // header names another record size
  bool ChainWrong = false;              // free chain disagrees with markers
};

// Checks a data file of `recordSize`-byte records.
DataFileCheck CheckDataFile(const std::string& name, const Bytes& bytes, int recordSize);

struct IndexFileCheck {
  std::vector<std::string> Problems;
  std::vector<Entry> Entries;   // in-order walk of what could be read
  int Depth = 0;                // levels of the tree (0 for an empty index)
  std::int32_t Pages = 0;       // page records, header excluded
  std::int32_t FreePages = 0;
  bool PageSizeWrong = false;   // header names another page size (key length)
};

// Checks an index file of key length `keyLength`. `dataRecordCount` is the
// RecordCount of its data file (items must name records 1 to count - 1).
IndexFileCheck CheckIndexFile(const std::string& name, const Bytes& bytes, int keyLength,
                              bool duplicates, std::int32_t dataRecordCount);

// Compares an index's entries with the expected ones (both sorted); returns
// one problem per difference, at most `limit` of them plus a summary line.
std::vector<std::string> CompareEntries(const std::string& name, const std::vector<Entry>& actual,
                                        const std::vector<Entry>& expected, std::size_t limit = 20);

// Appends to `problems`, keeping at most `limit` sentences per call site
// and a final count of the ones left out.
class ProblemList {
 public:
  ProblemList(std::vector<std::string>* out, std::size_t limit) : out_(out), limit_(limit) {}
  ~ProblemList();
  void Add(std::string problem);
  std::size_t Count() const { return count_; }

 private:
  std::vector<std::string>* out_;
  std::size_t limit_;
  std::size_t count_ = 0;
};

// A key shown in a message: quoted, with unprintable bytes as \xNN.
std::string ShowKey(const std::string& key);

}  // namespace repair
