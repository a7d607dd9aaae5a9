// Copying a file a block at a time, whatever its size, keeping the holes of
// a sparse file as holes (a copy of a mostly empty 6 GB file takes no 6 GB
// of disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Files.h"

namespace repair {

// What a copy changes on the way. A hole of the source (and what lies past
// its end) stays a hole unless a change falls in it.
struct BlockPatch {
  // Changes a piece of the copy before it is written: `bytes` holds the `n`
  // bytes of the source from `offset`.
  std::function<void(std::uint64_t offset, unsigned char* bytes, std::size_t n)> Apply;
  // The first offset from `from` on that Apply may change; UINT64_MAX for none.
  std::function<std::uint64_t(std::uint64_t from)> NextChange;
};

// Copies the first `length` bytes of the named file into `out` from offset
// 0; past the source's end the copy holds zeros (and is `length` long).
// Returns 0 or a DOS-style code; *readFailed tells whether the code is the
// source's (opening or reading it) rather than the copy's.
int CopyInBlocks(const std::string& source, std::uint64_t length, platform::File& out,
                 const BlockPatch& patch, bool* readFailed);

// The length of the named file, for copying it whole.
int LengthOf(const std::string& name, std::uint64_t* length);

}  // namespace repair
