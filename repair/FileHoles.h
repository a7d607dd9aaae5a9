// Where the holes of a sparse file lie (ranges the file system stores no
// blocks for, which read as zeros), so that a scan skips them and a copy
// keeps them as holes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Files.h"

namespace repair {

class FileHoles {
 public:
  // `file` is `name` as opened through the file service. The holes are asked
  // of the system on a descriptor of its own, used only when it leads to
  // that very file (not one put in its place since, nor a stand-in of a
  // test's file service); otherwise the file counts as having none.
  FileHoles(const std::string& name, platform::File& file);
  ~FileHoles();
  FileHoles(const FileHoles&) = delete;
  FileHoles& operator=(const FileHoles&) = delete;

  // The first offset from `offset` on that holds data; `end` when only
  // holes follow up to `end`.
  std::uint64_t NextData(std::uint64_t offset, std::uint64_t end);
  // The first offset from `offset` on that lies in a hole, or `end`.
  std::uint64_t NextHole(std::uint64_t offset, std::uint64_t end);
  bool InHole(std::uint64_t offset, std::uint64_t length) { return NextData(offset, offset + length) >= offset + length; }

 private:
  int fd_ = -1;
};

}  // namespace repair
