// The records of a file read in blocks through the platform's file service,
// so that a data file of any size is checked and its keys read in little
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Verify.h"
#include "platform/Files.h"
#include "repair/FileHoles.h"

namespace repair {

class FileRecords : public keyed::RecordSource {
 public:
  // Opens the named file for reading; Error() tells whether it could be.
  explicit FileRecords(const std::string& name);
  ~FileRecords() override;
  FileRecords(const FileRecords&) = delete;
  FileRecords& operator=(const FileRecords&) = delete;

  std::uint64_t Size() const override { return size_; }
  // A record right after the block held starts a new large block (a scan);
  // any other reads only that record (a look-up).
  const unsigned char* Record(std::int32_t n, int recordSize) override;
  // The first failure of opening or reading, as a DOS-style code; 0 if none.
  int Error() const { return error_; }

 private:
  void Load(std::uint64_t offset, std::size_t length);
  bool InHole(std::uint64_t offset, std::size_t length);

  std::string name_;
  // Asked at the first large block: a block within a hole reads as zeros,
  // so it is not read.
  std::unique_ptr<FileHoles> holes_;
  std::unique_ptr<platform::File> file_;
  std::uint64_t size_ = 0;
  int error_ = 0;
  std::vector<unsigned char> block_;
  std::uint64_t blockStart_ = 0;  // file offset of block_[0]
  std::size_t blockLength_ = 0;   // bytes of block_ that hold the file's
};

}  // namespace repair
