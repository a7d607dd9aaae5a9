// A file service that passes everything to another one but fails chosen
// operations: the n-th write or sync with a code (101 for a full disk, 5 or
// 100 for an I/O error), every write to one file, or every open of one file.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Files.h"

namespace safety {

class FaultFiles : public platform::FileSystem {
 public:
  explicit FaultFiles(platform::FileSystem& inner) : inner_(inner) {}

  // The n-th write from now on (1-based, all files) fails with `code`.
  void FailWrite(int n, int code) { failWriteAt_ = writes_ + n, failWriteCode_ = code; }
  // The n-th sync from now on fails with `code`.
  void FailSync(int n, int code) { failSyncAt_ = syncs_ + n, failSyncCode_ = code; }
  // Every write to the named file fails with `code` (0 to stop).
  void FailWritesTo(const std::string& name, int code) { failWritesTo_[name] = code; }
  // Every open of the named file fails with `code` (0 to stop).
  void FailOpen(const std::string& name, int code) { failOpen_[name] = code; }
  // After a failed write, every later write fails too (a disk that stays full).
  void StayFull(bool on) { stayFull_ = on; }

  int Writes() const { return writes_; }
  int Syncs() const { return syncs_; }
  int Failures() const { return failures_; }

  int Open(const std::string& name, platform::OpenMode mode,
           std::unique_ptr<platform::File>* file) override;
  int Resolve(const std::string& name, std::string* actual) override {
    return inner_.Resolve(name, actual);
  }
  int SyncDirectoryOf(const std::string& name) override { return inner_.SyncDirectoryOf(name); }
  int Remove(const std::string& name) override { return inner_.Remove(name); }
  int Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }

  // Called by the files it opened.
  int BeforeWrite(const std::string& name);
  int BeforeSync();

 private:
  platform::FileSystem& inner_;
  int writes_ = 0, syncs_ = 0, failures_ = 0;
  int failWriteAt_ = 0, failWriteCode_ = 0;
  int failSyncAt_ = 0, failSyncCode_ = 0;
  bool stayFull_ = false, full_ = false;
  std::map<std::string, int> failWritesTo_, failOpen_;
};

}  // namespace safety
