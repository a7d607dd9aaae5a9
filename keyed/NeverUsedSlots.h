// Never-used slots: what a writer's data file grows by ahead of its records
// while it is written through a shared mapping (MappedFile.h). Every byte of
// such a slot is 0xFF: bytes 0..3 read as a deleted record's link (-1), so
// every reader of the file (the reports, qelcheck, earlier versions) takes
// it as a deleted record, never as one in use; byte 4 is the length byte of
// a field of at most 20 characters in both record layouts, so no record
// ever written (in use, or deleted with its bytes kept) holds it.
//
// A flush or close cuts them off again, so the file on disk is then exactly
// its records. Only a writer that died leaves them behind: a contiguous run
// at the very end of the file, outside the free chain, which is cut without
// a word (they never held a record).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Files.h"

namespace keyed {

constexpr unsigned char kNeverUsedByte = 0xFF;

bool IsNeverUsedSlot(const unsigned char* record, int recordSize);

// Cuts from `file` (a data file whose header names `recordSize`; any other
// file is left alone) the never-used slots at its end that its free chain does not reach,
// and a partial slot of 0xFF bytes after them (a grow cut short). 0 when
// there were none or they were cut, else the code of the failing read or
// cut (a file service that cannot cut: kAccessDenied). *cutBytes (may be
// null) receives the bytes removed.
int CutNeverUsedTail(platform::File& file, int recordSize, std::uint64_t* cutBytes = nullptr);

// The length `file` would have after CutNeverUsedTail, in *keptBytes (its
// length when nothing would be cut), the file left as it is: what a reader
// takes as the file while a writer has grown it ahead. 0, or the code of the
// failing read.
int KeptWithoutNeverUsedTail(platform::File& file, int recordSize, std::uint64_t* keptBytes);

}  // namespace keyed
