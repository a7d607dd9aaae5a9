#include "journal/Reconcile.h"

#include <algorithm>
#include <map>
#include <memory>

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

Slot ReadSlot(platform::File& data, const records::DatabaseLayout& layout, std::int32_t slot) {
  Slot read;
  read.Bytes.assign(static_cast<std::size_t>(layout.RecordSize), 0);
  std::size_t got = 0;
  const std::uint64_t offset = static_cast<std::uint64_t>(slot) * static_cast<std::uint64_t>(layout.RecordSize);
  if (slot < 1 || data.ReadAt(offset, read.Bytes.data(), read.Bytes.size(), &got) != 0 ||
      got != read.Bytes.size()) {
    return read;  // beyond the end: never stored
  }
  read.InUse = read.Bytes[0] == 0 && read.Bytes[1] == 0 && read.Bytes[2] == 0 && read.Bytes[3] == 0;
  return read;
}

// Whether the record leaves the change's new state in use (add, update...)
// and whether it found one in use.
bool LeavesInUse(const Entry& entry) { return entry.Action != "delete"; }
bool FoundInUse(const Entry& entry) { return entry.Action != "add" && entry.Action != "undelete"; }

bool HoldsAfter(const records::DatabaseLayout& layout, const Slot& slot, const Entry& entry) {
  if (!LeavesInUse(entry)) return !slot.InUse;
  return slot.InUse && HoldsAll(layout, slot.Bytes.data(), entry.Changes, false);
}

bool HoldsBefore(const records::DatabaseLayout& layout, const Slot& slot, const Entry& entry) {
  if (!FoundInUse(entry)) return !slot.InUse;
  return slot.InUse && HoldsAll(layout, slot.Bytes.data(), entry.Changes, true);
}

bool ChangesRecord(const Entry& entry) {
  return entry.Action == "add" || entry.Action == "update" || entry.Action == "delete" ||
         entry.Action == "undelete" || entry.Action == "revert";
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
  std::vector<Entry> tail;
  for (std::size_t i = journal.Lines.size(); i-- > 0;) {
    Entry entry;
    std::string error;
    if (!DecodeLine(journal.Lines[i], entry, error)) break;
    if (!tail.empty() && (entry.Pid != tail.front().Pid || entry.Host != tail.front().Host ||
                          entry.Program != tail.front().Program)) {
      break;
    }
    tail.insert(tail.begin(), std::move(entry));
  }
  // Entries already marked unmade by the writer itself.
  std::vector<std::int64_t> unmade;
  for (const Entry& entry : tail) {
    if (entry.Action == "unmade") unmade.push_back(entry.Of);
  }
  std::map<std::int32_t, std::vector<const Entry*>> bySlot;
  for (const Entry& entry : tail) {
    if (ChangesRecord(entry) && std::find(unmade.begin(), unmade.end(), entry.Seq) == unmade.end()) {
      bySlot[entry.Slot].push_back(&entry);
    }
  }
  if (bySlot.empty()) return result;

  std::string dataName;
  std::unique_ptr<platform::File> data;
  if (platform::Files().Resolve(layout.DataFileName, &dataName) == 0) {
    platform::Files().Open(dataName, platform::OpenMode::kReadOnly, &data);
  }
  std::vector<Entry> marks;
  for (const auto& [slotNumber, entries] : bySlot) {
    Slot slot;
    if (data) slot = ReadSlot(*data, layout, slotNumber);
    for (std::size_t i = entries.size(); i-- > 0;) {
      const Entry& entry = *entries[i];
      if (HoldsAfter(layout, slot, entry)) break;
      if (HoldsBefore(layout, slot, entry)) {
        marks.push_back(UnmadeMark(entry));
        ++result.Unmade;
        continue;
      }
      Entry found = ChangeEntry(layout, "found", slotNumber, nullptr, slot.InUse ? slot.Bytes.data() : nullptr);
      found.Of = entry.Seq;
      if (!slot.InUse) found.Code = entry.Code;
      marks.push_back(std::move(found));
      ++result.Found;
      break;
    }
  }
  if (data) data->Close();
  std::sort(marks.begin(), marks.end(), [](const Entry& a, const Entry& b) { return a.Of < b.Of; });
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
