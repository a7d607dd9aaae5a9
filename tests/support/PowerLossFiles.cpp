/*
 * Models a directory as numbered inodes under two name tables: current_ as programs see it now,
 * durable_ as a restart after a power cut would find it. Creating, renaming and removing a known
 * file change only current_; a file sync copies the file's bytes into its inode, and a directory
 * sync copies current_ over durable_. Writes reach the real files at once, so a loss is staged by
 * rewriting the directory from the durable names and bytes. Opened files report to the
 * PowerLossFiles that made them, which must outlive them.
 */
#include "tests/support/PowerLossFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/support/WholeFiles.h"

namespace test_support {

namespace {

std::string BaseName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// What is in the file now; nothing when it has gone (removed behind our back).
std::vector<unsigned char> Slurp(const std::string& path) {
  const std::string bytes = ReadFileIfAny(path);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The inode is fixed when the file is opened, so writes and syncs still count for the right
// content after a rename; name_ stays the name at opening.
class LossFile : public platform::ForwardingFile {
 public:
  LossFile(PowerLossFiles& owner, int inode, std::string name, std::unique_ptr<platform::File> inner)
      : ForwardingFile(std::move(inner)), owner_(owner), inode_(inode), name_(std::move(name)) {}
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n,
              std::size_t* transferred) override {
    int code = Inner().WriteAt(offset, buffer, n, transferred);
    if (code == 0) owner_.NoteWrite(inode_, offset, buffer, n);
    return code;
  }
  int Sync() override {
    // The model goes first: at the crash point SyncFile leaves by an exception, so neither the
    // durable copy nor the real sync takes place.
    int code = owner_.SyncFile(inode_, name_);
    return code != 0 ? code : Inner().Sync();
  }

 private:
  PowerLossFiles& owner_;
  int inode_;
  std::string name_;
};

}  // namespace

PowerLossFiles::PowerLossFiles(platform::FileSystem& inner, std::string directory)
    : ForwardingFileSystem(inner), directory_(std::move(directory)) {
  DIR* dir = opendir(directory_.c_str());
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    struct stat st {};
    if (stat(Path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    InodeOf(name);
  }
  closedir(dir);
}

int PowerLossFiles::InodeOf(const std::string& base) {
  auto it = current_.find(base);
  if (it != current_.end()) return it->second;
  // A file this service has not seen (made before it, or by other means):
  // taken as durable as it stands.
  int inode = nextInode_++;
  inodes_[inode].Durable = Slurp(Path(base));
  current_[base] = durable_[base] = inode;
  return inode;
}

void PowerLossFiles::CrashAtSync(int n, bool tear, unsigned seed) {
  // With 5 syncs counted and n = 1, crashAt_ is 6 and the very next sync fails. The count then
  // moves past it, so one call gives one crash.
  crashAt_ = syncs_ + n;
  tearLast_ = tear;
  seed_ = seed;
}

int PowerLossFiles::Open(const std::string& name, platform::OpenMode mode,
                         std::unique_ptr<platform::File>* file) {
  // Scratch space has no name to survive a power cut: nothing to model.
  if (mode == platform::OpenMode::kTemporary) return Inner().Open(name, mode, file);
  std::string actual;
  // Asked before the file is opened, because opening may create it, and a name made just now must
  // not be taken as durable.
  bool exists = Inner().Resolve(name, &actual) == 0;
  std::string base = BaseName(exists ? actual : name);
  std::unique_ptr<platform::File> inner;
  int code = Inner().Open(name, mode, &inner);
  if (code != 0) return code;
  int inode;
  if (exists) {
    inode = InodeOf(base);
    // The inode keeps its durable bytes, so a loss before the next sync brings back the content
    // from before the emptying.
    if (mode == platform::OpenMode::kCreate) writtenSinceSync_[inode] = true;  // emptied
  } else {
    // The name goes into current_ alone: a sync of the file saves its bytes, but the file survives
    // a loss only once the directory is synced too.
    inode = nextInode_++;
    inodes_[inode];  // nothing durable yet
    current_[base] = inode;
    writtenSinceSync_[inode] = true;
  }
  *file = std::make_unique<LossFile>(*this, inode, base, std::move(inner));
  return 0;
}

void PowerLossFiles::NoteWrite(int inode, std::uint64_t offset, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  // One write is kept for the whole directory, not one per file, with its bytes copied because the
  // buffer belongs to the caller.
  lastWrite_ = Write{inode, offset, std::vector<unsigned char>(p, p + n)};
  writtenSinceSync_[inode] = true;
}

// Counts the sync before comparing, so the first is number 1 and the initial crashAt_ of 0 matches
// none.
bool PowerLossFiles::AtCrashPoint() { return ++syncs_ == crashAt_; }

int PowerLossFiles::SyncFile(int inode, const std::string& name) {
  if (AtCrashPoint()) Crash();
  std::string base;
  // Looks for the name the inode has now, since the file may have been renamed after it was
  // opened. An inode without a current name keeps its earlier durable bytes.
  for (const auto& [n, i] : current_) {
    if (i == inode) base = n;
  }
  if (!base.empty()) inodes_[inode].Durable = Slurp(Path(base));
  writtenSinceSync_[inode] = false;
  if (onSync_) onSync_(name);
  return 0;
}

int PowerLossFiles::SyncDirectoryOf(const std::string& name) {
  if (AtCrashPoint()) Crash();
  int code = Inner().SyncDirectoryOf(name);
  durable_ = current_;
  if (onSync_) onSync_("");
  return code;
}

int PowerLossFiles::Remove(const std::string& name) {
  std::string actual;
  std::string base = BaseName(Inner().Resolve(name, &actual) == 0 ? actual : name);
  // Must come before the removal: a file not seen yet has its bytes read here, while they are
  // still there to be restored after a loss.
  InodeOf(base);
  int code = Inner().Remove(name);
  if (code == 0) current_.erase(base);
  return code;
}

int PowerLossFiles::Rename(const std::string& from, const std::string& to) {
  std::string actual;
  std::string base = BaseName(Inner().Resolve(from, &actual) == 0 ? actual : from);
  int inode = InodeOf(base);
  std::string target;
  std::string toBase = BaseName(Inner().Resolve(to, &target) == 0 ? target : to);
  if (current_.count(toBase) == 0 && durable_.count(toBase) == 0) {
    // nothing to remember about the old target
  } else {
    InodeOf(toBase);
  }
  int code = Inner().Rename(from, to);
  if (code == 0) {
    // The inode moves with its bytes and durable_ stays as it was. If "new" (inode 2) replaces
    // "data" (inode 1), both durable, a loss before the directory sync gives back both files.
    current_.erase(base);
    current_[toBase] = inode;
  }
  return code;
}

void PowerLossFiles::LoseUnsynced() {
  // Both tables are needed: names only in current_ have to be deleted, names only in durable_ have
  // to be made again.
  std::set<std::string> names;
  for (const auto& [name, inode] : current_) names.insert(name);
  for (const auto& [name, inode] : durable_) names.insert(name);
  for (const std::string& name : names) {
    auto it = durable_.find(name);
    if (it == durable_.end()) {
      unlink(Path(name).c_str());
      continue;
    }
    std::vector<unsigned char> content = inodes_[it->second].Durable;
    // Tears only a write that its file's sync has not covered, and of at least 2 bytes, so that
    // some bytes can land and some be lost.
    if (tearLast_ && lastWrite_ && lastWrite_->Inode == it->second &&
        writtenSinceSync_[it->second] && lastWrite_->Bytes.size() > 1) {
      // Gives 1 to size - 1 bytes. For 10 bytes and seed 13, 13 % 9 = 4, so 5 land.
      std::size_t landed = 1 + seed_ % (lastWrite_->Bytes.size() - 1);
      std::size_t end = lastWrite_->Offset + landed;
      // A write past the durable end leaves a gap, which reads as zeros.
      if (content.size() < end) content.resize(end, 0);
      std::copy(lastWrite_->Bytes.begin(), lastWrite_->Bytes.begin() + landed,
                content.begin() + lastWrite_->Offset);
      tear_ = Tear{name, lastWrite_->Offset, landed, lastWrite_->Bytes.size()};
    }
    WriteFile(Path(name), content);
  }
  current_ = durable_;
}

void PowerLossFiles::Crash() {
  LoseUnsynced();
  // An action that returns is still followed by the throw, so the interrupted sync never resumes.
  if (onCrash_) onCrash_();
  throw PowerLost{};
}

}  // namespace test_support
