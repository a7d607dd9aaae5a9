#include "journal/Reconcile.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "journal/Appender.h"
#include "journal/JournalLines.h"
#include "journal/RecordChanges.h"
#include "platform/Files.h"

namespace journal {

namespace {

// A slot as the data file holds it now: its bytes, and whether it is in use.
struct Slot {
  std::vector<std::uint8_t> Bytes;
  bool InUse = false;
};

Slot ReadSlot(platform::File* data, const records::DatabaseLayout& layout, std::int32_t slot) {
  Slot read;
  read.Bytes.assign(static_cast<std::size_t>(layout.RecordSize), 0);
  std::size_t got = 0;
  const std::uint64_t offset = static_cast<std::uint64_t>(slot) * static_cast<std::uint64_t>(layout.RecordSize);
  if (data == nullptr || slot < 1 || data->ReadAt(offset, read.Bytes.data(), read.Bytes.size(), &got) != 0 ||
      got != read.Bytes.size()) {
    return read;  // beyond the end: never stored
  }
  read.InUse = read.Bytes[0] == 0 && read.Bytes[1] == 0 && read.Bytes[2] == 0 && read.Bytes[3] == 0;
  return read;
}

bool HoldsAfter(const records::DatabaseLayout& layout, const Slot& slot, const Entry& entry) {
  if (!LeavesInUse(entry)) return !slot.InUse;
  return slot.InUse && HoldsAll(layout, slot.Bytes.data(), entry.Changes, false);
}

bool HoldsBefore(const records::DatabaseLayout& layout, const Slot& slot, const Entry& entry) {
  if (!FoundInUse(entry)) return !slot.InUse;
  return slot.InUse && HoldsAll(layout, slot.Bytes.data(), entry.Changes, true);
}

// What the made entries say a slot holds: in use or not, and the text of
// the fields they name (all of them from an add on; for a record older
// than the journal, only those its updates named).
struct Known {
  bool InUse = false;
  bool Whole = false;
  std::map<std::string, std::string> Fields;
};

void Replay(Known& known, const Entry& entry) {
  if (!LeavesInUse(entry)) {
    known = Known{};
    return;
  }
  if (!FoundInUse(entry)) known = Known{true, true, {}};  // a whole record
  known.InUse = true;
  for (const FieldChange& change : entry.Changes) known.Fields[change.Field] = change.New;
}

bool Agrees(const records::DatabaseLayout& layout, const Known& known, const Slot& slot) {
  if (known.InUse != slot.InUse) return false;
  if (!slot.InUse) return true;
  for (const records::Field& field : layout.Fields) {
    auto it = known.Fields.find(std::string(field.Name));
    const std::string text = FieldUtf8(slot.Bytes.data(), field);
    if (it != known.Fields.end() ? it->second != text : known.Whole && !text.empty()) return false;
  }
  return true;
}

Entry FoundEntry(const records::DatabaseLayout& layout, std::int32_t slotNumber, const Slot& slot,
                 const std::string& code, std::int64_t of) {
  Entry found = slot.InUse ? ChangeEntry(layout, kFound, slotNumber, nullptr, slot.Bytes.data())
                           : ChangeEntry(layout, kFoundDeleted, slotNumber, nullptr, nullptr);
  if (!slot.InUse) found.Code = code;
  found.Of = of;
  return found;
}

}  // namespace

Reconciled Reconcile(const records::DatabaseLayout& layout) {
  Reconciled result;
  std::string name;
  if (platform::Files().Resolve(JournalName(layout), &name) != 0) return result;
  Appender appender;
  // Opening cuts off a torn last line.
  if ((result.Code = appender.Open(name)) != 0) return result;
  JournalLines journal;
  if ((result.Code = ReadJournal(name, journal)) != 0) return result;
  std::vector<Entry> entries;
  for (const std::string_view line : journal.Lines) {
    Entry entry;
    std::string error;
    if (DecodeLine(line, entry, error)) entries.push_back(std::move(entry));  // verify names the others
  }
  // The last writer's entries.
  std::size_t tailStart = entries.size();
  while (tailStart > 0 && entries[tailStart - 1].Pid == entries.back().Pid &&
         entries[tailStart - 1].Host == entries.back().Host &&
         entries[tailStart - 1].Program == entries.back().Program) {
    --tailStart;
  }
  std::set<std::int64_t> unmade;
  std::int32_t firstJournaledSlot = 1;
  for (const Entry& entry : entries) {
    if (entry.Action == kUnmade) unmade.insert(entry.Of);
    if (entry.Action == kOn) firstJournaledSlot = std::max(firstJournaledSlot, entry.Slot);
  }
  // Each slot's entries that were made, in order; the tail's marked apart.
  std::map<std::int32_t, std::vector<std::size_t>> bySlot;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (ChangesRecord(entries[i]) && unmade.count(entries[i].Seq) == 0) bySlot[entries[i].Slot].push_back(i);
  }

  std::string dataName;
  std::unique_ptr<platform::File> data;
  if (platform::Files().Resolve(layout.DataFileName, &dataName) == 0) {
    platform::Files().Open(dataName, platform::OpenMode::kReadOnly, &data);
  }
  std::vector<Entry> marks;
  for (auto& [slotNumber, slotEntries] : bySlot) {
    const Slot slot = ReadSlot(data.get(), layout, slotNumber);
    // The tail, newest first: a change that did not reach the data file is
    // marked, and the one before it looked at.
    bool settled = false;
    while (!slotEntries.empty()) {
      if (slotEntries.back() < tailStart) break;
      const Entry& entry = entries[slotEntries.back()];
      if (HoldsAfter(layout, slot, entry)) {
        settled = true;
        break;
      }
      if (!HoldsBefore(layout, slot, entry)) break;
      marks.push_back(UnmadeMark(entry));
      ++result.Unmade;
      slotEntries.pop_back();
    }
    if (settled) continue;
    // Older entries: the record must be what they made of it (a write torn
    // by a power loss may have reached the disk without its entry).
    Known known;
    for (const std::size_t i : slotEntries) Replay(known, entries[i]);
    if (slotEntries.empty() || !Agrees(layout, known, slot)) {
      if (slotEntries.empty() && !slot.InUse) continue;  // every change to it undone: free as it was
      const Entry* last = slotEntries.empty() ? nullptr : &entries[slotEntries.back()];
      marks.push_back(FoundEntry(layout, slotNumber, slot, last ? last->Code : "", last ? last->Seq : 0));
      ++result.Found;
    }
  }
  // Slots made since journaling began that no entry names.
  if (data) {
    std::uint64_t size = 0;
    data->Size(&size);
    const auto slots = static_cast<std::int32_t>(size / static_cast<std::uint64_t>(layout.RecordSize));
    for (std::int32_t slotNumber = firstJournaledSlot; slotNumber < slots; ++slotNumber) {
      if (bySlot.count(slotNumber) != 0) continue;
      const Slot slot = ReadSlot(data.get(), layout, slotNumber);
      if (!slot.InUse) continue;
      marks.push_back(FoundEntry(layout, slotNumber, slot, "", 0));
      ++result.Found;
    }
    data->Close();
  }
  std::stable_sort(marks.begin(), marks.end(), [](const Entry& a, const Entry& b) { return a.Of < b.Of; });
  if (!marks.empty()) {
    if ((result.Code = appender.AppendAll(marks)) == 0) result.Code = appender.Sync();
  }
  return result;
}

std::string DescribeReconciled(const records::DatabaseLayout& layout, const Reconciled& result) {
  if (result.Unmade == 0 && result.Found == 0) return "";
  std::string line = "Journal " + JournalName(layout) + ": ";
  if (result.Unmade != 0) {
    line += std::to_string(result.Unmade) + (result.Unmade == 1 ? " change" : " changes") + " not made marked";
  }
  if (result.Found != 0) {
    if (result.Unmade != 0) line += ", ";
    line += std::to_string(result.Found) + (result.Found == 1 ? " record" : " records") + " found changed";
  }
  return line;
}

}  // namespace journal
