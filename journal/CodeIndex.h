// The journal's index by record code, so that one record's history is read
// without reading the whole journal. The file (qelS.JNX) is made from the
// journal alone and never trusted beyond it:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      8   "QELJNX2\n"
//      8      8   bytes of the journal it covers (little-endian)
//     16      8   number of items N
//     24     64   the hash of the last entry it covers, as that entry's
//                 line ends with it: the chain makes it stand for all the
//                 lines before
//     88   16 N   items sorted by (code hash, offset): the FNV-1a hash of
//                 the code's bytes as the journal writes them, then the
//                 offset of the entry's line; an entry whose update changed
//                 the code has an item for each code
//
// An index that covers less than the journal is brought up to date from
// the lines after what it covers; one that covers more (the journal was
// pruned), whose last hash is not where it covers to, or that leads to a
// line of another code, is made again. Writing
// it back is only a saving: when the directory cannot be written the index
// made in memory is used.
#pragma once

#include <string>
#include <vector>

#include "journal/Entry.h"
#include "records/DatabaseLayout.h"

namespace journal {

// The entries of the record whose code is `code` now, oldest first, from
// `layout`'s journal (`journalName`, the kept one after `qel journal off`):
// those with that code, and back through each update that changed the
// code, those with the code it had before. Returns 0, or the file
// service's code.
int EntriesOfCode(const records::DatabaseLayout& layout, const std::string& journalName, const std::string& code,
                  std::vector<Entry>& out);

}  // namespace journal
