/*
 * Undoes one journal entry in two stages. The first works on the journal alone: it decodes the
 * lines, finds the entry, and refuses if the entry was not made or a later one touched the same
 * record. The second opens the data file and its indexes, compares the slot with what the entry
 * says, and then writes the old values back, deletes the record, or brings it back. The checks
 * come before the database call that makes the change, and refusals in the second stage close the
 * database first.
 */
#include "tools/Revert.h"

#include <algorithm>
#include <vector>

#include "database/Database.h"
#include "journal/JournalFiles.h"
#include "journal/JournalLines.h"
#include "journal/RecordChanges.h"

namespace tools {

namespace {

// A later entry that changed the code still matches through the code it had before: if this entry
// left "A1" and a later one turned "A1" into "B2", its Was is "A1".
bool SameCode(const journal::Entry& later, const journal::Entry& entry) {
  return later.Code == entry.Code || (!later.Was.empty() && later.Was == entry.Code);
}

}  // namespace

// On success only `done` is written, on failure only `error`.
bool Revert(const records::DatabaseLayout& layout, std::int64_t seq, bool force, std::string& done,
            std::string& error) {
  std::string name;
  if (platform::Files().Resolve(journal::JournalName(layout), &name) != 0) {
    error = "the " + layout.Title + " is not journaled (qel journal on), and a revert must be";
    return false;
  }
  journal::JournalLines lines;
  if (journal::ReadJournal(name, lines) != 0) {
    error = name + " cannot be read";
    return false;
  }
  std::vector<journal::Entry> entries;
  for (const std::string_view line : lines.Lines) {
    journal::Entry entry;
    std::string reason;
    if (journal::DecodeLine(line, entry, reason)) entries.push_back(std::move(entry));
  }
  auto it = std::find_if(entries.begin(), entries.end(), [&](const journal::Entry& e) { return e.Seq == seq; });
  if (it == entries.end()) {
    error = "the " + layout.Word + " journal has no entry " + std::to_string(seq);
    return false;
  }
  const journal::Entry entry = *it;
  if (!journal::ChangesRecord(entry) || entry.Action == journal::kFound || entry.Action == journal::kFoundDeleted) {
    error = "entry " + std::to_string(seq) + " (" + entry.Action + ") changed no record";
    return false;
  }
  // An unmade entry names in Of the entry that did not take effect. If entry 13 says so of entry
  // 12, then 12 cannot be reverted, nor does it count as a later change when entry 10 is.
  std::vector<std::int64_t> unmade;
  for (const journal::Entry& e : entries) {
    if (e.Action == journal::kUnmade) unmade.push_back(e.Of);
  }
  if (std::count(unmade.begin(), unmade.end(), seq) != 0) {
    error = "entry " + std::to_string(seq) + " was not made: there is nothing to revert";
    return false;
  }
  // A later change of the record: of its code, or of its slot while the
  // slot still holds it (a record added later into its freed slot is
  // another one).
  bool slotHoldsIt = journal::LeavesInUse(entry);
  // `force` skips this search altogether. For a deletion the slot does not count from the start,
  // so another record added to slot 7 afterwards is no obstacle, while one added with the deleted
  // record's code is.
  for (auto later = std::next(it); later != entries.end() && !force; ++later) {
    if (!journal::ChangesRecord(*later) || std::count(unmade.begin(), unmade.end(), later->Seq) != 0) continue;
    const bool sameSlot = later->Slot == entry.Slot && slotHoldsIt;
    if (later->Slot == entry.Slot && !journal::LeavesInUse(*later)) slotHoldsIt = false;
    if (sameSlot || SameCode(*later, entry)) {
      error = "entry " + std::to_string(later->Seq) + " changed the record " + entry.Code +
              " later (--force puts it back over that)";
      return false;
    }
  }

  database::Database db(layout);
  if (!db.OpenData()) {
    error = "the " + layout.Title + " cannot be opened";
    return false;
  }
  // No change begins until all three indexes are open, so one that cannot be opened leaves the
  // record as it was.
  for (std::size_t i = 0; i < 3; ++i) {
    if (!db.OpenIndex(i)) {
      db.Close();
      error = "an index of the " + layout.Title + " cannot be opened";
      return false;
    }
  }
  const std::size_t size = static_cast<std::size_t>(layout.RecordSize);
  std::vector<std::uint8_t> current(size, 0), record(size, 0);
  // A slot outside the file is not read; `current` then stays all zero, which is why `inUse` also
  // asks for `inSlot`.
  const bool inSlot = entry.Slot >= 1 && entry.Slot < db.SlotCount();
  if (inSlot) keyed::GetRec(db.Data(), entry.Slot, current.data());
  const bool inUse = inSlot && current[0] == 0 && current[1] == 0 && current[2] == 0 && current[3] == 0;
  auto refuse = [&](std::string reason) {
    db.Close();
    error = std::move(reason);
    return false;
  };
  const std::string slotText = "slot " + std::to_string(entry.Slot);
  std::string failedFile;
  const bool update = entry.Action == journal::kUpdate || entry.Action == journal::kRevert;
  if (journal::LeavesInUse(entry)) {
    // Not even `force` gets past this: with the record deleted there is nothing in the slot to put
    // back or to delete.
    if (!inUse) return refuse("the record in " + slotText + " is deleted since");
    // The last argument picks the side of each change: false compares with the values the entry
    // left, true with those before it.
    if (!force && !journal::HoldsAll(layout, current.data(), entry.Changes, false)) {
      return refuse("the record in " + slotText + " is not as entry " + std::to_string(seq) +
                    " left it (--force puts it back over that)");
    }
  }
  if (update) {
    // Starting from the present record keeps the fields the entry did not change, so under `force`
    // later changes to other fields survive.
    record = current;
    std::string reason;
    if (!journal::Apply(layout, record.data(), entry.Changes, true, reason)) return refuse(reason);
    const std::string code = records::KeyOfRecord(layout.CodeIndex(), record.data());
    // An unchanged code is the record's own, so only a code that the revert alters is looked up.
    if (code != records::KeyOfRecord(layout.CodeIndex(), current.data()) && db.CodeTaken(code)) {
      return refuse("its code before, " + entry.Was + ", is another record's now");
    }
    if (!db.Revert(seq, entry.Slot, current.data(), record.data(), &failedFile)) {
      return refuse(failedFile + " does not agree with the record");
    }
    done = "Put the record " + entry.Code + " back as it was before entry " + std::to_string(seq);
  } else if (journal::LeavesInUse(entry)) {  // an add or an undelete
    if (!db.Delete(entry.Slot, current.data(), &failedFile)) return refuse(failedFile + " does not agree with the record");
    done = "Deleted the record " + entry.Code + " that entry " + std::to_string(seq) + " " +
           (entry.Action == journal::kAdd ? "added" : "brought back");
  } else {  // delete
    // Its slot comes off the free chain only while it still holds the very
    // record; else (reused since) the record is stored anew from the entry.
    const bool stillThere = inSlot && !inUse && journal::HoldsAll(layout, current.data(), entry.Changes, true);
    database::Undeleted undeleted;
    // This outcome stands when Undelete is not called, and leads to the branch that stores the
    // record anew. An Undelete that ends in anything but kDone or kCodeTaken goes there too.
    undeleted.Outcome = database::UndeleteOutcome::kRecordGone;
    if (stillThere) undeleted = db.Undelete(entry.Slot);
    if (undeleted.Outcome == database::UndeleteOutcome::kCodeTaken) {
      return refuse("its code " + entry.Code + " is another record's now");
    }
    if (undeleted.Outcome != database::UndeleteOutcome::kDone) {
      std::string reason;
      // Here `record` is still all zero, unlike in the update branch, so it is built from the
      // entry's earlier values alone.
      if (!journal::Apply(layout, record.data(), entry.Changes, true, reason)) return refuse(reason);
      if (db.CodeTaken(records::KeyOfRecord(layout.CodeIndex(), record.data()))) {
        return refuse("its code " + entry.Code + " is another record's now");
      }
      // Add fills in the slot it used, which may differ from the entry's own, so the message names
      // it.
      std::int32_t number = 0;
      db.Add(record.data(), number);
      done = "Stored the record " + entry.Code + " that entry " + std::to_string(seq) + " deleted again, in slot " +
             std::to_string(number);
    } else {
      done = "Brought back the record " + entry.Code + " that entry " + std::to_string(seq) + " deleted";
    }
  }
  db.Close();
  return true;
}

}  // namespace tools
