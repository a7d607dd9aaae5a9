// An external sort of index entries (key, record) for data sets whose keys
// do not fit in memory: entries are gathered into runs of about the memory
// allowed, each run sorted and written to scratch space, and the runs merged
// as they are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Verify.h"
#include "platform/Files.h"

namespace repair {

// Sorts index entries in keyed::SortEntries order holding at most about
// `memoryBytes` of them in memory; the rest go to unnamed temporary files
// in `directory` (removed by the system however the program ends).
//
// Memory: the entries of one run (1 + key length + 4 bytes each, and a
// 4-byte index), then while merging one read buffer of kRunBufferBytes for
// each of at most kMostRunsMerged runs: runs beyond that are first merged
// into longer ones, as often as needed, so the merge's memory does not grow
// with the number of entries. Scratch space: 5 + key length bytes per entry
// for each pass. Nothing touches the disk while the entries fit in one run.
// Entries added already in order (a file read in key order) are not sorted
// again.
class EntrySorter {
 public:
  explicit EntrySorter(std::string directory = ".", std::size_t memoryBytes = 32u << 20);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  // REQUIRES: Finish not called yet; key at most 255 bytes (index keys are
  // at most 20).
  void Add(const std::string& key, std::int32_t record);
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

  static constexpr std::size_t kRunBufferBytes = 64u << 10;
  static constexpr std::size_t kMostRunsMerged = 64;

 private:
  struct Run;
  void SortMemory();
  void Spill();
  bool Fill(Run& run);
  bool Load(Run& run);
  bool Less(const Run& a, const Run& b) const;
  void StartMerge(std::size_t first, std::size_t end);
  const unsigned char* TakeSmallest();
  void MergeIntoLongerRuns();
  void AddToRun(std::vector<unsigned char>* out, const unsigned char* entry);
  void WriteOut(std::vector<unsigned char>* out);

  const std::string directory_;
  const std::size_t memoryBytes_;
  int error_ = 0;
  bool finished_ = false;
  std::uint64_t count_ = 0;

  // The run being gathered: entries packed as length, key, record (four
  // bytes, little-endian), found through their offsets.
  std::vector<unsigned char> packed_;
  std::vector<std::uint32_t> offsets_;
  bool runInOrder_ = true;        // the run being gathered came in order
  std::size_t nextInMemory_ = 0;  // when nothing was spilled

  std::unique_ptr<platform::File> scratch_;  // every run, one after another
  std::uint64_t scratchEnd_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<Run*> heap_;  // runs with an entry left, smallest first
  unsigned char taken_[1 + 255 + 4];  // the entry TakeSmallest gave
};

}  // namespace repair
