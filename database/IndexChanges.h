// Changing a record's entries in several indexes as one step: either every
// change is made, or the indexes are left as they were. A damaged index (an
// entry missing, or a code filed under another record) stops the step
// before it can remove another record's key or leave some keys of the
// record removed and others kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/Keyed.h"

namespace database {

struct IndexChange {
  keyed::IndexFile* Index = nullptr;
  const std::string* FileName = nullptr;  // for the notice when it fails
  bool Remove = false;                    // remove (OldKey, record)
  std::string OldKey;
  bool Add = false;                       // add (NewKey, record)
  std::string NewKey;
};

// True when the index holds the entry (key, record). Moves that index's cursor.
bool HoldsEntry(keyed::IndexFile& index, const std::string& key, std::int32_t record);

// Makes the changes in order for `record`. When one cannot be made, the
// changes made before it are undone and false is returned with the name of
// the index file concerned in `failedFile`. Leaves StatusOk true.
bool ApplyAllOrNothing(const std::vector<IndexChange>& changes, std::int32_t record,
                       std::string* failedFile);

}  // namespace database
