// Checks the four files of one database together (each file against the
// byte rules, each index against the keys derived from the records in use)
// and rebuilds what is damaged from the data file. Shared by the entry
// programs' recovery and by qelcheck.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Verify.h"
#include "records/DatabaseLayout.h"

namespace repair {

class EntrySorter;

struct IndexStatus {
  const records::IndexLayout* Layout = nullptr;
  std::string Name;          // the name on disk (or the layout's when missing)
  bool Present = false;
  bool IsLink = false;       // a symbolic link (to the file kept elsewhere)
  bool HeaderOurs = false;   // read, and its header names this index's page size
  int ReadCode = 0;          // not 0: present but could not be read
  keyed::IndexFileCheck File;
  std::vector<std::string> Problems;  // the file's own and the key comparison's
  bool Mismatch = false;     // the entries differ from the records in use
  bool NeedsRebuild = false;
  // An index without duplicates: the keys that several records in use
  // share whose record to file is not the lowest of them (the index holds
  // another one), with that record, for its rebuild.
  std::map<std::string, std::int32_t> SharedKept;
  // Of a set small enough to hold, an index that needs a rebuild: the keys
  // of the records in use, sorted in memory, which its rebuild files (so
  // they are not derived and sorted twice). Null otherwise.
  std::shared_ptr<EntrySorter> SortedKeys;
};

struct DatabaseCheck {
  const records::DatabaseLayout* Layout = nullptr;
  std::string DataName;
  bool DataPresent = false;
  bool DataIsLink = false;   // a symbolic link (to the file kept elsewhere)
  int DataReadCode = 0;
  // Larger than a check holds (or more than the memory there is): checked
  // in bounded memory, the keys of its records sorted with scratch files,
  // and sorted again for each index rebuilt.
  bool DataStreamed = false;
  std::uint64_t DataBytes = 0;  // the data file's length
  keyed::DataFileCheck DataFile;
  // Problems of the data that no rebuild can mend (two records with one
  // code): reported, never "repaired" by dropping a record.
  std::vector<std::string> DataNotes;
  std::array<IndexStatus, 3> Indexes;

  // True when there is no file of this database at all.
  bool Absent() const;
  // True when every rule holds.
  bool Clean() const;
  // Every problem found, in file order.
  std::vector<std::string> Problems() const;
  // True when the data file needs rewriting (header, free chain, tail).
  bool DataNeedsRepair() const;
};

// The largest data file whose check sorts the keys of its records in memory
// (and keeps those of an index to rebuild for the repair).
constexpr std::uint64_t kWholeDataBytes = std::uint64_t(1) << 30;

// Reads and checks the four files of `layout` in the current directory, the
// data file read a block at a time, the index files walked page by page.
// The keys of the records in use of a data file of at most `wholeDataBytes`
// are sorted in memory; those of a longer one, or of one whose keys do not
// fit in the memory there is, with scratch files: the check is then in
// bounded memory, with the same problems in the same words and the same
// order.
DatabaseCheck CheckDatabase(const records::DatabaseLayout& layout,
                            std::uint64_t wholeDataBytes = kWholeDataBytes);

// What a backup's name adds to the file's: "<name>.bak-<stamp>".
inline constexpr char kBackupMark[] = ".bak-";

struct RepairOptions {
  // Not empty: before changing a file, copy it to "<name>.bak-<stamp>".
  std::string BackupStamp;
  // Also rewrite a data file whose header names another record size (only
  // on request: it may be a file of another database under a wrong name).
  bool FixRecordSize = false;
  // Of a data set checked in bounded memory: the memory an index's rebuild
  // sorts its keys in (the rest go to scratch files beside the index).
  std::size_t SortMemoryBytes = 32u << 20;
};

struct RepairResult {
  std::vector<std::string> Notices;   // one line per file repaired
  std::vector<std::string> Backups;   // backup files written
  std::vector<std::string> Failures;  // what could not be repaired, and why
  // What was done, for a summary.
  bool ChainRebuilt = false;
  bool HeaderCorrected = false;
  std::size_t PartialRecordBytes = 0;  // of the data file's partial last record, removed
  int IndexesRebuilt = 0;
};

// Brings the four files back into step: the data file's header and free
// chain rebuilt from the in-use markers (a record whose marker is 0 is never
// put in the chain), a partial last record dropped, each damaged, missing or
// disagreeing index rebuilt from the records in use. Every file is replaced
// atomically. Records in use are never changed. A file reached through a
// symbolic link is replaced where the link leads, and only when it is a file
// of this database there (its header names the record or page size): a
// link to anything else is refused, naming the link. Every set is repaired
// in blocks: the data file copied a block at a time with its header and
// links set on the way (holes of a sparse file kept as holes), each index
// built page by page from the sorted keys of the records in use (the
// check's SortedKeys, else sorted again). Beyond what its check holds (the
// free chain is rebuilt from its bits), the repair holds a 1 MiB block of
// the copy, and for one index at a time the sort's SortMemoryBytes (then
// the merge's buffers, EntrySorter's bound), one page per tree level, a
// 1 MiB block of the pages and the keys of SharedKept.
RepairResult RepairDatabase(const DatabaseCheck& check, const RepairOptions& options);

// The local time in a strftime format.
std::string LocalTimeText(const char* format);

// The local time as backups are named by it ("20261224-143000").
std::string BackupStampNow();

// Removes the temporaries an interrupted repair left beside the four files
// (or beside the files their links name), those of their backups too;
// returns the names removed. Only
// while no other program can be repairing: with the writer lock held, or
// when nobody holds it.
std::vector<std::string> RemoveStaleTemporaries(const records::DatabaseLayout& layout);

// Cuts the never-used slots that a writer which died left at the end of the
// data file (keyed/NeverUsedSlots.h) and commits the cut: no repair, no
// notice, as they never held a record. Only with the writer lock held.
// Returns 0, or the code of the step that failed (the file is then as it
// was, and the check that follows sees the slots as deleted records).
int CutNeverUsedSlots(const records::DatabaseLayout& layout);

// The text for a DOS-style code in messages ("error 101, disk full").
std::string DescribeCode(int code);

}  // namespace repair
