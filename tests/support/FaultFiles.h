// A file service that passes everything to another one (the real one by
// default) but fails chosen operations: a write or a sync by its number, once
// or from then on (a disk that stays full, a device that stays broken), the
// writes to one file, the opens or creates of one file. Codes as in
// platform/Files.h: 101 for a full disk, 5 for a read-only file, 100 for an
// I/O error.
//
// Files are told apart by their base name ("qelS.DAT" for "dir/qelS.DAT").
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ForwardingFiles.h"

namespace test_support {

class FaultFiles : public platform::ForwardingFileSystem {
 public:
  explicit FaultFiles(platform::FileSystem& inner = platform::RealFiles())
      : ForwardingFileSystem(inner) {}

  // The n-th write from now (1 = the next one; counted over all files, or
  // over the writes to `name`) fails with `code` and transfers nothing.
  // n = 0 disarms.
  void FailWrite(int n, int code, std::string name = "") { Arm(write_, n, code, std::move(name), false); }
  // The same, and so does every later write the rule counts.
  void FailWritesFrom(int n, int code, std::string name = "") {
    Arm(write_, n, code, std::move(name), true);
  }
  // The n-th sync from now (over all files, or of `name`) fails with `code`.
  void FailSync(int n, int code, std::string name = "") { Arm(sync_, n, code, std::move(name), false); }
  void FailSyncsFrom(int n, int code, std::string name = "") {
    Arm(sync_, n, code, std::move(name), true);
  }
  // Every open of the named file fails with `code` (0 to stop); FailCreate
  // only the opens that create or empty it.
  void FailOpen(const std::string& name, int code) { failOpen_[name] = code; }
  void FailCreate(const std::string& name, int code) { failCreate_[name] = code; }

  // Writes and syncs of all files, and the failures injected, since the start.
  int Writes() const { return writes_; }
  // Every write since the start, in order (failed ones included): for a
  // test that must know which write carried what.
  struct WriteSeen {
    std::string Name;  // base name
    std::uint64_t Offset = 0;
    std::size_t Bytes = 0;
  };
  const std::vector<WriteSeen>& WriteLog() const { return log_; }
  int Syncs() const { return syncs_; }
  int Failures() const { return failures_; }

  int Open(const std::string& name, platform::OpenMode mode,
           std::unique_ptr<platform::File>* file) override;

  // Called by the files it opened: the code the operation fails with, or 0.
  int BeforeWrite(const std::string& name, std::uint64_t offset, std::size_t bytes) {
    log_.push_back({name, offset, bytes});
    return ++writes_, Check(write_, name);
  }
  int BeforeSync(const std::string& name) { return ++syncs_, Check(sync_, name); }

 protected:
  std::unique_ptr<platform::File> Wrap(const std::string& name, platform::OpenMode mode,
                                       std::unique_ptr<platform::File> file) override;

 private:
  struct Rule {
    int at = 0;  // 0: disarmed; else the number of the first failing operation
    int code = 0;
    std::string name;  // empty: every file
    bool lasting = false;
    int seen = 0;  // operations the rule counted since it was armed
  };
  static void Arm(Rule& rule, int n, int code, std::string name, bool lasting) {
    rule = Rule{n, code, std::move(name), lasting, 0};
  }
  int Check(Rule& rule, const std::string& name);

  Rule write_, sync_;
  std::map<std::string, int> failOpen_, failCreate_;
  int writes_ = 0, syncs_ = 0, failures_ = 0;
  std::vector<WriteSeen> log_;
};

}  // namespace test_support
