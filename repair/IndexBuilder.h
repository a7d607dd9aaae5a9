// Builds a whole index file, in the kit's page format, from entries already
// in key order: a balanced tree whose pages other than the root hold 32 to
// 64 items, all leaves at one depth, no free pages.
//
// The shape of the tree follows from the number of entries alone, and the
// pages are made children first, so a build takes its entries one at a time
// and hands each page on as soon as it is filled: it holds one page per
// level of the tree, whatever the number of entries.
#pragma once

#include <cstdint>
#include <functional>

#include "keyed/Verify.h"

namespace repair {

// The next entry of a build, false when there is none (or it failed).
using EntrySource = std::function<bool(keyed::IndexEntry* entry)>;
// Takes page record `page` (page size bytes): 1, 2, 3, ... in order, then the
// header record 0 last. Returns 0 or a DOS-style code, which ends the build.
using PageSink = std::function<int(std::int32_t page, const unsigned char* bytes)>;

// Builds the index of exactly `count` entries taken from `next`. Returns 0,
// the first code of `write`, or 100 (a read error) when `next` gives fewer.
// REQUIRES: the entries sorted (keyed::SortEntries), keys at most
// `keyLength` bytes, each (key, record) once, and each key once unless the
// index allows duplicates; 1 <= keyLength <= 20.
int BuildIndex(std::uint64_t count, int keyLength, const EntrySource& next, const PageSink& write);

}  // namespace repair
