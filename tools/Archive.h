// .tar.gz archives through libarchive: written entry by entry and committed
// to disk, read back entry by entry in pieces, so that memory does not grow
// with the files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct archive;

namespace tools {

class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Creates `path` (replacing a file of that name) and holds an flock on it
  // until Close. Every call returns false
  // after a failure, whose reason Error() gives.
  bool Open(const std::string& path);
  // Starts an entry of exactly `size` bytes, then Write them.
  bool Begin(const std::string& name, std::int64_t size);
  bool Write(const void* data, std::size_t size);
  bool Add(const std::string& name, std::string_view bytes);
  // Finishes the archive and commits the file to disk.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what);
  struct archive* archive_ = nullptr;
  int fd_ = -1;
  std::string error_;
};

// Reads every entry of the archive at `path`: `begin` gets each entry's
// name and size, `data` its bytes in pieces; either may stop the reading by
// returning false (with its own reason in `error`). False with the reason
// when the archive is not a complete, readable .tar.gz.
bool ReadArchive(const std::string& path,
                 const std::function<bool(const std::string& name, std::int64_t size)>& begin,
                 const std::function<bool(const void* data, std::size_t size)>& data, std::string& error);

}  // namespace tools
