/*
 * Sends bytes to a file, named pipe or device through one descriptor and reports failures as
 * DOS-style codes. Open picks its flags from what stat finds and keeps a failure code, which Write
 * returns until the next Open or Close. On a nonblocking descriptor, Write alternates between
 * writing and polling for room.
 */
#include "platform/terminal/PrinterPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Files.h"

namespace platform::terminal {

PrinterPort::~PrinterPort() { Close(); }

int PrinterPort::Open(const std::string& path, int timeoutMs) {
  Close();
  timeoutMs_ = timeoutMs;
  struct stat info {};
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) {
      // This descriptor is also a read end, so a reader that leaves raises no SIGPIPE; the pipe
      // fills up and Write runs into its timeout.
      flags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
      flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    }
  }
  fd_ = open(path.c_str(), flags, 0644);
  openError_ = fd_ < 0 ? DosCodeFromErrno(errno) : 0;
  // A code of 0 for a failed open would let every print pass as done.
  if (fd_ < 0 && openError_ == 0) openError_ = dos::kAccessDenied;
  return openError_;
}

void PrinterPort::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Forgetting the old failure makes a Write after Close report kFileNotOpen instead.
  openError_ = 0;
}

int PrinterPort::Write(std::string_view bytes) {
  if (fd_ < 0) return openError_ != 0 ? openError_ : dos::kFileNotOpen;
  using Clock = std::chrono::steady_clock;
  auto lastProgress = Clock::now();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) return dos::kDiskWrite;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int code = DosCodeFromErrno(errno);
      return code != 0 ? code : kDeviceWriteFault;
    }
    // Nothing taken: wait until the device has room, up to the timeout
    // counted from the last byte that went through.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - lastProgress);
    // With a timeout of 30000 and the last byte taken 12000 ms ago, poll waits up to 18000; an
    // interrupted poll does not restart the count.
    const long long left = timeoutMs_ - waited.count();
    if (left <= 0) return kDeviceWriteFault;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return DosCodeFromErrno(errno);
    if (ready == 0) return kDeviceWriteFault;
  }
  return 0;
}

}  // namespace platform::terminal
