#include "database/IndexChanges.h"

namespace database {

namespace {

void AddEntry(keyed::IndexFile& index, std::string key, std::int32_t record) {
  keyed::AddKey(index, record, key);
}

void RemoveEntry(keyed::IndexFile& index, std::string key, std::int32_t record) {
  keyed::DeleteKey(index, record, key);
}

// Undoes changes[0 .. done) in reverse; `halfDone` is set when changes[done]
// removed its old entry but could not add the new one.
void Undo(const std::vector<IndexChange>& changes, std::size_t done, bool halfDone,
          std::int32_t record) {
  if (halfDone) AddEntry(*changes[done].Index, changes[done].OldKey, record);
  while (done-- > 0) {
    const IndexChange& change = changes[done];
    if (change.Add) RemoveEntry(*change.Index, change.NewKey, record);
    if (change.Remove) AddEntry(*change.Index, change.OldKey, record);
  }
}

}  // namespace

bool HoldsEntry(keyed::IndexFile& index, const std::string& key, std::int32_t record) {
  std::string found = key;
  std::int32_t number = 0;
  keyed::SearchKey(index, number, found);
  while (keyed::StatusOk && found == key) {
    if (number == record) return true;
    keyed::NextKey(index, number, found);
  }
  keyed::StatusOk = true;
  return false;
}

bool ApplyAllOrNothing(const std::vector<IndexChange>& changes, std::int32_t record,
                       std::string* failedFile) {
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const IndexChange& change = changes[i];
    // Without duplicates DeleteKey goes by the key alone: make sure the entry
    // is this record's before removing it.
    bool ok = true;
    bool removed = false;
    if (change.Remove) {
      ok = HoldsEntry(*change.Index, change.OldKey, record);
      if (ok) {
        RemoveEntry(*change.Index, change.OldKey, record);
        ok = removed = keyed::StatusOk;
      }
    }
    if (ok && change.Add) {
      AddEntry(*change.Index, change.NewKey, record);
      ok = keyed::StatusOk;
    }
    if (!ok) {
      Undo(changes, i, removed, record);
      keyed::StatusOk = true;
      *failedFile = *change.FileName;
      return false;
    }
  }
  keyed::StatusOk = true;
  return true;
}

}  // namespace database
