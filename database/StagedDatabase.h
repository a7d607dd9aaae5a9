// A database's new state written into staged copies beside its four files,
// record by record as a caller finds the records, then put in place
// together (repair/SetReplacement.h) or dropped: a crash or kill at any
// moment leaves the old records or the new ones once the next writer has
// started. What qel import writes through.
//
// Only the data file is copied and changed; the three indexes are built
// afresh from the staged data file at Commit, as a repair rebuilds them
// (repair/IndexRebuild.h): keys sorted in bounded memory, pages written
// as they fill. New records fill the free chain's slots through the kit
// as AddRec would; once it is empty they are appended, kWriteBytes at a
// time, and updates written in place, straight to the file (the kit
// writes a record at a time; no reader shares a staged copy). So memory
// does not grow with the records written: the write buffer, the sorts'
// runs (at most kSortMemoryBytes each) and their merge buffers.
//
// While the database's change journal is on, each add and each update that
// changes a field is staged as an entry (its line only, and the mark that
// would say it was not made); Commit writes and commits them all before the
// files are put in place, and marks them unmade when that fails. So the
// journal holds a line per change, which grows with the records written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/Appender.h"
#include "journal/Entry.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"

namespace database {

// Copies a file to a new one and commits the copy; false with the reason.
using CommittedCopy = std::function<bool(const std::string& from, const std::string& to, std::string& error)>;

class StagedDatabase {
 public:
  // Memory each index's key sort holds before it spills runs to scratch
  // files beside the database.
  static constexpr std::size_t kSortMemoryBytes = 8u << 20;
  // New records gathered before they are appended in one write.
  static constexpr std::size_t kWriteBytes = 1u << 20;

  StagedDatabase(const records::DatabaseLayout& layout, CommittedCopy copy);
  // Drops the staged copies unless Commit put them in place.
  ~StagedDatabase();
  StagedDatabase(const StagedDatabase&) = delete;
  StagedDatabase& operator=(const StagedDatabase&) = delete;

  // Starts the staged data file: a copy of the database's (made empty when
  // there is none). The caller holds the writer lock. False with the
  // reason (a file under a link, a copy that failed); nothing is staged.
  bool Open(std::string& error);

  // A complete new record, derived on write as Database::Add derives it,
  // into the slot Add would give it (the most recently deleted, else a new
  // one).
  void Add(const std::uint8_t* record);
  // Record `slot` (in use) as it is to be stored, derived on write. The
  // index entries follow at Commit, so adds and updates may come in any
  // order.
  void Update(std::int32_t slot, const std::uint8_t* record);

  // Builds the three indexes from the staged data file, commits all four
  // and puts them in place together. False with the reason; the old files
  // are then untouched.
  bool Commit(std::string& error);
  // The file service's code of the write that failed, 0 if none did.
  int FailureCode() const { return writeError_; }

 private:
  void WriteDirectly();
  void ReadStaged(std::int32_t slot, std::uint8_t* record);
  void Journal(journal::Entry entry);
  void Write(std::uint64_t at, const void* bytes, std::size_t size);
  void WritePending();
  bool BuildIndexes(std::string& error);
  void Drop();

  const records::DatabaseLayout& layout_;
  CommittedCopy copy_;
  std::array<std::string, 4> targets_;  // data file, then the indexes as in the layout
  std::array<std::string, 4> staged_;
  std::vector<int> cleanups_;  // the staged copies' removal by a caught signal
  keyed::DataFile kit_;     // open while free slots are filled
  bool kitOpen_ = false;
  std::unique_ptr<platform::File> direct_;  // afterwards
  std::int32_t slots_ = 0;                  // of the file written directly, header included
  std::vector<std::uint8_t> pending_;       // new records not yet appended
  int writeError_ = 0;
  std::vector<std::uint8_t> record_;
  bool placed_ = false;
  journal::Appender journal_;            // open while the journal is on
  std::vector<journal::Entry> unmade_;   // the marks for the entries staged
  std::vector<std::uint8_t> before_;     // an updated record as it was
};

}  // namespace database
