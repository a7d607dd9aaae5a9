// Copies to and from a shared file mapping that survive the file being cut
// short by another program: a touch beyond the file's end raises SIGBUS,
// which inside a guarded copy ends the copy (false) instead of the process.
// A SIGBUS outside a guarded copy keeps the action it had before the first
// guard was set up (by default the end of the process).
#pragma once

#include <cstddef>

namespace platform {

// memcpy(to, from, n); false when part of it lay beyond the end of a mapped
// file (the bytes copied so far are unspecified).
bool GuardedCopy(void* to, const void* from, std::size_t n);

// Two copies under one guard, the first wholly before the second (the
// compiler may not merge or reorder them): a record's body, then the
// marker that makes it count. False as GuardedCopy, the second copy then
// perhaps not made.
bool GuardedCopyInOrder(void* firstTo, const void* firstFrom, std::size_t firstN, void* thenTo,
                        const void* thenFrom, std::size_t thenN);

}  // namespace platform
