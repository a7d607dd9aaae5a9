#include "database/StagedChanges.h"

#include <memory>

#include "database/Database.h"
#include "journal/Appender.h"
#include "journal/RecordChanges.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "platform/TerminationCleanup.h"
#include "repair/SetReplacement.h"

namespace database {

namespace {

// The name a file is found under here (a DOS copy may have another case),
// or its own when it is not here.
std::string FoundOrOwn(const std::string& name) {
  std::string actual;
  return platform::Files().Resolve(name, &actual) == 0 ? actual : name;
}

// Commits a file written through the kit (close writes it back but does not
// commit it).
bool Commit(const std::string& name) {
  std::unique_ptr<platform::File> file;
  bool ok = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file) == 0 && file->Sync() == 0;
  if (file) file->Close();
  return ok;
}

// Writes the staged entries of a change and commits them, before the
// change is put in place: false with the reason when they cannot be.
bool WriteEntries(journal::Appender& appender, std::string& error) {
  int code = appender.WriteStaged();
  if (code == 0) code = appender.Sync();
  if (code != 0) {
    error = "the change journal " + appender.Name() + " cannot be written (" + keyed::ErrorText(code) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool ApplyStaged(const records::DatabaseLayout& layout, const StagedChanges& changes, const CommittedCopy& copy,
                 std::string& error) {
  const FileNames own = NamesOf(layout);
  const std::vector<std::string> targets = {FoundOrOwn(own.Data), FoundOrOwn(own.Indexes[0]),
                                            FoundOrOwn(own.Indexes[1]), FoundOrOwn(own.Indexes[2])};
  std::vector<repair::FileChange> replaced;
  for (const std::string& target : targets) replaced.push_back({target, false});
  if (const std::string refused = repair::LinksRefused(replaced); !refused.empty()) {
    error = refused;
    return false;
  }
  // Beside the file each name leads to: a link stays a link.
  std::vector<std::string> staged;
  for (const std::string& target : targets) staged.push_back(repair::StagedNameFor(target));
  // Scratch until the journal names them: gone if a caught signal ends the
  // command first.
  struct Cleanups {
    std::vector<int> Handles;
    ~Cleanups() { Forget(); }
    void Forget() {
      for (int handle : Handles) platform::termination::Forget(handle);
      Handles.clear();
    }
  } cleanups;
  for (const std::string& name : staged) cleanups.Handles.push_back(platform::termination::RemoveOnTermination(name));
  auto dropStaged = [&] {
    for (const std::string& name : staged) platform::Files().Remove(name);
  };
  keyed::SetReadOnly(false);
  Database db(layout, FileNames{staged[0], {staged[1], staged[2], staged[3]}});
  db.FlushOnlyOnClose();
  db.WithoutJournal();
  // Each change's entry is staged as it is made (an import's may be many:
  // only their lines are kept, and for each the mark that would say it was
  // not made).
  journal::Appender appender;
  std::vector<journal::Entry> marks;
  if (journal::JournalOn(layout)) {
    if (int code = appender.Open(journal::JournalName(layout)); code != 0) {
      error = "the change journal " + journal::JournalName(layout) + " cannot be opened (" + keyed::ErrorText(code) +
              ")";
      return false;
    }
  }
  const bool journaled = appender.IsOpen();
  // An entry's line takes about this much per byte of its record.
  if (journaled) appender.ReserveStaged((changes.Adds.size() + changes.Updates.size()) * layout.RecordSize * 2);
  auto stage = [&](journal::Entry entry) {
    appender.Stage(entry);
    marks.push_back(journal::UnmadeMark(entry));
  };
  if (Database(layout).DataPresent()) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (!copy(targets[i], staged[i], error)) {
        dropStaged();
        return false;
      }
    }
    db.OpenData();
    for (std::size_t i = 0; i < 3; ++i) db.OpenIndex(i);
  } else {
    db.Make();
  }
  std::vector<std::uint8_t> record;
  for (const std::vector<std::uint8_t>& add : changes.Adds) {
    record = add;
    std::int32_t slot = 0;
    db.Add(record.data(), slot);
    if (journaled) stage(journal::ChangeEntry(layout, journal::kAdd, slot, nullptr, record.data()));
  }
  std::vector<std::uint8_t> before(static_cast<std::size_t>(layout.RecordSize));
  for (const StagedChanges::Update& change : changes.Updates) {
    keyed::GetRec(db.Data(), change.Slot, before.data());
    record = change.Record;
    std::string failedFile;
    if (!db.Update(change.Slot, before.data(), record.data(), &failedFile)) {
      db.Close();
      dropStaged();
      error = failedFile + " does not agree with the record in slot " + std::to_string(change.Slot);
      return false;
    }
    if (journaled) {
      journal::Entry entry = journal::ChangeEntry(layout, journal::kUpdate, change.Slot, before.data(), record.data());
      if (!entry.Changes.empty()) stage(std::move(entry));
    }
  }
  db.Close();
  for (const std::string& name : staged) {
    if (!Commit(name)) {
      error = "cannot commit " + name;
      dropStaged();
      return false;
    }
  }
  // The entries go in before the change counts as made; a change stopped
  // before that point gets its entries marked as not made, now or by the
  // next writer's recovery.
  if (journaled && !WriteEntries(appender, error)) {
    dropStaged();
    return false;
  }
  cleanups.Forget();
  if (repair::ReplaceTogether(replaced) != 0) {
    error = "the new files could not be put in place";
    if (journaled && !marks.empty() && !repair::ReplacementPending() && appender.AppendAll(marks) == 0) {
      appender.Sync();
    }
    return false;
  }
  return true;
}

}  // namespace database
