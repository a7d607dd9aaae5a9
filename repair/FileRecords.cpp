/*
 * Serves fixed-size records out of one block held in memory, going back to the file when a record
 * lies outside it. Record decides how much to fetch and Load fills the block, leaving it zeroed
 * when a large one falls in a hole. The first error stays in error_ and stops further reads, so
 * later loads yield zeros and the caller must ask Error().
 */
#include "repair/FileRecords.h"

#include <algorithm>

namespace repair {

namespace {

constexpr std::size_t kScanBlockBytes = std::size_t(1) << 20;

}  // namespace

FileRecords::FileRecords(const std::string& name) {
  error_ = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file_);
  if (error_ == 0) error_ = file_->Size(&size_);
  name_ = name;
}

FileRecords::~FileRecords() {
  holes_.reset();
  if (file_) file_->Close();
}

bool FileRecords::InHole(std::uint64_t offset, std::size_t length) {
  if (!holes_ && file_) holes_ = std::make_unique<FileHoles>(name_, *file_);
  return holes_ && holes_->InHole(offset, length);
}

void FileRecords::Load(std::uint64_t offset, std::size_t length) {
  block_.assign(length, 0);
  blockStart_ = offset;
  blockLength_ = length;
  // Only the large blocks of a scan: a hole of a few records is read.
  if (length >= kScanBlockBytes / 2 && InHole(offset, length)) return;
  std::size_t done = 0;
  while (error_ == 0 && file_ && done < length) {
    std::size_t transferred = 0;
    const int code = file_->ReadAt(offset + done, block_.data() + done, length - done, &transferred);
    if (code != 0) {
      error_ = code;
    } else if (transferred == 0) {
      error_ = platform::dos::kDiskRead;  // shrank while it was read
    }
    done += transferred;
  }
}

const unsigned char* FileRecords::Record(std::int32_t n, int recordSize) {
  const std::uint64_t offset = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(recordSize);
  const auto length = static_cast<std::size_t>(recordSize);
  if (offset >= blockStart_ && offset + length <= blockStart_ + blockLength_) {
    return block_.data() + (offset - blockStart_);
  }
  std::size_t wanted = length;
  // An empty block also ends at offset 0; without the second test, a first look-up of record 0
  // would load a large block.
  if (offset == blockStart_ + blockLength_ && blockLength_ != 0) {
    // Whole records only: 300-byte ones give 3495 a block, 1048500 bytes.
    const std::size_t scan = std::max(length, kScanBlockBytes / length * length);
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(scan, size_ > offset ? size_ - offset : length));
    wanted = std::max(wanted, length);
  }
  Load(offset, wanted);
  // The pointer holds until the next call that loads a block.
  return block_.data();
}

}  // namespace repair
