// Wrappers around another file service: every operation passes through, so
// that a wrapper (a test's fault injection, a counter) overrides only what
// it changes.
#pragma once

#include <memory>
#include <string>

#include "platform/Files.h"

namespace platform {

// An open file that passes every operation to the one it wraps (owned).
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  int ReadAt(std::uint64_t offset, void* buffer, std::size_t n,
             std::size_t* transferred) override {
    return inner_->ReadAt(offset, buffer, n, transferred);
  }
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
              std::size_t* transferred) override {
    return inner_->WriteAt(offset, buffer, n, transferred);
  }
  int Size(std::uint64_t* size) override { return inner_->Size(size); }
  int Sync() override { return inner_->Sync(); }
  int Lock(LockKind kind) override { return inner_->Lock(kind); }
  int Identity(FileIdentity* identity) override { return inner_->Identity(identity); }
  int Close() override { return inner_->Close(); }
  int LockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    return inner_->LockRange(offset, length, kind);
  }
  int UnlockRange(std::uint64_t offset, std::uint64_t length) override {
    return inner_->UnlockRange(offset, length);
  }

 protected:
  File& Inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

// A file service that passes every operation to another one (not owned;
// the real one unless said otherwise). Open hands out the inner service's
// files through Wrap, which a wrapper overrides to put its own around them.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner = RealFiles()) : inner_(inner) {}

  int Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> opened;
    const int code = inner_.Open(name, mode, &opened);
    if (code == dos::kOk) *file = Wrap(name, mode, std::move(opened));
    return code;
  }
  int Resolve(const std::string& name, std::string* actual) override {
    return inner_.Resolve(name, actual);
  }
  int Identity(const std::string& name, FileIdentity* identity) override {
    return inner_.Identity(name, identity);
  }
  int DirectoryWritable(const std::string& name) override { return inner_.DirectoryWritable(name); }
  int SyncDirectoryOf(const std::string& name) override { return inner_.SyncDirectoryOf(name); }
  int Remove(const std::string& name) override { return inner_.Remove(name); }
  int Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }

 protected:
  // The file handed out for `file`, just opened as `name` in `mode`.
  virtual std::unique_ptr<File> Wrap(const std::string& name, OpenMode mode,
                                     std::unique_ptr<File> file) {
    (void)name;
    (void)mode;
    return file;
  }
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace platform
