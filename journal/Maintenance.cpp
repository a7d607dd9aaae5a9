/*
 * Switches journaling on and off by renaming the journal, reports its state, and drops old
 * entries. Each operation carries the first failing code in its result and goes on to its next
 * step while that code is 0. Renames are followed by a sync of the directory, so that the new name
 * is on disk too. Pruning builds a complete new file first and then puts it in the journal's
 * place.
 */
#include "journal/Maintenance.h"

#include <algorithm>
#include <memory>

#include "journal/Appender.h"
#include "journal/JournalFiles.h"
#include "journal/JournalLines.h"
#include "journal/Verify.h"
#include "platform/Files.h"

namespace journal {

namespace {

bool Exists(const std::string& name, std::string* actual) {
  return platform::Files().Resolve(name, actual) == 0;
}

// The content is synced before returning, so a later rename does not put a name on bytes not yet
// written. Syncing the directory is left to the caller.
int CommitNew(const std::string& name, const std::string& bytes) {
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(name, platform::OpenMode::kCreate, &file);
  if (code != 0) return code;
  std::size_t written = 0;
  if (!bytes.empty()) code = file->WriteAt(0, bytes.data(), bytes.size(), &written);
  if (code == 0) code = file->Sync();
  file->Close();
  return code;
}

}  // namespace

std::string HistoryFile(const records::DatabaseLayout& layout) {
  std::string actual;
  if (Exists(JournalName(layout), &actual)) return actual;
  if (Exists(KeptName(layout), &actual)) return actual;
  return "";
}

SwitchResult TurnOn(const records::DatabaseLayout& layout) {
  SwitchResult result;
  std::string actual;
  if (Exists(JournalName(layout), &actual)) {
    result.Outcome = Switched::kAlready;
    return result;
  }
  if (Exists(KeptName(layout), &actual)) {
    result.Code = platform::Files().Rename(actual, JournalName(layout));
    result.Resumed = true;
  } else {
    result.Code = CommitNew(JournalName(layout), "");
  }
  if (result.Code == 0) result.Code = platform::Files().SyncDirectoryOf(JournalName(layout));
  if (result.Code == 0) {
    // From which slot on every record must have its entries (Reconcile.h).
    Entry on;
    on.Action = kOn;
    on.Slot = 1;
    std::unique_ptr<platform::File> data;
    std::uint64_t size = 0;
    if (Exists(layout.DataFileName, &actual) &&
        platform::Files().Open(actual, platform::OpenMode::kReadOnly, &data) == 0 && data->Size(&size) == 0) {
      // A part of a record at the end is not counted: 1050 bytes at 100 a record give slot 10. The
      // slot stays 1 for an empty data file, or one that cannot be opened or measured.
      on.Slot = std::max<std::int32_t>(1, static_cast<std::int32_t>(size / static_cast<std::uint64_t>(layout.RecordSize)));
    }
    if (data) data->Close();
    Appender appender;
    if ((result.Code = appender.Open(JournalName(layout))) == 0 && (result.Code = appender.Append(on)) == 0) {
      result.Code = appender.Sync();
    }
  }
  if (result.Code != 0) result.Outcome = Switched::kFailed;
  return result;
}

SwitchResult TurnOff(const records::DatabaseLayout& layout) {
  SwitchResult result;
  std::string actual;
  if (!Exists(JournalName(layout), &actual)) {
    result.Outcome = Switched::kAlready;
    return result;
  }
  result.Code = platform::Files().Rename(actual, KeptName(layout));
  if (result.Code == 0) result.Code = platform::Files().SyncDirectoryOf(KeptName(layout));
  if (result.Code != 0) result.Outcome = Switched::kFailed;
  return result;
}

JournalState StateOf(const records::DatabaseLayout& layout) {
  JournalState state;
  std::string actual;
  state.On = Exists(JournalName(layout), &actual);
  state.File = HistoryFile(layout);
  if (state.File.empty()) return state;
  JournalLines journal;
  if ((state.Code = ReadJournal(state.File, journal)) != 0) return state;
  state.Size = journal.Bytes.size();
  // A torn last line is not counted here, though its bytes are in Size. File may be the kept
  // journal, with On false.
  state.Entries = static_cast<std::int64_t>(journal.Lines.size());
  Entry entry;
  std::string error;
  if (!journal.Lines.empty() && DecodeLine(journal.Lines.front(), entry, error)) state.First = entry;
  if (!journal.Lines.empty() && DecodeLine(journal.Lines.back(), entry, error)) state.Last = entry;
  return state;
}

Pruned Prune(const records::DatabaseLayout& layout, const std::string& date) {
  Pruned result;
  std::string name;
  if (!Exists(JournalName(layout), &name)) {
    result.Refused = "journaling is off (qel journal on)";
    return result;
  }
  JournalLines journal;
  if ((result.Code = ReadJournal(name, journal)) != 0) return result;
  // The kept lines are copied with their old hashes, so a broken chain would be carried into the
  // new file.
  const Verified verified = Verify(journal);
  if (!verified.Ok) {
    result.Refused = name + " does not verify (line " + std::to_string(verified.BadLine) + ": " + verified.Reason + ")";
    return result;
  }
  std::string kept;
  std::int64_t firstKept = 0;
  std::string firstPrev;
  Entry last;
  for (const std::string_view line : journal.Lines) {
    Entry entry;
    std::string error;
    DecodeLine(line, entry, error);  // verified
    // Times are written as YYYY-MM-DDTHH:MM:SSZ, so they sort as text.
    if (firstKept == 0 && entry.Time.compare(0, date.size(), date) < 0) {
      ++result.Dropped;
    } else {
      if (firstKept == 0) {
        firstKept = entry.Seq;
        firstPrev = entry.Prev;
      }
      kept.append(line);
      kept += '\n';
      ++result.Kept;
    }
    last = std::move(entry);
  }
  if (result.Dropped == 0) return result;
  Entry prune;
  prune.Action = kPrune;
  if (firstKept == 0) {  // nothing kept: the chain starts at the prune itself
    // With entries 1 to 9 all dropped, the prune names entry 10 and the hash of entry 9.
    firstKept = last.Seq + 1;
    firstPrev = last.Hash;
  }
  prune.Of = firstKept;
  prune.Changes.push_back({"prev", firstPrev, ""});
  const std::string temporary = name + ".new";
  Appender appender;
  if ((result.Code = CommitNew(temporary, kept)) == 0 && (result.Code = appender.Open(temporary)) == 0) {
    // The temporary file is empty here and has no last line to continue from, so the number and
    // hash of the last dropped entry are handed over.
    if (result.Kept == 0) appender.ChainAfter(last.Seq, last.Hash);
    if ((result.Code = appender.Append(prune)) == 0) result.Code = appender.Sync();
    appender.Close();
  }
  // Up to this point the journal under its own name is untouched, so a failure costs just the
  // temporary file.
  if (result.Code == 0) result.Code = platform::Files().Rename(temporary, name);
  if (result.Code != 0) {
    platform::Files().Remove(temporary);
    return result;
  }
  result.Code = platform::Files().SyncDirectoryOf(name);
  // The index holds offsets into the old file, and the kept lines have moved towards the front.
  platform::Files().Remove(IndexName(layout));
  return result;
}

}  // namespace journal
