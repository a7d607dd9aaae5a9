// The file service: the switchable FileSystem and the errno mapping. The
// POSIX implementation itself is in PosixFiles.cpp.
#include "platform/Files.h"

#include <cerrno>

#include "platform/PosixFiles.h"

namespace platform {

// An errno without a case of its own becomes a read error (100), so code that was writing turns
// that result into 101 itself, as DosWriteCodeFromErrno does.
int DosCodeFromErrno(int error) {
  switch (error) {
    case 0:
      return dos::kOk;
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kInvalidHandle;
    case ENOMEM:
      return dos::kNotEnoughMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return dos::kDiskWrite;
    default:
      return dos::kDiskRead;
  }
}

namespace {
// Null stands for the real file service. The pointer is borrowed, and nothing here locks it.
FileSystem* installed = nullptr;
}  // namespace

FileSystem& RealFiles() {
  static PosixFileSystem real;
  return real;
}

FileSystem& Files() { return installed != nullptr ? *installed : RealFiles(); }

// The old pointer is saved before the body overwrites it, so nested scopes must end in reverse
// order.
ScopedFileSystem::ScopedFileSystem(FileSystem& fileSystem) : previous_(installed) {
  installed = &fileSystem;
}

ScopedFileSystem::~ScopedFileSystem() { installed = previous_; }

}  // namespace platform
