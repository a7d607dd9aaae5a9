#include "repair/Recovery.h"

#include "journal/JournalFiles.h"
#include "journal/Reconcile.h"
#include "repair/InProcessRuns.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <memory>

#include "keyed/KeyedFormat.h"
#include "platform/Files.h"
#include "platform/MemoryShortage.h"
#include "repair/DatabaseCheck.h"
#include "repair/FileImage.h"
#include "repair/RecoveryReport.h"
#include "repair/LeftBehind.h"
#include "repair/SetReplacement.h"
#include "repair/WriterLock.h"

namespace repair {

namespace {

// Step 1: every existing file must open for reading and writing.
bool CheckWritable(const records::DatabaseLayout& layout, const std::string& name,
                   OpenResult* result) {
  int code = 0;
  std::string actual = ActualName(name, &code);
  if (code == platform::dos::kFileNotFound) return true;
  if (code == 0) {
    std::unique_ptr<platform::File> file;
    code = platform::Files().Open(actual, platform::OpenMode::kReadWrite, &file);
    if (code == 0) {
      file->Close();
      return true;
    }
  }
  if (const std::string why = WhyNotAFile(actual); !why.empty()) {
    result->Outcome = OpenOutcome::kCannotOpen;
    result->Message = actual + " " + why + ", not a file";
    return false;
  }
  bool readable = false;
  if (code == platform::dos::kAccessDenied) {
    std::unique_ptr<platform::File> file;
    readable = platform::Files().Open(actual, platform::OpenMode::kReadOnly, &file) == 0;
    if (file) file->Close();
  }
  if (readable) {
    result->Outcome = OpenOutcome::kReadOnly;
    result->Message = actual + " is read-only: the " + layout.Title + " cannot be changed";
  } else {
    result->Outcome = OpenOutcome::kCannotOpen;
    result->Message = actual + " cannot be opened (" + DescribeCode(code) + ")";
  }
  return false;
}

bool AnyIndexMissing(const records::DatabaseLayout& layout) {
  for (const records::IndexLayout& index : layout.Indexes) {
    int code = 0;
    ActualName(index.FileName, &code);
    if (code == platform::dos::kFileNotFound) return true;
  }
  return false;
}

// True when the length of the data file or of an index file is not a whole
// number of its records (what a write cut short by a full disk leaves).
bool AnyPartialRecord(const records::DatabaseLayout& layout) {
  const auto partial = [](const std::string& name, int recordSize) {
    int code = 0;
    const std::string actual = ActualName(name, &code);
    std::unique_ptr<platform::File> file;
    if (code != 0 || platform::Files().Open(actual, platform::OpenMode::kReadOnly, &file) != 0) {
      return false;
    }
    std::uint64_t size = 0;
    const bool whole = file->Size(&size) != 0 || size % std::uint64_t(recordSize) == 0;
    file->Close();
    return !whole;
  };
  if (partial(layout.DataFileName, layout.RecordSize)) return true;
  for (const records::IndexLayout& index : layout.Indexes) {
    if (partial(index.FileName, keyed::format::PageRecordSize(index.KeyLength))) return true;
  }
  return false;
}

// Without a data file the caller creates all four files, and a create never
// goes through a link: one under an index's name is refused here, with its
// name, rather than by the create.
bool NoLinkWhereCreated(const records::DatabaseLayout& layout, OpenResult* result) {
  int code = 0;
  ActualName(layout.DataFileName, &code);
  if (code != platform::dos::kFileNotFound) return true;
  for (const records::IndexLayout& index : layout.Indexes) {
    const std::string actual = ActualName(index.FileName, &code);
    struct stat st {};
    if (code == 0 && lstat(actual.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      result->Outcome = OpenOutcome::kCannotOpen;
      result->Message = actual + " is a symbolic link: no new database is made through a link";
      return false;
    }
  }
  return true;
}

std::string NotEnoughMemory(const records::DatabaseLayout& layout) {
  return "Not enough memory to check the " + layout.Title + " (" + layout.DataFileName + ")";
}

// Step 3: checks the four files and repairs what is out of step. False
// (with *result set) when a repair failed.
bool BringIntoStep(const records::DatabaseLayout& layout, bool markerWasPresent, bool replaced,
                   std::vector<std::string>* notices, OpenResult* result) {
  int code = 0;
  ActualName(layout.DataFileName, &code);
  const bool dataExists = code != platform::dos::kFileNotFound;
  const bool partial = dataExists && AnyPartialRecord(layout);
  if (dataExists && (markerWasPresent || replaced || partial || AnyIndexMissing(layout))) {
    DatabaseCheck check = CheckDatabase(layout);
    // A file made with another record or page size is not crash damage (a
    // crash rewrites a header with the same size): the kit's report of the
    // mismatch ends the program, and qelcheck --repair is the way out.
    bool otherSize = check.DataFile.RecordSizeWrong;
    for (const IndexStatus& index : check.Indexes) otherSize |= index.File.PageSizeWrong;
    if (otherSize) return true;
    if (check.DataReadCode == platform::dos::kNotEnoughMemory) {
      result->Outcome = OpenOutcome::kCannotOpen;
      result->Message = NotEnoughMemory(layout);
      return false;
    }
    if (!check.Clean()) {
      RepairOptions options;
      // A partial record may be all that is left of an entry: the file as
      // it was is kept beside it.
      if (partial) options.BackupStamp = BackupStampNow();
      RepairResult repaired = RepairDatabase(check, options);
      if (markerWasPresent || partial) {
        // One notice; the details go to the log.
        WriteRecoveryLog(layout, check, repaired, markerWasPresent);
        if (repaired.Failures.empty()) {
          notices->push_back(RecoveryNotice(check, repaired, markerWasPresent));
        }
      } else {
        notices->insert(notices->end(), repaired.Notices.begin(), repaired.Notices.end());
      }
      if (!repaired.Failures.empty()) {
        result->Outcome = OpenOutcome::kCannotOpen;
        result->Message = repaired.Failures.front();
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string InUseMessage(const records::DatabaseLayout& layout) {
  return "The " + layout.Title + " (" + layout.DataFileName + ") is in use by another program";
}

std::string InUseNamingHolder(const records::DatabaseLayout& layout) {
  const std::string holder = LockHolder(layout.MarkerFileName);
  if (holder.empty()) return InUseMessage(layout);
  return "The " + layout.Title + " (" + layout.DataFileName + ") is in use by " + holder;
}

std::string RefusalOf(const records::DatabaseLayout& layout, const OpenResult& result) {
  return result.Outcome == OpenOutcome::kInUse ? InUseNamingHolder(layout) : result.Message;
}

OpenResult PrepareForWriting(const records::DatabaseLayout& layout,
                             std::vector<std::string>* notices) {
  OpenResult result;
  if (!CheckWritable(layout, layout.DataFileName, &result)) return result;
  for (const records::IndexLayout& index : layout.Indexes) {
    if (!CheckWritable(layout, index.FileName, &result)) return result;
  }
  if (!NoLinkWhereCreated(layout, &result)) return result;

  LockResult lock = TakeWriterLock(layout.MarkerFileName);
  switch (lock.Outcome) {
    case LockOutcome::kTaken:
      break;
    case LockOutcome::kHeld:
      result.Outcome = OpenOutcome::kInUse;
      result.Message = InUseMessage(layout);
      return result;
    case LockOutcome::kReadOnlyDirectory:
      result.Outcome = OpenOutcome::kReadOnly;
      result.Message = "This directory is read-only: the " + layout.Title +
                       " cannot be changed here";
      return result;
    case LockOutcome::kError:
      result.Outcome = OpenOutcome::kCannotOpen;
      result.Message = DescribeLockFailure(layout.MarkerFileName, lock);
      return result;
  }
  result.UncleanEnd = lock.MarkerWasPresent;
  if (const std::string line = DescribeLeftBehind(RemoveLeftBehind()); !line.empty()) notices->push_back(line);
  auto noteRemoved = [&](std::size_t removed, const char* by) {
    if (removed == 0) return;
    notices->push_back("Removed " + std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files") +
                       " left by an interrupted " + by);
  };
  if (lock.MarkerWasPresent) noteRemoved(RemoveStaleTemporaries(layout).size(), "repair");

  // An import or restore interrupted after it committed its journal: its new
  // files go in first, then they are checked like any others.
  bool replaced = false;
  if (int replaceCode = FinishReplacement(&replaced); replaceCode != 0) {
    // A marker made only now goes again: nothing was written, and the
    // journal, still there, is what the next writer looks at.
    ReleaseWriterLock(layout.MarkerFileName, !lock.MarkerWasPresent);
    result.Outcome = OpenOutcome::kCannotOpen;
    result.Message = replaceCode == kJournalNotAFile
                         ? JournalNotAFile()
                         : std::string("An interrupted import or restore cannot be completed (") +
                               kReplacementJournal + ")";
    return result;
  }
  std::vector<std::string> markers;
  for (const records::DatabaseLayout* each : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    markers.push_back(each->MarkerFileName);
  }
  noteRemoved(RemoveJournalTemporaries(markers).size(), "import or restore");
  if (replaced) {
    notices->push_back("An interrupted import or restore was completed");
  } else {
    // Copies an import interrupted before its journal left: never used.
    std::vector<std::string> names{layout.DataFileName};
    for (const records::IndexLayout& index : layout.Indexes) names.push_back(index.FileName);
    RemoveStagedCopies(names);
  }

  // Never reported: a failed cut leaves slots that read as deleted records.
  CutNeverUsedSlots(layout);
  platform::ShortageAnsweredHere answered;  // with the message below
  try {
    if (!BringIntoStep(layout, lock.MarkerWasPresent, replaced, notices, &result)) {
      ReleaseWriterLock(layout.MarkerFileName, false);
      return result;
    }
  } catch (const std::bad_alloc&) {
    // The marker stays: the next start tries again.
    ReleaseWriterLock(layout.MarkerFileName, false);
    result.Outcome = OpenOutcome::kCannotOpen;
    result.Message = NotEnoughMemory(layout);
    return result;
  }
  // Entries of the interrupted writer whose change never reached the data
  // file are marked now, before anyone writes after them.
  if (lock.MarkerWasPresent || replaced) {
    const journal::Reconciled reconciled = journal::Reconcile(layout);
    if (reconciled.Code != 0) {
      ReleaseWriterLock(layout.MarkerFileName, false);
      result.Outcome = OpenOutcome::kCannotOpen;
      result.Message = "The change journal " + journal::JournalName(layout) + " cannot be written";
      return result;
    }
    if (const std::string line = journal::DescribeReconciled(layout, reconciled); !line.empty()) {
      notices->push_back(line);
    }
  }
  result.Outcome = OpenOutcome::kReady;
  return result;
}

void FinishWriting(const records::DatabaseLayout& layout) {
  // close() does not commit; a marker gone before the files are on disk
  // would hide a power loss that follows.
  std::vector<std::string> names{layout.DataFileName};
  for (const records::IndexLayout& index : layout.Indexes) names.push_back(index.FileName);
  bool allCommitted = true;
  for (const std::string& name : names) {
    std::unique_ptr<platform::File> file;
    int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
    if (code == platform::dos::kFileNotFound) continue;
    if (code != 0 || file->Sync() != 0) allCommitted = false;
    if (file) file->Close();
  }
  ReleaseWriterLock(layout.MarkerFileName, allCommitted);
}

void AbandonWriting() { AbandonWriterLocks(); }

}  // namespace repair
