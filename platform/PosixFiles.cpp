#include "platform/PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

// Unlisted errors such as EIO come back from the general mapping as 100, which would call a failed
// write a read error. Here EIO gives 101, while EACCES stays 5.
int DosWriteCodeFromErrno(int error) {
  const int code = DosCodeFromErrno(error);
  return code == dos::kDiskRead ? dos::kDiskWrite : code;
}

namespace {

// Syncing a pipe, a terminal or a character device is not possible and not
// needed: there is nothing of ours to commit.
bool NothingToSync(int error) { return error == EINVAL || error == EROFS; }

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class PosixFile : public File {
 public:
  PosixFile(int fd, bool writable) : fd_(fd), writable_(writable) {}
  // A failing close goes unreported here; a caller that needs the result calls Close first.
  ~PosixFile() override {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t n,
             std::size_t* transferred) override {
    std::size_t done = 0;
    int code = dos::kOk;
    if (fd_ < 0) {
      code = dos::kFileNotOpen;
    } else {
      auto* bytes = static_cast<char*>(buffer);
      // pread may deliver less than asked, so the loop goes on until n bytes or end of file.
      // Asking for 100 bytes at offset 950 of a 1000-byte file gets 50, then 0, and ends with a
      // count of 50 and code 0.
      while (done < n) {
        const ssize_t got = ::pread(fd_, bytes + done, n - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
          if (errno == EINTR) continue;
          code = DosCodeFromErrno(errno);
          break;
        }
        if (got == 0) break;  // end of file
        done += static_cast<std::size_t>(got);
      }
    }
    if (transferred != nullptr) *transferred = done;
    return code;
  }

  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
              std::size_t* transferred) override {
    std::size_t done = 0;
    int code = dos::kOk;
    if (fd_ < 0) {
      code = dos::kFileNotOpen;
    } else {
      const auto* bytes = static_cast<const char*>(buffer);
      while (done < n) {
        const ssize_t put = ::pwrite(fd_, bytes + done, n - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0) {
          if (errno == EINTR) continue;
          code = DosWriteCodeFromErrno(errno);
          break;
        }
        if (put == 0) {  // no progress: the disk is full
          code = dos::kDiskWrite;
          break;
        }
        done += static_cast<std::size_t>(put);
      }
    }
    // The count is set on failure too, so the caller can tell how much was written before the
    // error.
    if (transferred != nullptr) *transferred = done;
    return code;
  }

  int Size(std::uint64_t* size) override {
    if (fd_ < 0) return dos::kFileNotOpen;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosCodeFromErrno(errno);
    *size = static_cast<std::uint64_t>(st.st_size);
    return dos::kOk;
  }

  int StartWriteBack(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0) return dos::kFileNotOpen;
    // Asks for the writing only; a file system that cannot is no failure.
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    return dos::kOk;
  }

  int Sync() override {
    if (fd_ < 0) return dos::kFileNotOpen;
    // A read-only mapping holds no stores of ours, so only a writable one is flushed.
    if (mapped_ != nullptr && writable_) {
      // Only what lies within the file: the rest of the bound is no page of it.
      struct stat st;
      if (::fstat(fd_, &st) != 0) return DosWriteCodeFromErrno(errno);
      // With a bound of 1048576 and a file of 10000 bytes, only 10000 bytes are passed to msync.
      const auto length = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), bound_);
      if (length != 0 && ::msync(mapped_, length, MS_SYNC) != 0) return DosWriteCodeFromErrno(errno);
    }
    if (::fdatasync(fd_) == 0) return dos::kOk;
    // EINVAL or EROFS from fdatasync leads to one try with fsync; if that is refused in the same
    // way, there is nothing to commit and the call succeeds.
    if (!NothingToSync(errno)) return DosWriteCodeFromErrno(errno);
    if (::fsync(fd_) == 0 || NothingToSync(errno)) return dos::kOk;
    return DosWriteCodeFromErrno(errno);
  }

  int Lock(LockKind kind) override {
    if (fd_ < 0) return dos::kFileNotOpen;
    // flock locks belong to the open file, not the process, so two separate opens within one
    // program can conflict as well. LOCK_NB makes a conflict return at once.
    const int operation = (kind == LockKind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int result;
    do {
      result = ::flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return dos::kOk;
    return errno == EWOULDBLOCK ? dos::kLockViolation : DosCodeFromErrno(errno);
  }

  // Open-file-description locks: they belong to the open file, not to the
  // process, so they work between the threads of one process (each with
  // its own open file) as between processes, and closing another
  // descriptor of the file drops none of them.
  int LockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    return RangeLock(offset, length, kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK);
  }
  int UnlockRange(std::uint64_t offset, std::uint64_t length) override {
    return RangeLock(offset, length, F_UNLCK);
  }

  int Identity(FileIdentity* identity) override {
    if (fd_ < 0) return dos::kFileNotOpen;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosCodeFromErrno(errno);
    *identity = IdentityOf(st);
    return dos::kOk;
  }

  unsigned char* MapShared(std::uint64_t bound) override {
    if (fd_ < 0 || bound == 0) return nullptr;
    // There is one mapping per file. Asking again with the same bound returns the same address,
    // and a different bound gets null, because moving the mapping would invalidate pointers
    // already handed out.
    if (mapped_ != nullptr) return bound == bound_ ? mapped_ : nullptr;
    // MAP_NORESERVE: the bound is address space, not memory; the pages are
    // the file's own.
    void* at = ::mmap(nullptr, bound, writable_ ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_SHARED | MAP_NORESERVE, fd_, 0);
    if (at == MAP_FAILED) return nullptr;
    mapped_ = static_cast<unsigned char*>(at);
    bound_ = bound;
    return mapped_;
  }

  void PrepareMappedStores(std::uint64_t offset, std::uint64_t length) override {
#ifdef MADV_POPULATE_WRITE
    if (mapped_ == nullptr || !writable_ || length == 0 || offset >= bound_) return;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t from = offset / page * page;
    const std::uint64_t to = std::min(offset + length, bound_);
    // A kernel without it, or a file cut short meanwhile, leaves the pages
    // to their faults.
    (void)::madvise(mapped_ + from, to - from, MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
  }

  // An existing mapping keeps its bound, so pages wholly beyond the new end raise SIGBUS when
  // touched.
  int Truncate(std::uint64_t size) override {
    if (fd_ < 0) return dos::kFileNotOpen;
    int result;
    do {
      result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? dos::kOk : DosWriteCodeFromErrno(errno);
  }

  int Close() override {
    if (fd_ < 0) return dos::kFileNotOpen;
    // Closing a descriptor does not remove its mapping, so the mapping has to be taken down
    // separately.
    Unmap();
    const int fd = fd_;
    // Cleared before the close, so that the destructor cannot close the same number again after
    // the system has given it to another file.
    fd_ = -1;
    // Never retried: on Linux the descriptor is gone even after EINTR.
    if (::close(fd) != 0 && errno != EINTR) return DosWriteCodeFromErrno(errno);
    return dos::kOk;
  }

 private:
  int RangeLock(std::uint64_t offset, std::uint64_t length, short type) {
    if (fd_ < 0) return dos::kFileNotOpen;
    if (length == 0) return dos::kOk;  // 0 would mean the whole rest of the file
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;  // required of open-file-description locks
    int result;
    do {
      result = ::fcntl(fd_, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &range);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return dos::kOk;
    // A file system that keeps no such locks (some network ones).
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return dos::kOk;
    return DosCodeFromErrno(errno);
  }

  void Unmap() {
    if (mapped_ != nullptr) ::munmap(mapped_, bound_);
    mapped_ = nullptr;
    bound_ = 0;
  }

  int fd_;
  bool writable_;
  unsigned char* mapped_ = nullptr;
  std::uint64_t bound_ = 0;
};

// "dir/name" -> ("dir/", "name"); "name" -> ("", "name").
void SplitName(const std::string& name, std::string* prefix,
               std::string* base) {
  // The slash stays with the prefix, so prefix + base is always the full name again. A name ending
  // in a slash gives an empty base.
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    prefix->clear();
    *base = name;
  } else {
    *prefix = name.substr(0, slash + 1);
    *base = name.substr(slash + 1);
  }
}

// Only the ASCII letters are folded, whatever the locale; bytes from 128 up must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    // The test for the terminator comes first and keeps the loop from running past the end of a
    // shorter b.
    if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  // Refuses a b that is longer: "AB" matches "ab" but not "abc".
  return b[i] == '\0';
}

// lstat does not follow links, so a link whose target is missing still exists here. On false,
// errno tells Resolve why.
bool Exists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

// An unnamed file in `directory`: O_TMPFILE where the file system has it,
// else a file made exclusively under an unpredictable name and unlinked at
// once, so that nothing is left behind either way.
int OpenTemporary(const std::string& directory, std::unique_ptr<File>* file) {
  const std::string where = directory.empty() ? "." : directory;
  int fd;
  do {
    fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  // These errors mean that unnamed files are not supported here; others, such as a full disk, are
  // reported as they are.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = where + "/.qel-scratch-XXXXXX";
    // mkostemp writes the chosen name back into pattern, which the unlink then uses.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0 && ::unlink(pattern.c_str()) != 0) {
      // close may overwrite errno, which the return below still has to map.
      const int error = errno;
      ::close(fd);
      errno = error;
      fd = -1;
    }
  }
  if (fd < 0) return errno == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(errno);
  *file = std::make_unique<PosixFile>(fd, true);
  return dos::kOk;
}

}  // namespace

// An exact name wins without a search. Otherwise the last part alone is matched in its directory:
// "data/stock.dat" finds "data/STOCK.DAT", but gives kAmbiguousName when "data/Stock.dat" is there
// too.
int PosixFileSystem::Resolve(const std::string& name, std::string* actual) {
  if (name.empty()) return dos::kFileNotFound;
  if (Exists(name)) {
    *actual = name;
    return dos::kOk;
  }
  // Only a missing name is worth a search; ENOTDIR, for example, returns 3 at once.
  if (errno != ENOENT) return DosCodeFromErrno(errno);

  std::string prefix, base;
  SplitName(name, &prefix, &base);
  if (base.empty()) return dos::kFileNotFound;
  DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) {
    return errno == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(errno);
  }
  int matches = 0;
  std::string found;
  // The scan does not stop at the first match, since a second one makes the name ambiguous.
  while (const dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(base, entry->d_name)) {
      ++matches;
      found = entry->d_name;
    }
  }
  ::closedir(dir);
  if (matches == 0) return dos::kFileNotFound;
  if (matches > 1) return dos::kAmbiguousName;
  *actual = prefix + found;
  return dos::kOk;
}

// Gives the spelling a create or rename should write to. When Resolve fails for whatever reason,
// several matches included, the name is used as given.
std::string PosixFileSystem::TargetName(const std::string& name) {
  std::string actual;
  return Resolve(name, &actual) == dos::kOk ? actual : name;
}

int PosixFileSystem::Open(const std::string& name, OpenMode mode,
                          std::unique_ptr<File>* file) {
  // Emptied first, so a failed open leaves the caller with null and not with an earlier file.
  file->reset();
  if (mode == OpenMode::kTemporary) return OpenTemporary(name, file);
  std::string actual;
  // Non-blocking: opening a pipe must not wait for its other end (the
  // descriptor is refused below, and regular files ignore the flag).
  int flags = O_CLOEXEC | O_NONBLOCK;
  const bool creating = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew;
  if (mode == OpenMode::kCreate) {
    // Takes over the existing spelling, so creating "stock.dat" empties "STOCK.DAT" and does not
    // put a second file beside it.
    actual = TargetName(name);
    flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
  } else if (mode == OpenMode::kCreateNew) {
    // A second spelling of an existing file counts as the file.
    if (Resolve(name, &actual) == dos::kOk) {
      // No system call failed here, so errno is set by hand for messages that quote it.
      errno = EEXIST;
      return dos::kFileExists;
    }
    actual = name;
    // O_EXCL makes the system refuse a file of this exact name that appeared after Resolve looked.
    flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  } else {
    const int code = Resolve(name, &actual);
    if (code != dos::kOk) return code;
    flags |= mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR;
  }
  int fd;
  do {
    fd = ::open(actual.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        // A missing directory on the way is "path not found", as on DOS.
        return creating ? dos::kPathNotFound : dos::kFileNotFound;
      case ELOOP:
        // With O_NOFOLLOW a link as the last part of the name fails with ELOOP.
        return creating ? dos::kLinkRefused : DosCodeFromErrno(errno);
      case EEXIST:
        return mode == OpenMode::kCreateNew ? dos::kFileExists : DosCodeFromErrno(errno);
      case ENXIO:  // a device without its driver, a socket
        return dos::kNotRegularFile;
      default:
        return DosCodeFromErrno(errno);
    }
  }
  struct stat st;
  int code = dos::kOk;
  // The open descriptor is examined, not the name, so the answer holds for the very file opened
  // even if the name has since changed hands.
  if (::fstat(fd, &st) != 0) {
    code = DosCodeFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    code = dos::kAccessDenied;  // as for a directory opened for writing
  } else if (!S_ISREG(st.st_mode)) {
    code = dos::kNotRegularFile;
  }
  if (code != dos::kOk) {
    ::close(fd);
    return code;
  }
  *file = std::make_unique<PosixFile>(fd, mode != OpenMode::kReadOnly);
  return dos::kOk;
}

int PosixFileSystem::Identity(const std::string& name, FileIdentity* identity) {
  std::string actual;
  const int code = Resolve(name, &actual);
  if (code != dos::kOk) return code;
  struct stat st;
  // stat follows links, unlike the lstat behind Resolve: a link to a missing file resolves but
  // gives 2 here.
  if (::stat(actual.c_str(), &st) != 0) return DosCodeFromErrno(errno);
  *identity = IdentityOf(st);
  return dos::kOk;
}

int PosixFileSystem::DirectoryWritable(const std::string& name) {
  std::string prefix, base;
  SplitName(name, &prefix, &base);
  const char* directory = prefix.empty() ? "." : prefix.c_str();
  // AT_EACCESS asks for the effective user, whose rights decide later creates and removals. A
  // missing directory returns 0 and is left for those operations to report.
  if (::faccessat(AT_FDCWD, directory, W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    return dos::kAccessDenied;
  }
  return dos::kOk;
}

int PosixFileSystem::SyncDirectoryOf(const std::string& name) {
  std::string prefix, base;
  SplitName(name, &prefix, &base);
  const int fd = ::open(prefix.empty() ? "." : prefix.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(errno);
  }
  int code = dos::kOk;
  // A file system that cannot sync a directory answers EINVAL, which counts as success.
  if (::fsync(fd) != 0 && !NothingToSync(errno)) {
    code = DosWriteCodeFromErrno(errno);
  }
  ::close(fd);
  return code;
}

int PosixFileSystem::Remove(const std::string& name) {
  std::string actual;
  const int code = Resolve(name, &actual);
  if (code != dos::kOk) return code;
  // unlink removes a symbolic link itself and leaves the file it names.
  if (::unlink(actual.c_str()) != 0) return DosCodeFromErrno(errno);
  return dos::kOk;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string source;
  const int code = Resolve(from, &source);
  if (code != dos::kOk) return code;
  // The target goes through TargetName, so renaming onto "stock.dat" replaces an existing
  // "STOCK.DAT". A failure counts as a write: EXDEV, for a move between file systems, gives 101.
  if (::rename(source.c_str(), TargetName(to).c_str()) != 0) {
    return DosWriteCodeFromErrno(errno);
  }
  return dos::kOk;
}

}  // namespace platform
