/*
 * Takes a file's identity, size, time and first bytes through one open descriptor, so they all
 * describe the same file even if another is put at the path meanwhile.
 */
#include "serve/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace serve {

namespace {

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

FileStamp FileStamp::Of(const std::string& path) {
  FileStamp stamp;
  // The clock first: a write after it gets a time at or after it.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Stamps of files that cannot be opened are all equal, and count as settled.
  if (fd < 0) {
    stamp.settled_ = true;
    return stamp;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0) {
    stamp.present_ = true;
    stamp.device_ = status.st_dev;
    stamp.inode_ = status.st_ino;
    stamp.size_ = status.st_size;
    stamp.modified_ = Nanoseconds(status.st_mtim);
    const std::int64_t step = status.st_mtim.tv_nsec != 0 ? kTickStepNanoseconds : kSecondsStepNanoseconds;
    // A file time of exactly 12:00:05 is settled only once the clock is past 12:00:07.
    stamp.settled_ = stamp.modified_ + step < Nanoseconds(now);
    if (pread(fd, stamp.header_.data(), stamp.header_.size(), 0) < 0) stamp.header_.fill(0);
  }
  close(fd);
  return stamp;
}

// settled_ is left out, since it depends on when the stamp was taken.
bool FileStamp::operator==(const FileStamp& other) const {
  return present_ == other.present_ && device_ == other.device_ && inode_ == other.inode_ && size_ == other.size_ &&
         modified_ == other.modified_ && header_ == other.header_;
}

}  // namespace serve
