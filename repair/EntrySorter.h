// An external sort of index entries (key, record) for data sets whose keys
// do not fit in memory: entries are gathered into runs of about the memory
// allowed, each run sorted and written to scratch space, and the runs merged
// as they are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keyed/Verify.h"
#include "platform/Files.h"

namespace repair {

// Sorts index entries in keyed::SortEntries order holding at most about
// `memoryBytes` of them in memory; the rest go to unnamed temporary files
// in `directory` (removed by the system however the program ends).
//
// Memory: the entries of one run (kEntryBytes each; twice that while the
// run is sorted), then while merging one
// read buffer of kRunBufferBytes for each of at most kMostRunsMerged runs:
// runs beyond that are first merged into longer ones, as often as needed,
// so the merge's memory does not grow with the number of entries. Scratch
// space: 5 + key length bytes per entry for each pass. Nothing touches the
// disk while the entries fit in one run. Entries added already in order (a
// file read in key order) are not sorted again.
class EntrySorter {
 public:
  explicit EntrySorter(std::string directory = ".", std::size_t memoryBytes = 32u << 20);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  // Makes room for the next `count` entries at once (as far as one run
  // reaches), for a caller that knows how many it adds.
  void Reserve(std::size_t count);
  // REQUIRES: Finish not called yet; key at most keyed::format::kMaxKeyLength
  // bytes (an index key).
  void Add(std::string_view key, std::int32_t record);
  // Ends adding; 0 or a DOS-style code (101 when the disk is full).
  int Finish();
  // The next entry in order; false at the end or after a failure.
  bool Next(keyed::IndexEntry* entry);
  // Starts the entries over from the first (after Finish), so that they
  // can be read twice without sorting them again.
  void Rewind();
  // First failure (Add's write, Finish, Next's read), 0 if none.
  int Error() const { return error_; }
  // Entries added.
  std::uint64_t Count() const { return count_; }

  // An entry as a run holds it: the key's bytes as numbers in key order, so
  // that comparing two of them never goes through the key's text.
  struct Entry {
    std::uint64_t First = 0;   // key bytes 0 to 7, big-endian, zeros past the key
    std::uint64_t Second = 0;  // bytes 8 to 15
    std::uint32_t Third = 0;   // bytes 16 to 19
    std::uint32_t Record = 0;  // the record with its sign bit flipped: unsigned order is signed order
    std::uint8_t Length = 0;   // of the key
  };
  static constexpr std::size_t kEntryBytes = sizeof(Entry);
  static constexpr std::size_t kRunBufferBytes = 64u << 10;
  static constexpr std::size_t kMostRunsMerged = 64;

 private:
  struct Run;
  void SortMemory();
  void Spill();
  bool Fill(Run& run);
  bool Load(Run& run);
  void StartMerge(std::size_t first, std::size_t end);
  const Entry* TakeSmallest();
  void MergeIntoLongerRuns();
  void AddToRun(std::vector<unsigned char>* out, const Entry& entry);
  void WriteOut(std::vector<unsigned char>* out);

  const std::string directory_;
  const std::size_t mostInRun_;  // entries one run holds
  int error_ = 0;
  bool finished_ = false;
  std::uint64_t count_ = 0;

  std::vector<Entry> run_;        // the run being gathered
  bool runInOrder_ = true;        // the run being gathered came in order
  std::size_t nextInMemory_ = 0;  // when nothing was spilled

  // On disk an entry is packed: key length, key, record (four bytes,
  // little-endian).
  std::unique_ptr<platform::File> scratch_;  // every run, one after another
  std::uint64_t scratchEnd_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<Run*> heap_;  // runs with an entry left, smallest first
  Entry taken_;             // the entry TakeSmallest gave
};

}  // namespace repair
