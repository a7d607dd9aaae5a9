#include "repair/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>

namespace repair {

namespace {

// Locks held by this process, by the marker's full path.
std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> held;
  return held;
}

std::string FullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return name;
  return std::string(buffer) + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SyncDirectory(const std::string& path) {
  int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Opens a marker left behind: never through a link, never waiting on a
// pipe, and only when it is a regular file (else -1, with *notRegular set
// when something else has its name).
int OpenExistingMarker(const std::string& path, int access, bool* notRegular) {
  int fd = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *notRegular = errno == ELOOP || errno == EISDIR || errno == ENXIO;
    return fd;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *notRegular = true;
    return -1;
  }
  return fd;
}

void DropHeld(const std::string& path) {
  auto it = HeldLocks().find(path);
  if (it != HeldLocks().end()) {
    close(it->second);
    HeldLocks().erase(it);
  }
}

}  // namespace

LockResult TakeWriterLock(const std::string& markerName) {
  const std::string path = FullPath(markerName);
  DropHeld(path);
  LockResult result;
  // Repairs and the marker's removal need to write the directory, even when
  // a marker left behind could still be opened.
  if (faccessat(AT_FDCWD, DirectoryOf(path).c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    result.Errno = errno;
    result.Outcome = LockOutcome::kReadOnlyDirectory;
    return result;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool created = true;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = OpenExistingMarker(path, O_RDWR, &result.NotRegular);
    }
    if (result.NotRegular) {
      result.Outcome = LockOutcome::kError;
      return result;
    }
    if (fd < 0) {
      result.Errno = errno;
      result.Outcome = (errno == EACCES || errno == EROFS || errno == EPERM)
                           ? LockOutcome::kReadOnlyDirectory
                           : LockOutcome::kError;
      return result;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd);
      result.Errno = error;
      result.Outcome = error == EWOULDBLOCK ? LockOutcome::kHeld : LockOutcome::kError;
      return result;
    }
    // The holder before us may have removed the marker between our open and
    // our lock: then we hold a lock on a file that no longer has the name.
    struct stat opened {}, named {};
    if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    if (created) {
      const std::string line = "open for writing by process " + std::to_string(getpid()) + "\n";
      if (write(fd, line.data(), line.size()) < 0 || fsync(fd) != 0) {
        result.Errno = errno;
        unlink(path.c_str());
        close(fd);
        result.Outcome = LockOutcome::kError;
        return result;
      }
      SyncDirectory(path);
    }
    HeldLocks()[path] = fd;
    result.Outcome = LockOutcome::kTaken;
    result.MarkerWasPresent = !created;
    return result;
  }
  result.Outcome = LockOutcome::kHeld;
  return result;
}

std::string DescribeLockFailure(const std::string& markerName, const LockResult& result) {
  if (result.NotRegular) {
    return markerName + " is not a regular file (a link, a pipe, a directory or a device); remove it";
  }
  return markerName + " cannot be created (" + std::strerror(result.Errno) + ")";
}

void ReleaseWriterLock(const std::string& markerName, bool removeMarker) {
  const std::string path = FullPath(markerName);
  auto it = HeldLocks().find(path);
  if (it == HeldLocks().end()) return;
  if (removeMarker) {
    unlink(path.c_str());
    SyncDirectory(path);
  }
  DropHeld(path);
}

bool WriterLockHeld(const std::string& markerName) {
  const std::string path = FullPath(markerName);
  if (HeldLocks().count(path) != 0) return true;
  bool notRegular = false;
  int fd = OpenExistingMarker(path, O_RDONLY, &notRegular);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

bool MarkerPresent(const std::string& markerName) {
  struct stat st {};
  return stat(FullPath(markerName).c_str(), &st) == 0;
}

void AbandonWriterLocks() {
  for (auto& [path, fd] : HeldLocks()) close(fd);
  HeldLocks().clear();
}

}  // namespace repair
