// Whole-file checks of keyed files, for tests, the check tool and recovery.
// Each returns the problems found as plain sentences; empty means sound.
// The files are read directly (not through the kit's handles or page
// stack), so a check never changes a file and never raises a report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keyed {

// Header sane (record size as given, free chain consistent), length a whole
// number of records, free chain: links in range, no cycle, count equal to
// FreeCount, every member's marker non-zero.
std::vector<std::string> VerifyDataFile(const std::string& name, int recordSize);

// Header and free chain as for data files; the tree: every page reachable
// exactly once and never also free, ItemCount and key lengths in range,
// items in key order within and across pages, each (key, record) once (each
// key once without duplicates), every page but the root at least 32 items,
// all leaves at one depth, and every page either in the tree or free.
std::vector<std::string> VerifyIndexFile(const std::string& name, int keyLength,
                                         bool duplicates = true);

// The entries of an index in tree order, read directly from the file; the
// problems of reading it go to `problems`.
std::vector<std::pair<std::string, std::int32_t>> ReadIndexEntries(
    const std::string& name, int keyLength, std::vector<std::string>* problems);

// Compares the index with the expected (key, record) pairs as a multiset
// (order of `expected` free); describes each missing and each extra entry.
std::vector<std::string> CompareIndexWith(const std::string& name, int keyLength,
                                          std::vector<std::pair<std::string, std::int32_t>> expected);

}  // namespace keyed
