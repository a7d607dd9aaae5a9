// One database as the programs use it: its layout, its data file and its
// three indexes. Every program opens the four files through here, and every
// change to a record goes through here with its keys, so that a record and
// its index entries stay in step the same way whichever program writes.
//
// Each change is all-or-nothing: either the record and all of its keys are
// changed, or nothing is. A damaged index (an entry missing, or a code filed
// under another record) is found before anything is written and the change
// is refused; a failure the kit reports as fatal ends the program, and the
// next writer's recovery (repair/Recovery.h) brings the four files back into
// step from the data file, so what counts then is whether the record's own
// write reached it: that is each change's last write to the data file.
//
// While the database's change journal is there (journal/JournalFiles.h),
// each change first appends its entry (journal/Appender.h says in which
// order, and why), and each flush and close commits the journal before the
// four files. A journal that cannot be written ends the program through the
// kit's fatal error report, naming the journal, before the change has
// touched anything. Without the journal nothing of this happens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "journal/Appender.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"

namespace database {

// The names the four files are opened under: the layout's own, or others
// (import writes staged copies beside them).
struct FileNames {
  std::string Data;
  std::array<std::string, 3> Indexes;  // code, name, ASDP, as in the layout
};

FileNames NamesOf(const records::DatabaseLayout& layout);

// How an opening for writing went.
enum class OpenOutcome {
  kOpened,          // the four files are open
  kMade,            // there was no data file: all four were made empty
  kDataUnreadable,  // a data file is there but cannot be opened; nothing open
  kIndexMissing,    // the data file is open but this index cannot be opened
};

struct Opened {
  OpenOutcome Outcome = OpenOutcome::kOpened;
  std::string File;  // the file concerned when it failed
};

// Why an undelete was refused (nothing changed) or kDone.
enum class UndeleteOutcome {
  kDone,
  kNoSuchSlot,   // the slot is outside the data file
  kNotDeleted,   // the slot is not on the free chain (in use, or reused)
  kRecordGone,   // the slot is deleted but no longer holds its record
  kCodeTaken,    // a record in use has the same code
  kIndexRefused, // an index refused one of the record's keys
};

struct Undeleted {
  UndeleteOutcome Outcome = UndeleteOutcome::kDone;
  std::string Code;        // kCodeTaken: the code
  std::int32_t Holder = 0; // kCodeTaken: the slot holding it
  std::string File;        // kIndexRefused: the index file
};

class Database {
 public:
  Database() = default;
  explicit Database(const records::DatabaseLayout& layout);
  Database(const records::DatabaseLayout& layout, FileNames names);
  Database(Database&&) = default;
  Database& operator=(Database&&) = default;

  const records::DatabaseLayout& Layout() const { return *layout_; }
  const FileNames& Names() const { return names_; }

  // --- Files ------------------------------------------------------------
  // True when the data file is there (under any case of its name).
  bool DataPresent() const;
  // Opens the data file, or one index; false when it cannot be opened (the
  // kit's StatusOk is then false). What opened is remembered for Close.
  bool OpenData();
  bool OpenIndex(std::size_t i);
  // Opens all four for writing; a database whose data file is not there is
  // made (all four, stale indexes beside no data file replaced), which
  // counts as one change. An index that cannot be opened stops the opening
  // there. Call after repair::PrepareForWriting.
  Opened OpenOrMake();
  // Makes all four empty (replacing files of those names).
  void Make();
  // Opens every one of the four that is there, remembering which did: for a
  // reader that must not touch a file that is not there.
  void OpenWhatIsThere();
  // Counts one change; every fifth flushes the four files.
  void NoteChange();
  // No flush but Close's: for a writer of staged copies, which are of no
  // use until all of them are complete.
  void FlushOnlyOnClose() { flushEvery_ = 0; }
  void Flush();
  // Closes what is open.
  void Close();

  bool DataOpen() const { return dataOpen_; }
  bool IndexOpen(std::size_t i) const { return indexOpen_[i]; }
  keyed::DataFile& Data() { return data_; }
  const keyed::DataFile& Data() const { return data_; }
  keyed::IndexFile& Index(std::size_t i) { return indexes_[i]; }
  keyed::IndexFile& CodeIndex() { return indexes_[0]; }
  keyed::IndexFile& NameIndex() { return indexes_[1]; }
  keyed::IndexFile& AsdpIndex() { return indexes_[2]; }

  // Records in use, and slots header included; 0 when the data file is not open.
  std::int32_t RecordsInUse() const;
  std::int32_t SlotCount() const;

  // --- Records ------------------------------------------------------------
  // True when a record in use has this code (exact, as the code index holds it).
  bool CodeTaken(std::string code);
  // Stores a new record (derived on write first, in place) with its three
  // keys; its number goes into `number`.
  void Add(std::uint8_t* record, std::int32_t& number);
  // Writes `record` (derived on write first, in place) over record `number`,
  // whose stored bytes are `before`, and re-keys only the indexes whose key
  // changed; an index whose key did not change keeps its cursor. False with
  // the index file in `failedFile` when an index does not agree: the record
  // is then written back as `before` and no index is changed.
  bool Update(std::int32_t number, const std::uint8_t* before, std::uint8_t* record,
              std::string* failedFile);
  // Removes the three keys of record `number` (whose bytes are `record`),
  // then deletes it. False with the index file when an index does not hold
  // the record's entry: nothing is changed.
  bool Delete(std::int32_t number, const std::uint8_t* record, std::string* failedFile);
  // Takes the deleted slot off the free chain, stores its record in use and
  // adds its three keys (Undelete.cpp).
  Undeleted Undelete(std::int32_t slot);
  // The same as Update, journaled as a revert of entry `of`.
  bool Revert(std::int64_t of, std::int32_t number, const std::uint8_t* before, std::uint8_t* record,
              std::string* failedFile);

 private:
  const records::DatabaseLayout* layout_ = nullptr;
  FileNames names_;
  keyed::DataFile data_;
  std::array<keyed::IndexFile, 3> indexes_;
  bool dataOpen_ = false;
  std::array<bool, 3> indexOpen_{};
  int changes_ = 0;  // since the last flush
  int flushEvery_ = 5;

  // The journal, looked for at the first change.
  journal::Appender* Journal();
  // Appends the entry, or ends the program as a failed write does.
  void Journaled(journal::Entry& entry);
  // An entry whose change was refused after it was written.
  void Unmade(const journal::Entry& entry);
  bool UpdateAs(const char* action, std::int64_t of, std::int32_t number, const std::uint8_t* before,
                std::uint8_t* record, std::string* failedFile);
  journal::Appender journal_;
  bool journalLooked_ = false;
  // Whether the journal file is there, looked for (and the journal opened)
  // at the opening of the files.
  std::optional<bool> journalPresent_;
};

}  // namespace database
