/*
 * Passes file operations on to another file service and makes chosen ones fail. Open looks up its
 * rules by base name, and an opened file is wrapped in a FaultFile that asks its FaultFiles before
 * each write and sync. Rules, counters and log live in that one object, so numbering runs across
 * all its files, and it must outlive them.
 */
#include "tests/support/FaultFiles.h"

#include <cerrno>
#include <cstring>

#include "platform/FileReplace.h"

namespace test_support {

namespace {

// A repair's temporary ("qelS.DAT.rebuild-tmp-Xy12Ab") goes by the name
// without its random letters ("qelS.DAT.rebuild-tmp").
std::string BaseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t mark = base.find(platform::kTemporaryMark);
  if (mark != std::string::npos) base.resize(mark + std::strlen(platform::kTemporaryMark));
  return base;
}

// The failure, told as the real file service tells it (errno set).
int Injected(int code) {
  // Callers come here only with a code other than 0, which is returned unchanged. A code without a
  // case of its own sets EIO.
  switch (code) {
    case platform::dos::kFileNotFound:
      errno = ENOENT;
      break;
    case platform::dos::kAccessDenied:
      errno = EACCES;
      break;
    case platform::dos::kDiskWrite:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
  return code;
}

// 0 means no failure, whether the name has no rule or its rule was set back to 0.
int CodeFor(const std::map<std::string, int>& rules, const std::string& name) {
  const auto it = rules.find(name);
  return it == rules.end() ? 0 : it->second;
}

class FaultFile : public platform::ForwardingFile {
 public:
  FaultFile(FaultFiles& owner, std::string name, std::unique_ptr<platform::File> inner)
      : ForwardingFile(std::move(inner)), owner_(owner), name_(std::move(name)) {}

  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
              std::size_t* transferred) override {
    // Asked before the inner file is touched, so a failed write leaves the contents as they were.
    if (const int code = owner_.BeforeWrite(name_, offset, n); code != 0) {
      if (transferred != nullptr) *transferred = 0;
      return Injected(code);
    }
    return Inner().WriteAt(offset, buffer, n, transferred);
  }
  int Sync() override {
    if (const int code = owner_.BeforeSync(name_); code != 0) return Injected(code);
    return Inner().Sync();
  }

 private:
  FaultFiles& owner_;
  std::string name_;
};

}  // namespace

int FaultFiles::Open(const std::string& name, platform::OpenMode mode,
                     std::unique_ptr<platform::File>* file) {
  int code = CodeFor(failOpen_, BaseName(name));
  if (code == 0 && (mode == platform::OpenMode::kCreate || mode == platform::OpenMode::kCreateNew)) {
    // A file made under a temporary name and renamed onto its own counts
    // as a create of that name too.
    const std::string base = BaseName(name);
    // A rule for the temporary name itself goes before one for the final name.
    code = CodeFor(failCreate_, base);
    const std::size_t mark = base.find(platform::kTemporaryMark);
    if (code == 0 && mark != std::string::npos) code = CodeFor(failCreate_, base.substr(0, mark));
  }
  // Returns before the inner service is called, so a refused create neither makes nor empties a
  // file.
  if (code != 0) {
    ++failures_;
    return Injected(code);
  }
  return ForwardingFileSystem::Open(name, mode, file);
}

std::unique_ptr<platform::File> FaultFiles::Wrap(const std::string& name, platform::OpenMode,
                                                 std::unique_ptr<platform::File> file) {
  return std::make_unique<FaultFile>(*this, BaseName(name), std::move(file));
}

int FaultFiles::Check(Rule& rule, const std::string& name) {
  // Operations on other files return here without advancing the rule's count.
  if (rule.at == 0 || (!rule.name.empty() && rule.name != name)) return 0;
  ++rule.seen;
  // With at = 2, the first operation passes and the second fails; the third fails only if the rule
  // is lasting.
  if (rule.seen < rule.at || (rule.seen > rule.at && !rule.lasting)) return 0;
  ++failures_;
  return rule.code;
}

}  // namespace test_support
