// Builds a whole index file, in the kit's page format, from entries already
// in key order: a balanced tree whose pages other than the root hold 32 to
// 64 items, all leaves at one depth, no free pages.
#pragma once

#include <vector>

#include "keyed/Verify.h"
#include "repair/FileImage.h"

namespace repair {

// REQUIRES: `entries` sorted (keyed::SortEntries), keys at most `keyLength` bytes,
// each (key, record) once, and each key once unless the index allows
// duplicates; 1 <= keyLength <= 20.
Bytes BuildIndexImage(const std::vector<keyed::IndexEntry>& entries, int keyLength);

}  // namespace repair
