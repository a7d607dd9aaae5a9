// The journal's index by record code, so that one record's history is read
// without reading the whole journal. The file (qelS.JNX) is made from the
// journal alone and never trusted beyond it:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      8   "QELJNX1\n"
//      8      8   bytes of the journal it covers (little-endian)
//     16      8   number of items N
//     24   16 N   items sorted by (code hash, offset): the FNV-1a hash of
//                 the code's bytes as the journal writes them, then the
//                 offset of the entry's line; an entry whose update changed
//                 the code has an item for each code
//
// An index that covers less than the journal is brought up to date from
// the lines after what it covers; one that covers more (the journal was
// pruned), or that leads to a line of another code, is made again. Writing
// it back is only a saving: when the directory cannot be written the index
// made in memory is used.
#pragma once

#include <string>
#include <vector>

#include "journal/Entry.h"
#include "records/DatabaseLayout.h"

namespace journal {

// The entries of `layout`'s journal (`journalName`, the kept one after
// `qel journal off`) whose code or "was" is `code`, oldest first. Returns
// 0, or the file service's code.
int EntriesOfCode(const records::DatabaseLayout& layout, const std::string& journalName, const std::string& code,
                  std::vector<Entry>& out);

}  // namespace journal
