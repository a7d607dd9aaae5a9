// Rebuilding an index from the records in use: their keys, sorted (by the
// check that found the index wanting, or here from the data file read in
// blocks, in bounded memory: EntrySorter), one entry a key for an index
// without duplicates, and the tree written page by page as it is built
// (BuildIndex). Every index a repair rebuilds is written this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "keyed/RecordSet.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"
#include "repair/EntrySorter.h"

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
  // Not null: the keys of the records in use already sorted (finished; read
  // from its first entry on), so the data file is not read.
  EntrySorter* Sorted = nullptr;
  std::string ScratchDirectory = ".";        // for the sort's runs
  std::size_t MemoryBytes = 32u << 20;       // for the sort
};

// Writes the rebuilt index into `out` from offset 0, in writes of about a
// megabyte. Returns 0 or a DOS-style code (of reading the data file, of the
// sort's scratch space or of writing `out`).
int WriteIndexFromRecords(const IndexRebuildInput& input, platform::File& out);

}  // namespace repair
