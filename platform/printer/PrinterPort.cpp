/*
 * Writes printer output to the file, device or pipe at one path and turns system errors into
 * DOS-style codes with a cause in words. Open classifies the path and opens a file or device that
 * already exists; a missing file waits for the first Write with bytes, and a pipe is opened anew
 * for each job. Failures have two lifetimes: openError_ lasts until Close or the next Open, while
 * jobError_, set only for pipes, is also cleared by EndJob.
 */
#include "platform/printer/PrinterPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/PrinterFailure.h"

namespace platform::printer {
namespace {

// O_NONBLOCK makes opening a pipe without a reader fail at once with ENXIO instead of waiting;
// O_NOCTTY keeps a terminal device from becoming the controlling terminal.
constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// "/tmp/out" gives "/tmp", "/out" gives "/" and "out" gives ".".
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PrinterPort::~PrinterPort() { Close(); }

int PrinterPort::Fail(int code, std::string cause) {
  cause_ = std::move(cause);
  return code;
}

int PrinterPort::FailWithErrno(int error) {
  switch (error) {
    case ENXIO:
      if (kind_ == Kind::kPipe) {
        return Fail(printer_code::kNoReader, "no program reads the printer pipe");
      }
      return Fail(printer_code::kNoReader, "the printer device is not there");
    case EPIPE:
      return Fail(printer_code::kNoReader, "no program reads the printer pipe");
    case ETIMEDOUT:
      return Fail(kDeviceWriteFault, TookNothingCause("the printer", timeoutMs_));
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Fail(dos::kDiskWrite, "the disk is full");
    case EACCES:
    case EPERM:
      return Fail(dos::kAccessDenied, "no permission to write LPT1");
    case EROFS:
      return Fail(dos::kAccessDenied, "LPT1 is on a read-only file system");
    case EISDIR:
      return Fail(dos::kAccessDenied, "LPT1 is a directory");
    case ELOOP:
      return Fail(dos::kAccessDenied, "LPT1 became a link");
    default: {
      // A code of 0 would read as success, so an error without a DOS code becomes a write fault.
      const int code = DosCodeFromErrno(error);
      return Fail(code != 0 ? code : kDeviceWriteFault, std::string("LPT1: ") + std::strerror(error));
    }
  }
}

// Uses lstat to see a link itself, then stat to see what it leads to. A link is accepted only when
// this user or root owns it and it leads to a device or pipe, so a link to a plain file is
// refused. A missing path counts as a plain file.
int PrinterPort::Classify(Kind* kind, bool* link) {
  struct stat info {};
  *link = false;
  if (lstat(path_.c_str(), &info) != 0) {
    if (errno != ENOENT) return FailWithErrno(errno);
    // Created at the first byte; a directory that is not there fails now.
    struct stat parent {};
    if (stat(ParentOf(path_).c_str(), &parent) != 0) return FailWithErrno(errno);
    *kind = Kind::kFile;
    return 0;
  }
  if (S_ISLNK(info.st_mode)) {
    *link = true;
    if (info.st_uid != geteuid() && info.st_uid != 0) {
      return Fail(dos::kAccessDenied, "LPT1 is a link owned by another user");
    }
    if (stat(path_.c_str(), &info) != 0) {
      if (errno == ENOENT) return Fail(dos::kFileNotFound, "LPT1 is a link to nothing");
      return FailWithErrno(errno);
    }
    if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
      return Fail(dos::kAccessDenied, "LPT1 links to something not a device or pipe");
    }
  }
  if (S_ISREG(info.st_mode)) {
    *kind = Kind::kFile;
  } else if (S_ISCHR(info.st_mode)) {
    *kind = Kind::kDevice;
  } else if (S_ISFIFO(info.st_mode)) {
    *kind = Kind::kPipe;
  } else if (S_ISDIR(info.st_mode)) {
    return FailWithErrno(EISDIR);
  } else {
    return Fail(dos::kAccessDenied, "LPT1 is not a device, pipe or plain file");
  }
  return 0;
}

int PrinterPort::Open(const std::string& path, int timeoutMs) {
  Close();
  path_ = path;
  timeoutMs_ = timeoutMs;
  openError_ = Classify(&kind_, &link_);
  // A file that is not there yet is left for Write to create, and a pipe for each job to open, so
  // Open succeeds even while no program reads the pipe.
  if (openError_ == 0 && kind_ != Kind::kPipe && access(path_.c_str(), F_OK) == 0) {
    openError_ = OpenForWriting();
  }
  if (openError_ != 0) kind_ = Kind::kNone;
  return openError_;
}

int PrinterPort::OpenForWriting() {
  if (kind_ == Kind::kPipe) {
    // The link may have been changed since start-up: look again.
    Kind now = Kind::kNone;
    bool link = false;
    if (int code = Classify(&now, &link); code != 0) return code;
    if (now != Kind::kPipe) return Fail(dos::kAccessDenied, "LPT1 is no longer a pipe");
  }
  // Only a link that Classify accepted is followed; one that appeared since then makes open fail
  // with ELOOP.
  int flags = kWriteFlags | (link_ ? 0 : O_NOFOLLOW);
  if (kind_ == Kind::kFile) flags |= O_APPEND | O_CREAT;
  const int fd = open(path_.c_str(), flags, 0644);
  if (fd < 0) return FailWithErrno(errno);
  // What was opened must be what was looked at: a kind swapped in between
  // (a pipe planted where the file was about to be created) is refused.
  struct stat info {};
  const bool same = fstat(fd, &info) == 0 &&
                    ((kind_ == Kind::kFile && S_ISREG(info.st_mode)) ||
                     (kind_ == Kind::kDevice && S_ISCHR(info.st_mode)) ||
                     (kind_ == Kind::kPipe && S_ISFIFO(info.st_mode)));
  if (!same) {
    close(fd);
    return Fail(dos::kAccessDenied, "LPT1 is not a device, pipe or plain file");
  }
  fd_ = fd;
  return 0;
}

void PrinterPort::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  openError_ = 0;
  jobError_ = 0;
  kind_ = Kind::kNone;
}

int PrinterPort::Write(std::string_view bytes) {
  if (openError_ != 0) return openError_;
  if (kind_ == Kind::kNone) return Fail(dos::kFileNotOpen, "the printer is not open");
  if (jobError_ != 0) return jobError_;
  if (bytes.empty()) return 0;
  if (fd_ < 0) {
    if (int code = OpenForWriting(); code != 0) {
      // For a pipe the failure holds until the job's end; a file or device is tried again at the
      // next Write.
      if (kind_ == Kind::kPipe) jobError_ = code;
      return code;
    }
  }
  const int error = WriteWithin(fd_, bytes, timeoutMs_);
  if (error == 0) return 0;
  const int code = FailWithErrno(error);
  if (kind_ == Kind::kPipe) {
    // The rest of this job cannot follow what the reader did not take.
    jobError_ = code;
    close(fd_);
    fd_ = -1;
  }
  return code;
}

int PrinterPort::EndJob() {
  const int code = jobError_;
  jobError_ = 0;
  // Closing the pipe lets its reader see the end of the job; a file or device stays open until
  // Close. After a failed Write the pipe is closed already and only the kept code is returned.
  if (kind_ == Kind::kPipe && fd_ >= 0) {
    // What the reader left in the pipe when it went away was not printed.
    const int untaken = code == 0 ? WaitUntilTaken(fd_, timeoutMs_) : 0;
    close(fd_);
    fd_ = -1;
    if (untaken != 0) return FailWithErrno(untaken);
  }
  return code;
}

}  // namespace platform::printer
