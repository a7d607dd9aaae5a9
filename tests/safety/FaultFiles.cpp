/*
 * Opens are passed to the wrapped service, and each file that comes back is put inside a FaultFile
 * that refers to the FaultFiles it was opened through. Writes and syncs first ask that owner, and
 * reach the real file only when it answers 0. The counters live in the owner, so the n-th write is
 * counted across all files, and the owner must outlive every file it opened.
 */
#include "tests/safety/FaultFiles.h"

namespace safety {

namespace {

// Rules are kept by bare name: "data/qel.DAT" and "qel.DAT" both look up "qel.DAT".
std::string BaseName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

class FaultFile : public platform::File {
 public:
  FaultFile(FaultFiles& owner, std::string name, std::unique_ptr<platform::File> inner)
      : owner_(owner), name_(std::move(name)), inner_(std::move(inner)) {}
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* transferred) override {
    return inner_->ReadAt(offset, buffer, n, transferred);
  }
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
              std::size_t* transferred) override {
    if (int code = owner_.BeforeWrite(name_); code != 0) {
      *transferred = 0;
      return code;
    }
    return inner_->WriteAt(offset, buffer, n, transferred);
  }
  int Size(std::uint64_t* size) override { return inner_->Size(size); }
  int Sync() override {
    if (int code = owner_.BeforeSync(); code != 0) return code;
    return inner_->Sync();
  }
  int Close() override { return inner_->Close(); }

 private:
  FaultFiles& owner_;
  std::string name_;
  std::unique_ptr<platform::File> inner_;
};

}  // namespace

int FaultFiles::Open(const std::string& name, platform::OpenMode mode,
                     std::unique_ptr<platform::File>* file) {
  auto it = failOpen_.find(BaseName(name));
  // A stored 0 is a rule that was lifted, so the open goes ahead.
  if (it != failOpen_.end() && it->second != 0) {
    ++failures_;
    return it->second;
  }
  std::unique_ptr<platform::File> inner;
  int code = inner_.Open(name, mode, &inner);
  if (code != 0) return code;
  *file = std::make_unique<FaultFile>(*this, BaseName(name), std::move(inner));
  return 0;
}

int FaultFiles::BeforeWrite(const std::string& name) {
  ++writes_;
  int code = 0;
  auto it = failWritesTo_.find(name);
  if (it != failWritesTo_.end()) code = it->second;
  // The numbered fault comes after the rule by name and replaces its code when both apply.
  // Counting starts at 1, so the initial 0 matches no write.
  if (writes_ == failWriteAt_) code = failWriteCode_;
  if (code == 0 && full_) code = platform::dos::kDiskWrite;
  if (code != 0) {
    ++failures_;
    if (stayFull_) full_ = true;
  }
  return code;
}

int FaultFiles::BeforeSync() {
  ++syncs_;
  if (syncs_ == failSyncAt_) {
    ++failures_;
    return failSyncCode_;
  }
  return 0;
}

}  // namespace safety
