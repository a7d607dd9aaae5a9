/*
 * Bytes pass from maker to reader through one file descriptor at explicit offsets, so pwrite and
 * pread share no file position and run outside the lock. written_ is the boundary between the two
 * sides: Write raises it once a whole piece is in the file, and Read stops at it. A Read that has
 * caught up sets parked_; the next Write or Finish clears it and calls wake_, so OnMore must come
 * before the first Read that parks.
 */
#include "serve/Spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace serve {

std::shared_ptr<Spool> Spool::Make() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::shared_ptr<Spool>(new Spool(fd));
}

Spool::~Spool() { close(fd_); }

bool Spool::Write(std::string_view piece) {
  std::uint64_t at;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (abandoned_) return false;
    at = written_;
  }
  // Only the maker writes, so the bytes past written_ are its own until it
  // says they are there.
  for (std::size_t done = 0; done < piece.size();) {
    const ssize_t n = pwrite(fd_, piece.data() + done, piece.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // Copied under the lock and called after it, since a wake that calls Read would otherwise lock
  // mutex_ twice on one thread.
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    written_ = at + piece.size();
    if (parked_) {
      parked_ = false;
      wake = wake_;
    }
  }
  if (wake) wake();
  return true;
}

void Spool::Finish(bool whole) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    finished_ = true;
    whole_ = whole;
    if (parked_) {
      parked_ = false;
      wake = wake_;
    }
  }
  if (wake) wake();
}

ssize_t Spool::Read(std::uint64_t at, char* buffer, std::size_t most, const std::function<bool()>& park) {
  std::uint64_t written;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    written = written_;
    if (at >= written) {
      // Looked at only once the reader has reached written_, so pieces stored before Finish(false)
      // are still sent before kCut.
      if (finished_) return whole_ ? kEnd : kCut;
      if (!park()) return kCut;
      parked_ = true;
      return 0;
    }
  }
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(most, written - at));
  const ssize_t got = pread(fd_, buffer, n, static_cast<off_t>(at));
  return got > 0 ? got : kCut;
}

void Spool::OnMore(std::function<void()> wake) {
  std::lock_guard<std::mutex> hold(mutex_);
  wake_ = std::move(wake);
}

void Spool::Abandon() {
  std::lock_guard<std::mutex> hold(mutex_);
  abandoned_ = true;
  wake_ = nullptr;
}

}  // namespace serve
