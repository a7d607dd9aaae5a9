// An index's order of the records, taken from the data file alone: what the
// readers (qel export --order code, department or asdp) put out records in.
//
// Why not walk the index file: a writer beside the reader (an entry
// program, qel undelete) changes an index by rewriting several of its pages
// (a split or a merge changes two or three pages and their parent, a new
// root the header), and its page stack writes them back one at a time, when
// each leaves the stack or at a flush. Between those writes the file holds
// no tree at all: a parent names a page that now holds other keys, a page
// is emptied. A walk meets that as a damaged index (fatal 1010), or walks
// items a split moved twice or never. A lock on each page keeps pages whole,
// not the tree; a lock on the whole index across a write-back would make the
// writer's page stack the readers' business and every reader wait for it;
// a walk restarted from the last key delivered still repeats or misses the
// records a writer re-keys across it. The data file has none of this: one
// pass in file order reads every slot once, each record whole under its
// record lock (ShareRecords), and the index's order follows from the records
// themselves, keys derived as the layout derives them for that index,
// sorted by key and equal keys by slot: exactly the order the index gives
// when it is in step with the data file.
#pragma once

#include <cstdint>
#include <vector>

#include "database/Database.h"
#include "records/DatabaseLayout.h"

namespace database {

// The slots in use of the open data file of `db`, in the order `index`
// files their records. One pass over the data file; memory for the keys
// and slots alone (36 bytes a record while sorting), never the records.
std::vector<std::int32_t> SlotsInKeyOrder(Database& db, const records::IndexLayout& index);

}  // namespace database
