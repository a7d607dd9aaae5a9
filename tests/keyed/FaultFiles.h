// A file service around the real one that makes the N-th write (counted
// from arming, over all files or one name) fail with a chosen code, can
// refuse to create a named file, and can fail commits.
#pragma once

#include <memory>
#include <string>

#include "platform/Files.h"

namespace keyed_test {

class FaultFiles : public platform::FileSystem {
 public:
  FaultFiles() : real_(platform::RealFiles()) {}

  // Write number `n` (1 = the next one) to a file called `name` (empty: any
  // file) fails with `code` and transfers nothing; so do all writes after it.
  void FailWrite(int n, int code, std::string name = "") {
    writesLeft_ = n;
    writeCode_ = code;
    writeName_ = std::move(name);
  }
  void FailSync(int code) { syncCode_ = code; }
  void RefuseCreate(std::string name) { refusedCreate_ = std::move(name); }
  int Writes() const { return writes_; }

  int Open(const std::string& name, platform::OpenMode mode, std::unique_ptr<platform::File>* file) override;
  int Resolve(const std::string& name, std::string* actual) override { return real_.Resolve(name, actual); }
  int SyncDirectoryOf(const std::string& name) override { return real_.SyncDirectoryOf(name); }
  int Remove(const std::string& name) override { return real_.Remove(name); }
  int Rename(const std::string& from, const std::string& to) override { return real_.Rename(from, to); }

  // Called by the files it hands out.
  int BeforeWrite(const std::string& name);
  int SyncCode() const { return syncCode_; }

 private:
  platform::FileSystem& real_;
  int writes_ = 0;
  int writesLeft_ = 0;  // 0: disarmed
  int writeCode_ = 0;
  std::string writeName_;
  int syncCode_ = 0;
  std::string refusedCreate_;
};

}  // namespace keyed_test
