// Rebuilding an index of a data set too large to hold whole: the keys of the
// records in use read in blocks, sorted in bounded memory (EntrySorter), and
// the tree written page by page as it is built (BuildIndex). The result is
// the file the whole repair writes from the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "keyed/RecordSet.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"

namespace repair {

struct IndexRebuildInput {
  std::string DataName;                      // the data file, read in blocks
  int RecordSize = 0;
  const keyed::RecordSet* InUse = nullptr;   // records in use
  const records::IndexLayout* Layout = nullptr;
  // Without duplicates: for a key several records share, the record the
  // index files it for now (kept); a shared key not in it gets its lowest
  // record.
  const std::map<std::string, std::int32_t>* Kept = nullptr;
  std::string ScratchDirectory = ".";        // for the sort's runs
  std::size_t MemoryBytes = 32u << 20;       // for the sort
};

// Writes the rebuilt index into `out` from offset 0. Returns 0 or a
// DOS-style code (of reading the data file, of the sort's scratch space or
// of writing `out`).
int WriteIndexFromRecords(const IndexRebuildInput& input, platform::File& out);

}  // namespace repair
