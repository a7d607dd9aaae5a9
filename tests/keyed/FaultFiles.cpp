/*
 * Passes file calls on to the real service but answers chosen ones with an error code. Each file
 * handed out by Open keeps a reference to its FaultFiles and asks it before a write or sync, so a
 * fault armed later also reaches files already open. The service must therefore outlive those
 * files.
 */
#include "tests/keyed/FaultFiles.h"

namespace keyed_test {
namespace {

class FaultFile : public platform::File {
 public:
  FaultFile(FaultFiles& owner, std::string name, std::unique_ptr<platform::File> real)
      : owner_(owner), name_(std::move(name)), real_(std::move(real)) {}

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* transferred) override {
    return real_->ReadAt(offset, buffer, n, transferred);
  }
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n, std::size_t* transferred) override {
    const int code = owner_.BeforeWrite(name_);
    if (code != 0) {
      *transferred = 0;
      return code;
    }
    return real_->WriteAt(offset, buffer, n, transferred);
  }
  int Size(std::uint64_t* size) override { return real_->Size(size); }
  int Sync() override { return owner_.SyncCode() != 0 ? owner_.SyncCode() : real_->Sync(); }
  int Close() override { return real_->Close(); }

 private:
  FaultFiles& owner_;
  std::string name_;
  std::unique_ptr<platform::File> real_;
};

}  // namespace

int FaultFiles::Open(const std::string& name, platform::OpenMode mode, std::unique_ptr<platform::File>* file) {
  if (mode == platform::OpenMode::kCreate && name == refusedCreate_) return platform::dos::kAccessDenied;
  std::unique_ptr<platform::File> real;
  const int code = real_.Open(name, mode, &real);
  if (code != 0) return code;
  *file = std::make_unique<FaultFile>(*this, name, std::move(real));
  return 0;
}

int FaultFiles::BeforeWrite(const std::string& name) {
  // Writes to other names are neither counted nor brought closer to the failure.
  if (!writeName_.empty() && name != writeName_) return 0;
  ++writes_;
  if (writesLeft_ == 0) return 0;
  // Armed with 3, the counter goes 3, 2, 1 while two writes pass. It then stays at 1, so the third
  // write and all later ones fail.
  if (writesLeft_ > 1) {
    --writesLeft_;
    return 0;
  }
  return writeCode_;
}

}  // namespace keyed_test
