// Shared steps of the data-file and index-file operations. Internal.
#pragma once

#include <cstdint>

#include "keyed/Keyed.h"

namespace keyed::detail {

void ClearHandle(DataFile& file);
void WriteHeader(DataFile& file);
// Creates the file with its header record, commits it and its directory
// entry; returns the file layer's code when the file cannot be created.
int CreateFile(DataFile& file, std::int16_t recordSize, bool isIndex, std::uint8_t keyLength);
// Opens an existing file and reads its header; false when it cannot be
// opened. A record size other than the header's raises `mismatchCode`.
bool OpenExisting(DataFile& file, int recordSize, bool isIndex, std::uint8_t keyLength,
                  int mismatchCode);

}  // namespace keyed::detail
