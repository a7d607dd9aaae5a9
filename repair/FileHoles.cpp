/*
 * Asks the system through lseek where data and holes lie. The constructor opens the file a second
 * time and keeps that descriptor only if device and inode match. In doubt the answers lean to
 * data: without a descriptor NextData gives `offset` and NextHole gives `end`.
 */
#include "repair/FileHoles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace repair {

FileHoles::FileHoles(const std::string& name, platform::File& file) {
  platform::FileIdentity identity;
  if (file.Identity(&identity) != 0) return;
  // O_NONBLOCK keeps the open from waiting when the name leads to a pipe.
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || std::uint64_t(st.st_dev) != identity.Device ||
                   std::uint64_t(st.st_ino) != identity.Inode)) {
    close(fd_);
    fd_ = -1;
  }
}

FileHoles::~FileHoles() {
  if (fd_ >= 0) close(fd_);
}

std::uint64_t FileHoles::NextData(std::uint64_t offset, std::uint64_t end) {
  if (fd_ < 0 || offset >= end) return offset;
  const off_t data = lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? end : offset;  // ENXIO: no data from offset on
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(data), end);
}

std::uint64_t FileHoles::NextHole(std::uint64_t offset, std::uint64_t end) {
  if (fd_ < 0 || offset >= end) return end;
  const off_t hole = lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole < 0) return end;
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
}

}  // namespace repair
