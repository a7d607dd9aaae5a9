// The file service: files of the current directory, reached through a
// swappable FileSystem so that tests can inject a full disk, an I/O error, a
// read-only file or a crash that drops unsynced writes.
//
// Every operation returns 0 on success or a DOS-style error code (the system's
// error table): 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied / read-only file system, 6 invalid handle, 8 not enough
// memory, 33 lock violation, 80 file exists, 100 disk read error, 101 disk
// write error (a full disk), 103 file not open. After a failure of the real
// file service errno still holds the system's own error (a test's file
// service sets one that fits the code it injects), for the messages that
// quote the system's words.
//
// Names: the exact name is used when it exists; otherwise a unique
// case-insensitive match in the same directory (data sets copied from DOS
// disks come in upper case). Two or more such matches and no exact one give
// kAmbiguousName.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace dos {
constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kLockViolation = 33;
constexpr int kFileExists = 80;
constexpr int kDiskRead = 100;
constexpr int kDiskWrite = 101;
constexpr int kFileNotOpen = 103;
// Not DOS codes: outcomes of our own file layer.
constexpr int kAmbiguousName = 1006;  // several case-insensitive matches
constexpr int kNotRegularFile = 1007;  // a pipe or device where a file belongs
constexpr int kLinkRefused = 1008;     // a symbolic link where none is followed
}  // namespace dos

// Maps an errno value to the DOS-style code of the error table.
int DosCodeFromErrno(int error);

// What tells two files apart, whatever their names: a name that still
// leads to an open file has the same identity.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class LockKind { kShared, kExclusive };

class File {
 public:
  virtual ~File() = default;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to n bytes at offset; *transferred receives the count (short at
  // end of file, which is not an error).
  virtual int ReadAt(std::uint64_t offset, void* buffer, std::size_t n,
                     std::size_t* transferred) = 0;
  // Writes n bytes at offset; a short write is reported as 101.
  virtual int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
                      std::size_t* transferred) = 0;
  virtual int Size(std::uint64_t* size) = 0;
  // Commits the file's data and size to stable storage.
  virtual int Sync() = 0;
  // Takes an advisory lock on the whole file without waiting: 33 when
  // another open file holds one that conflicts. The lock lasts until Close
  // (or the end of the process, whichever comes first).
  virtual int Lock(LockKind kind) = 0;
  virtual int Identity(FileIdentity* identity) = 0;
  virtual int Close() = 0;

  // A lock on bytes [offset, offset + length) of the file, waited for while
  // another open file (of this process or another, on any thread) holds
  // one that conflicts: shared ones conflict only with exclusive ones. It
  // belongs to this open file and lasts until UnlockRange or Close. Not
  // offered (a file service or file system without such locks): kOk and
  // nothing held, for the callers only narrow what a reader beside a
  // writer can see and must not stop working without them.
  virtual int LockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) {
    (void)offset;
    (void)length;
    (void)kind;
    return dos::kOk;
  }
  virtual int UnlockRange(std::uint64_t offset, std::uint64_t length) {
    (void)offset;
    (void)length;
    return dos::kOk;
  }

  // Starts writing bytes [offset, offset + length) to stable storage
  // without waiting for them, so that a later Sync has less left to wait
  // for. A hint: it commits nothing, and where it is not offered it does
  // nothing (kOk).
  virtual int StartWriteBack(std::uint64_t offset, std::uint64_t length) {
    (void)offset;
    (void)length;
    return dos::kOk;
  }

  // The mapped path, offered only by a local regular file of the real file
  // service; a wrapper offers it only when it overrides both calls (none
  // does, so that every read and write of a file it watches goes through
  // the calls above).
  //
  // A shared mapping of the file's first `bound` bytes, writable when the
  // file was opened for writing: the file may grow into it, and a store
  // into it is in the file at once (it survives the death of the program
  // as a WriteAt does). Only bytes within the file's length may be
  // touched; a file cut short by another program turns a touch beyond its
  // end into SIGBUS, so every touch goes through GuardedCopy
  // (platform/MappedCopy.h). Null when not offered or when the mapping
  // fails. It lasts until Close; Sync commits what was stored through it.
  virtual unsigned char* MapShared(std::uint64_t bound) {
    (void)bound;
    return nullptr;
  }
  // A hint that bytes [offset, offset + length) of the mapping, all within
  // the file, are about to be stored into: the system may set up their
  // pages now, in one call, rather than at a fault per page. Changes no
  // byte of the file; may do nothing.
  virtual void PrepareMappedStores(std::uint64_t offset, std::uint64_t length) {
    (void)offset;
    (void)length;
  }
  // Cuts the file to `size` bytes (only ever shorter).
  virtual int Truncate(std::uint64_t size) {
    (void)size;
    return dos::kAccessDenied;
  }
};

enum class OpenMode {
  kReadWrite,  // existing file, read and write
  kReadOnly,   // existing file, read only
  kCreate,     // create, or empty an existing file; read and write
  kCreateNew,  // create a file that does not exist yet (80 when it does)
  kTemporary,  // `name` is a directory: a new file there with no name, which
               // the system removes however the program ends (scratch space)
};
// Every open of a name that is not a regular file fails, without waiting
// for a pipe's other end: kAccessDenied for a directory, kNotRegularFile for
// a pipe, a device or a socket. The existing modes follow a symbolic link
// (a data set may keep its files elsewhere); the creating modes never do
// (kLinkRefused; kFileExists for kCreateNew, as for any name taken).

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& name, OpenMode mode,
                   std::unique_ptr<File>* file) = 0;
  // The name actually used for `name` (exact, or the unique case-insensitive
  // match); 2 when there is none, kAmbiguousName when there are several.
  virtual int Resolve(const std::string& name, std::string* actual) = 0;
  // The identity of the file that `name` leads to now.
  virtual int Identity(const std::string& name, FileIdentity* identity) = 0;
  // 5 when files cannot be created in or removed from the directory holding
  // `name` (no write permission, a read-only file system); else 0, other
  // failures being left to the operations that follow.
  virtual int DirectoryWritable(const std::string& name) = 0;
  // Commits the directory holding `name` (after a create or rename).
  virtual int SyncDirectoryOf(const std::string& name) = 0;
  virtual int Remove(const std::string& name) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
};

// The file system in use: the real one unless a test installed another.
FileSystem& Files();
// The real (POSIX) file system, for wrappers that inject faults around it.
FileSystem& RealFiles();

// Installs a file system (not owned) for its own lifetime and puts back the
// one installed before on every way out of the scope, an exception
// (platform::Halted included) as well as a return.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fileSystem);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace platform
