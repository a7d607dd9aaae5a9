/*
 * Replays the journal's entries in file order into a map from slot to field texts, builds the same
 * kind of map from the records in use, and reports where the two differ. A journal that cannot be
 * read or does not verify ends the check at once with that one problem, as a replay of it would
 * prove nothing. Unmade entries are gathered before the replay starts, so it does not matter where
 * in the journal the entry naming them stands.
 */
#include "tests/journal/JournalAgreement.h"

#include <algorithm>
#include <map>

#include "journal/Entry.h"
#include "journal/JournalFiles.h"
#include "journal/JournalLines.h"
#include "journal/Verify.h"
#include "platform/Cp437Text.h"
#include "tests/safety/Fixture.h"

namespace journal_test {

std::vector<std::string> Disagreements(const records::DatabaseLayout& layout, const std::string& directory) {
  std::vector<std::string> problems;
  journal::JournalLines lines;
  if (journal::ReadJournal(directory + "/" + journal::JournalName(layout), lines) != 0) {
    return {"the journal cannot be read"};
  }
  const journal::Verified verified = journal::Verify(lines);
  if (!verified.Ok) {
    problems.push_back("verify: line " + std::to_string(verified.BadLine) + ": " + verified.Reason);
    return problems;
  }
  std::vector<journal::Entry> entries;
  std::vector<std::int64_t> unmade;
  for (const std::string_view line : lines.Lines) {
    journal::Entry entry;
    std::string error;
    journal::DecodeLine(line, entry, error);
    if (entry.Action == journal::kUnmade) unmade.push_back(entry.Of);
    entries.push_back(std::move(entry));
  }
  using Fields = std::map<std::string, std::string>;
  std::map<std::int32_t, Fields> replayed;
  for (const journal::Entry& entry : entries) {
    if (!journal::ChangesRecord(entry) || std::count(unmade.begin(), unmade.end(), entry.Seq) != 0) continue;
    if (!journal::LeavesInUse(entry)) {
      replayed.erase(entry.Slot);
      continue;
    }
    // A slot taken from free starts with no fields, so nothing of an earlier record in it can
    // remain.
    if (!journal::FoundInUse(entry)) {
      replayed[entry.Slot] = {};
    } else if (replayed.count(entry.Slot) == 0) {
      // The replay goes on after this problem: the subscript below creates the slot.
      problems.push_back("entry " + std::to_string(entry.Seq) + " changes an empty slot");
    }
    for (const journal::FieldChange& change : entry.Changes) replayed[entry.Slot][change.Field] = change.New;
  }
  std::map<std::int32_t, Fields> stored;
  for (const auto& [slot, bytes] : safety::RecordsInUse(layout, directory)) {
    Fields fields;
    for (const records::Field& field : layout.Fields) {
      const std::string text = platform::Cp437ToUtf8(records::FieldText(bytes.data(), field));
      // Empty fields are left out here and dropped from the replay below. A DEPT changed from OPS
      // to nothing would otherwise be an empty item on one side and missing on the other.
      if (!text.empty()) fields[std::string(field.Name)] = text;
    }
    stored[slot] = fields;
  }
  for (auto& [slot, fields] : replayed) {
    std::erase_if(fields, [](const auto& item) { return item.second.empty(); });
  }
  for (const auto& [slot, fields] : replayed) {
    auto it = stored.find(slot);
    if (it == stored.end()) {
      problems.push_back("slot " + std::to_string(slot) + " is in the journal but not in use");
    } else if (it->second != fields) {
      problems.push_back("slot " + std::to_string(slot) + " holds other text than the journal says");
    }
  }
  // The loop above cannot see a slot that the journal never mentions.
  for (const auto& [slot, fields] : stored) {
    if (replayed.count(slot) == 0) problems.push_back("slot " + std::to_string(slot) + " is in use without an entry");
  }
  return problems;
}

}  // namespace journal_test
