/*
 * Keeps one data file, its three indexes and an optional change journal in step. A change is
 * written to the journal first, then to the data file and the indexes; when an index change fails,
 * an update or delete is taken back and the journal gets a mark saying so. Success of the keyed
 * file calls is read from the global keyed::StatusOk straight after each call, so no other keyed
 * call may come between. The open flags record which files may be flushed and closed, and Close
 * clears them so that the object can be opened again.
 */
#include "database/Database.h"

#include <utility>
#include <vector>

#include "database/IndexChanges.h"
#include "journal/RecordChanges.h"
#include "platform/Files.h"
#include "records/AddChecks.h"

namespace database {

namespace {

// The keyed files take the size as a signed 16-bit number, so a layout's record size must not
// exceed 32767.
std::int16_t RecordSizeOf(const records::DatabaseLayout& layout) {
  return static_cast<std::int16_t>(layout.RecordSize);
}

// Every file of a database is shared: the programs read a database while
// another program writes it (printout or qel beside an entry program, the
// web view's readers beside an import), and a reader must never copy a
// record or page half old and half new (keyed::ShareRecords).
void Share(keyed::DataFile& file) {
  // After a failed open there is nothing to share, and StatusOk stays false for the caller to
  // read.
  if (keyed::StatusOk) keyed::ShareRecords(file);
}

}  // namespace

// The order must be that of layout.Indexes: names, layouts and open indexes are matched by
// position everywhere below.
FileNames NamesOf(const records::DatabaseLayout& layout) {
  return {layout.DataFileName,
          {layout.Indexes[0].FileName, layout.Indexes[1].FileName, layout.Indexes[2].FileName}};
}

Database::Database(const records::DatabaseLayout& layout) : Database(layout, NamesOf(layout)) {}

// Only the address of the layout is kept, so the layout must outlive this object.
Database::Database(const records::DatabaseLayout& layout, FileNames names)
    : layout_(&layout), names_(std::move(names)) {}

bool Database::DataPresent() const {
  std::string actual;
  return platform::Files().Resolve(names_.Data, &actual) == 0;
}

bool Database::OpenData() {
  keyed::OpenFile(data_, names_.Data, RecordSizeOf(*layout_));
  Share(data_);
  dataOpen_ = keyed::StatusOk;
  return dataOpen_;
}

bool Database::OpenIndex(std::size_t i) {
  const records::IndexLayout& index = layout_->Indexes[i];
  keyed::OpenIndex(indexes_[i], names_.Indexes[i], index.KeyLength, index.Duplicates ? 1 : 0);
  Share(indexes_[i].File);
  indexOpen_[i] = keyed::StatusOk;
  return indexOpen_[i];
}

void Database::Make() {
  keyed::MakeFile(data_, names_.Data, RecordSizeOf(*layout_));
  Share(data_);
  dataOpen_ = keyed::StatusOk;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    const records::IndexLayout& index = layout_->Indexes[i];
    keyed::MakeIndex(indexes_[i], names_.Indexes[i], index.KeyLength, index.Duplicates ? 1 : 0);
    Share(indexes_[i].File);
    indexOpen_[i] = true;
  }
}

Opened Database::OpenOrMake() {
  // Opened here, where a writer's start pays for it; one that cannot be
  // opened is reported by the first change, which it stops.
  journalPresent_ = journal::JournalOn(*layout_);
  if (*journalPresent_) journal_.Open(journal::JournalName(*layout_));
  if (!OpenData()) {
    // Only a data file that is not there makes a new database: one that is
    // there but cannot be opened must never be replaced by an empty one.
    std::string actual;
    if (platform::Files().Resolve(names_.Data, &actual) != platform::dos::kFileNotFound) {
      return {OpenOutcome::kDataUnreadable, names_.Data};
    }
    Make();
    // Making the files counts as a change, so they may be flushed at once when the flush interval
    // is 1.
    NoteChange();
    return {OpenOutcome::kMade, ""};
  }
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    // Stops at the first index that does not open. The data file and the earlier indexes stay open
    // until Close.
    if (!OpenIndex(i)) return {OpenOutcome::kIndexMissing, names_.Indexes[i]};
  }
  return {OpenOutcome::kOpened, ""};
}

// Failures are not reported here; the open flags tell afterwards which files can be used.
void Database::OpenWhatIsThere() {
  OpenData();
  for (std::size_t i = 0; i < indexes_.size(); ++i) OpenIndex(i);
}

// Gives the open journal, or null when this database keeps none. The search is made once until
// Close, so a journal created in between is not noticed. If OpenOrMake found one but could not
// open it, the first change tries again here and raises the error.
journal::Appender* Database::Journal() {
  if (!journalLooked_) {
    journalLooked_ = true;
    const bool present = journalPresent_ ? *journalPresent_ : journal::JournalOn(*layout_);
    if (present && !journal_.IsOpen()) {
      const std::string name = journal::JournalName(*layout_);
      if (int code = journal_.Open(name); code != 0) keyed::RaiseFatal(code, name, 0);
    }
  }
  return journal_.IsOpen() ? &journal_ : nullptr;
}

void Database::Journaled(journal::Entry& entry) {
  journal::Appender* appender = Journal();
  if (appender == nullptr) return;
  if (int code = appender->Append(entry); code != 0) keyed::RaiseFatal(code, appender->Name(), 0);
}

// An entry with Seq 0 was never appended, for instance because there is no journal or the update
// changed nothing, and so there is nothing to take back.
void Database::Unmade(const journal::Entry& entry) {
  if (entry.Seq == 0) return;
  journal::Entry mark = journal::UnmadeMark(entry);
  Journaled(mark);
}

void Database::Flush() {
  // The journal first: no change may reach the disk before its entry.
  if (journal_.IsOpen()) {
    if (int code = journal_.Sync(); code != 0) keyed::RaiseFatal(code, journal_.Name(), 0);
  }
  if (dataOpen_) keyed::FlushFile(data_);
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (indexOpen_[i]) keyed::FlushIndex(indexes_[i]);
  }
}

void Database::NoteChange() {
  // With flushEvery_ at 3, the third change flushes and the count starts again from 0. At 0 or
  // below, changes are not even counted and flushing is left to the caller and Close.
  if (flushEvery_ > 0 && ++changes_ >= flushEvery_) {
    Flush();
    changes_ = 0;
  }
}

void Database::Close() {
  // The journal is synced before the data files are closed, for the same reason as in Flush.
  if (journal_.IsOpen()) {
    if (int code = journal_.Sync(); code != 0) keyed::RaiseFatal(code, journal_.Name(), 0);
    journal_.Close();
  }
  journalLooked_ = false;
  journalPresent_.reset();
  if (dataOpen_) keyed::CloseFile(data_);
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (indexOpen_[i]) keyed::CloseIndex(indexes_[i]);
  }
  dataOpen_ = false;
  indexOpen_ = {};
}

std::int32_t Database::RecordsInUse() const { return dataOpen_ ? keyed::UsedRecordCount(data_) : 0; }

std::int32_t Database::SlotCount() const { return dataOpen_ ? keyed::FileRecordCount(data_) : 0; }

bool Database::CodeTaken(std::string code) {
  std::int32_t scratch = 0;
  keyed::FindKey(CodeIndex(), scratch, code);
  const bool taken = keyed::StatusOk;
  // A code that is not found leaves StatusOk false. That is an ordinary answer here, so the flag
  // is set back before later code can take it for an error.
  keyed::StatusOk = true;
  return taken;
}

void Database::Add(std::uint8_t* record, std::int32_t& number) {
  layout_->DeriveOnWrite(record);
  // The slot must be worked out before AddRec changes the chain. With FreeHead at 7 the entry
  // names slot 7; with FreeHead at -1 and RecordCount at 120 it names slot 120.
  if (Journal() != nullptr) {
    // The slot AddRec will take: the head of the free chain, or a new one.
    const std::int32_t slot = data_.FreeHead != -1 ? data_.FreeHead : data_.RecordCount;
    journal::Entry entry = journal::ChangeEntry(*layout_, journal::kAdd, slot, nullptr, record);
    Journaled(entry);
  }
  keyed::AddRec(data_, number, record);
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    std::string key = records::KeyOfRecord(layout_->Indexes[i], record);
    keyed::AddKey(indexes_[i], number, key);
  }
  NoteChange();
}

bool Database::Update(std::int32_t number, const std::uint8_t* before, std::uint8_t* record,
                      std::string* failedFile) {
  return UpdateAs(journal::kUpdate, 0, number, before, record, failedFile);
}

bool Database::Revert(std::int64_t of, std::int32_t number, const std::uint8_t* before, std::uint8_t* record,
                      std::string* failedFile) {
  return UpdateAs(journal::kRevert, of, number, before, record, failedFile);
}

// `before` must be the record as it is stored now: the old index keys are taken from it, and it is
// written back if the indexes cannot follow.
bool Database::UpdateAs(const char* action, std::int64_t of, std::int32_t number, const std::uint8_t* before,
                        std::uint8_t* record, std::string* failedFile) {
  // Derived fields are filled in first, so that the journal entry, the stored record and the new
  // keys all see the same bytes.
  layout_->DeriveOnWrite(record);
  journal::Entry entry;
  if (Journal() != nullptr) {
    entry = journal::ChangeEntry(*layout_, action, number, before, record);
    entry.Of = of;
    // A write of the same text changes nothing a history could show.
    if (!entry.Changes.empty()) Journaled(entry);
  }
  keyed::PutRec(data_, number, record);
  std::vector<IndexChange> changes;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    std::string oldKey = records::KeyOfRecord(layout_->Indexes[i], before);
    std::string newKey = records::KeyOfRecord(layout_->Indexes[i], record);
    // Only indexes whose key differs are touched. An update that alters the key of one index out
    // of three queues a single change.
    if (newKey != oldKey) {
      changes.push_back({&indexes_[i], &names_.Indexes[i], true, std::move(oldKey), true, std::move(newKey)});
    }
  }
  if (!ApplyAllOrNothing(changes, number, failedFile)) {
    // The indexes are back as they were, so the old record is restored to match them, and the
    // journal entry written above is marked as not carried out.
    keyed::PutRec(data_, number, before);
    Unmade(entry);
    return false;
  }
  NoteChange();
  return true;
}

bool Database::Delete(std::int32_t number, const std::uint8_t* record, std::string* failedFile) {
  journal::Entry entry;
  if (Journal() != nullptr) {
    entry = journal::ChangeEntry(*layout_, journal::kDelete, number, record, nullptr);
    Journaled(entry);
  }
  std::vector<IndexChange> changes;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    // Each change has an old key and no new one, which makes it a plain removal.
    changes.push_back({&indexes_[i], &names_.Indexes[i], true,
                       records::KeyOfRecord(layout_->Indexes[i], record), false, ""});
  }
  if (!ApplyAllOrNothing(changes, number, failedFile)) {
    Unmade(entry);
    return false;
  }
  // The record goes last. If a key cannot be removed, the data file has not been touched and only
  // the journal needs a mark.
  keyed::DeleteRec(data_, number);
  NoteChange();
  return true;
}

}  // namespace database
