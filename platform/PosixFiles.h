// The real file system: POSIX files of the current directory (or of a path),
// with case-insensitive name resolution for data sets copied from DOS disks.
#pragma once

#include <string>

#include "platform/Files.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& name, OpenMode mode,
           std::unique_ptr<File>* file) override;
  int Resolve(const std::string& name, std::string* actual) override;
  int Identity(const std::string& name, FileIdentity* identity) override;
  int DirectoryWritable(const std::string& name) override;
  int SyncDirectoryOf(const std::string& name) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;

 private:
  // The name to create or replace: the unique existing case-insensitive
  // match, so that no second spelling of a file appears; else `name`.
  std::string TargetName(const std::string& name);
};

// The DOS-style code of a failed write: as DosCodeFromErrno, except that a
// device error counts as a write error (101), not a read error.
int DosWriteCodeFromErrno(int error);

}  // namespace platform
