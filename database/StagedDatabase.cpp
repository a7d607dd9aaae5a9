#include "database/StagedDatabase.h"

#include <filesystem>
#include <memory>

#include "database/Database.h"
#include "database/ReadPass.h"
#include "journal/JournalFiles.h"
#include "journal/RecordChanges.h"
#include "keyed/Keyed.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/TerminationCleanup.h"
#include "repair/EntrySorter.h"
#include "repair/FileRecords.h"
#include "repair/IndexRebuild.h"
#include "repair/SetReplacement.h"

namespace database {

namespace {

// The name a file is found under here (a DOS copy may have another case),
// or its own when it is not here.
std::string FoundOrOwn(const std::string& name) {
  std::string actual;
  return platform::Files().Resolve(name, &actual) == 0 ? actual : name;
}

std::string DirectoryOf(const std::string& name) {
  const std::string directory = std::filesystem::path(name).parent_path().string();
  return directory.empty() ? "." : directory;
}

}  // namespace

StagedDatabase::StagedDatabase(const records::DatabaseLayout& layout, CommittedCopy copy)
    : layout_(layout),
      copy_(std::move(copy)),
      record_(static_cast<std::size_t>(layout.RecordSize)),
      before_(static_cast<std::size_t>(layout.RecordSize)) {}

StagedDatabase::~StagedDatabase() {
  if (!placed_) Drop();
}

void StagedDatabase::Drop() {
  // Closed as a handle destroyed while open is, without a report: Drop also
  // runs while a fatal error unwinds the command, and may not raise another.
  { const keyed::DataFile closing = std::move(kit_); }
  kitOpen_ = false;
  if (direct_) direct_->Close();
  direct_.reset();
  if (!cleanups_.empty()) {
    for (const std::string& name : staged_) platform::Files().Remove(name);
  }
  for (int handle : cleanups_) platform::termination::Forget(handle);
  cleanups_.clear();
}

bool StagedDatabase::Open(std::string& error) {
  const FileNames own = NamesOf(layout_);
  targets_ = {FoundOrOwn(own.Data), FoundOrOwn(own.Indexes[0]), FoundOrOwn(own.Indexes[1]),
              FoundOrOwn(own.Indexes[2])};
  std::vector<repair::FileChange> changes;
  for (const std::string& target : targets_) changes.push_back({target, false});
  if (const std::string refused = repair::LinksRefused(changes); !refused.empty()) {
    error = refused;
    return false;
  }
  if (journal::JournalOn(layout_)) {
    if (const int code = journal_.Open(journal::JournalName(layout_)); code != 0) {
      error = "the change journal " + journal::JournalName(layout_) + " cannot be opened (" +
              keyed::ErrorText(code) + ")";
      return false;
    }
  }
  // Beside the file each name leads to: a link stays a link. Scratch until
  // the journal names them: gone if a caught signal ends the command first.
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    staged_[i] = repair::StagedNameFor(targets_[i]);
    cleanups_.push_back(platform::termination::RemoveOnTermination(staged_[i]));
  }
  keyed::SetReadOnly(false);
  const auto recordSize = static_cast<std::int16_t>(layout_.RecordSize);
  if (Database(layout_).DataPresent()) {
    if (!copy_(targets_[0], staged_[0], error)) {
      Drop();
      return false;
    }
    keyed::OpenFile(kit_, staged_[0], recordSize);
  } else {
    keyed::MakeFile(kit_, staged_[0], recordSize);
  }
  if (!keyed::StatusOk) {
    keyed::StatusOk = true;
    error = "cannot open " + staged_[0];
    Drop();
    return false;
  }
  kitOpen_ = true;
  return true;
}

void StagedDatabase::WriteDirectly() {
  slots_ = kit_.RecordCount;
  keyed::CloseFile(kit_);
  kitOpen_ = false;
  if (writeError_ == 0) writeError_ = platform::Files().Open(staged_[0], platform::OpenMode::kReadWrite, &direct_);
}

void StagedDatabase::Write(std::uint64_t at, const void* bytes, std::size_t size) {
  if (writeError_ == 0) writeError_ = platform::WriteAllAt(*direct_, at, bytes, size);
}

void StagedDatabase::WritePending() {
  const std::size_t size = record_.size();
  const std::uint64_t at = std::uint64_t(slots_) * size;
  Write(at, pending_.data(), pending_.size());
  // On its way to the disk while the rows after it are checked: the commit
  // at the end then waits for little more than the last of it.
  if (writeError_ == 0) direct_->StartWriteBack(at, pending_.size());
  slots_ += static_cast<std::int32_t>(pending_.size() / size);
  pending_.clear();
}

void StagedDatabase::Journal(journal::Entry entry) {
  journal_.Stage(entry);
  unmade_.push_back(journal::UnmadeMark(entry));
}

void StagedDatabase::ReadStaged(std::int32_t slot, std::uint8_t* record) {
  const std::size_t size = record_.size();
  if (kitOpen_) {
    keyed::GetRec(kit_, slot, record);
  } else if (slot >= slots_) {
    const std::size_t at = std::size_t(slot - slots_) * size;
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(at),
              pending_.begin() + static_cast<std::ptrdiff_t>(at + size), record);
  } else if (writeError_ == 0) {
    std::size_t read = 0;
    writeError_ = direct_->ReadAt(std::uint64_t(slot) * size, record, size, &read);
    if (writeError_ == 0 && read != size) writeError_ = platform::dos::kDiskRead;
  }
}

void StagedDatabase::Add(const std::uint8_t* record) {
  std::copy(record, record + record_.size(), record_.begin());
  layout_.DeriveOnWrite(record_.data());
  if (kitOpen_ && kit_.FreeCount > 0) {
    std::int32_t slot = 0;
    keyed::AddRec(kit_, slot, record_.data());
    if (journal_.IsOpen()) Journal(journal::ChangeEntry(layout_, journal::kAdd, slot, nullptr, record_.data()));
    return;
  }
  if (kitOpen_) WriteDirectly();
  if (journal_.IsOpen()) {
    const auto slot = static_cast<std::int32_t>(slots_ + pending_.size() / record_.size());
    Journal(journal::ChangeEntry(layout_, journal::kAdd, slot, nullptr, record_.data()));
  }
  pending_.insert(pending_.end(), record_.begin(), record_.end());
  if (pending_.size() >= kWriteBytes) WritePending();
}

void StagedDatabase::Update(std::int32_t slot, const std::uint8_t* record) {
  std::copy(record, record + record_.size(), record_.begin());
  layout_.DeriveOnWrite(record_.data());
  if (journal_.IsOpen()) {
    ReadStaged(slot, before_.data());
    journal::Entry entry = journal::ChangeEntry(layout_, journal::kUpdate, slot, before_.data(), record_.data());
    if (!entry.Changes.empty()) Journal(std::move(entry));
  }
  if (kitOpen_) {
    keyed::PutRec(kit_, slot, record_.data());
  } else {
    Write(std::uint64_t(slot) * record_.size(), record_.data(), record_.size());
  }
}

bool StagedDatabase::BuildIndexes(std::string& error) {
  // One pass over the staged data file gives the keys of all three.
  std::array<std::unique_ptr<repair::EntrySorter>, 3> sorters;
  for (auto& sorter : sorters) sorter = std::make_unique<repair::EntrySorter>(DirectoryOf(staged_[1]), kSortMemoryBytes);
  {
    repair::FileRecords records(staged_[0]);
    const auto size = static_cast<std::uint64_t>(layout_.RecordSize);
    const auto slots = static_cast<std::int32_t>(records.Size() / size);
    for (auto& sorter : sorters) sorter->Reserve(static_cast<std::size_t>(slots));
    std::string key;
    for (std::int32_t slot = 1; slot < slots && records.Error() == 0; ++slot) {
      const unsigned char* record = records.Record(slot, layout_.RecordSize);
      if (records.Error() != 0 || !InUse(record)) continue;
      for (std::size_t i = 0; i < sorters.size(); ++i) {
        records::AssignKeyOfRecord(layout_.Indexes[i], record, key);
        sorters[i]->Add(key, slot);
      }
    }
    if (records.Error() != 0) {
      error = "cannot read " + staged_[0];
      return false;
    }
  }
  for (std::size_t i = 0; i < sorters.size(); ++i) {
    const std::string& name = staged_[i + 1];
    std::unique_ptr<platform::File> out;
    // Made afresh, never through something planted under the name.
    platform::Files().Remove(name);
    int code = sorters[i]->Finish();
    if (code == 0) code = platform::Files().Open(name, platform::OpenMode::kCreateNew, &out);
    if (code == 0) {
      repair::IndexRebuildInput input;
      input.DataName = staged_[0];
      input.RecordSize = layout_.RecordSize;
      input.Layout = &layout_.Indexes[i];
      input.Sorted = sorters[i].get();
      code = repair::WriteIndexFromRecords(input, *out);
    }
    if (code == 0) code = out->Sync();
    if (out) out->Close();
    sorters[i].reset();
    if (code != 0) {
      writeError_ = code;
      error = "cannot write " + name;
      return false;
    }
  }
  return true;
}

bool StagedDatabase::Commit(std::string& error) {
  if (!pending_.empty()) WritePending();
  if (kitOpen_) keyed::CloseFile(kit_);  // which commits it
  kitOpen_ = false;
  // The indexes are built from what was written, while it goes to the
  // disk; the data file is committed after them.
  if (writeError_ == 0 && !BuildIndexes(error)) {
    Drop();
    return false;
  }
  if (direct_) {
    if (writeError_ == 0) writeError_ = direct_->Sync();
    direct_->Close();
    direct_.reset();
  }
  if (writeError_ != 0) {
    error = "cannot write " + staged_[0];
    Drop();
    return false;
  }
  // The entries go in before the change counts as made; a change stopped
  // before that point gets its entries marked as not made, now or by the
  // next writer's recovery.
  if (journal_.IsOpen()) {
    int code = journal_.WriteStaged();
    if (code == 0) code = journal_.Sync();
    if (code != 0) {
      error = "the change journal " + journal_.Name() + " cannot be written (" + keyed::ErrorText(code) + ")";
      Drop();
      return false;
    }
  }
  for (int handle : cleanups_) platform::termination::Forget(handle);
  cleanups_.clear();
  placed_ = true;
  std::vector<repair::FileChange> changes;
  for (const std::string& target : targets_) changes.push_back({target, false});
  if (repair::ReplaceTogether(changes) != 0) {
    error = "the new files could not be put in place";
    if (journal_.IsOpen() && !unmade_.empty() && !repair::ReplacementPending() &&
        journal_.AppendAll(unmade_) == 0) {
      journal_.Sync();
    }
    return false;
  }
  return true;
}

}  // namespace database
