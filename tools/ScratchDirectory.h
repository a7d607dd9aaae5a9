// A private directory for a command's scratch files (an archive unpacked
// for its check), kept on the data set's own file system: in the data
// set's directory, so that a restore's copy is on the disk that must hold
// it, or in $TMPDIR (else /tmp) when that directory cannot be written.
// Named "qel-scratch-XXXXXX" and held under an flock while it exists, so a
// later command can tell one left by a kill (repair/LeftBehind.h); removed
// with its files when this goes away or a caught signal ends the command.
#pragma once

#include <string>

namespace tools {

class ScratchDirectory {
 public:
  ScratchDirectory() = default;
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Makes the directory; false with the reason.
  bool Make(std::string& error);
  // Its full path; empty before Make.
  const std::string& Path() const { return path_; }

 private:
  bool TryMake(std::string& error);
  void Remove();

  std::string path_;
  int fd_ = -1;
  int cleanup_ = -1;
};

}  // namespace tools
