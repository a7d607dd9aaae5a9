// A file service that simulates a power loss: it passes everything to the
// real files of one directory and remembers, for each file, what a sync has
// made durable. At the chosen sync (file or directory) the power fails:
// every write since that file's last sync is dropped, every create, rename
// and remove since the directory's last sync is undone, and optionally the
// last write is torn (only its first bytes reach the disk). The directory is
// then left exactly as a machine restarting after the loss would find it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ForwardingFiles.h"

namespace test_support {

class PowerLossFiles : public platform::ForwardingFileSystem {
 public:
  // Takes what is in `directory` now as durable.
  PowerLossFiles(platform::FileSystem& inner, std::string directory);

  // The power fails instead of the n-th sync from now (1-based; file syncs
  // and directory syncs alike). With `tear`, the last write before it lands
  // with only its first `seed`-chosen part of bytes.
  void CrashAtSync(int n, bool tear, unsigned seed);
  // Called once the directory shows the loss; the default throws PowerLost.
  void OnCrash(std::function<void()> action) { onCrash_ = std::move(action); }
  // Called after each completed sync with the file's name ("" for the directory).
  void OnSync(std::function<void(const std::string&)> action) { onSync_ = std::move(action); }

  int Syncs() const { return syncs_; }
  // What the tear did: file, offset and bytes that landed (when it happened).
  struct Tear {
    std::string Name;
    std::uint64_t Offset = 0;
    std::size_t Landed = 0, Length = 0;
  };
  const std::optional<Tear>& TornWrite() const { return tear_; }

  // Makes the directory look as it would after a power loss right now.
  void LoseUnsynced();

  int Open(const std::string& name, platform::OpenMode mode,
           std::unique_ptr<platform::File>* file) override;
  int SyncDirectoryOf(const std::string& name) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;

  // Used by the files it opened.
  void NoteWrite(int inode, std::uint64_t offset, const void* bytes, std::size_t n);
  int SyncFile(int inode, const std::string& name);

 private:
  struct Inode {
    std::vector<unsigned char> Durable;
  };
  struct Write {
    int Inode;
    std::uint64_t Offset;
    std::vector<unsigned char> Bytes;
  };
  std::string Path(const std::string& base) const { return directory_ + "/" + base; }
  int InodeOf(const std::string& base);
  bool AtCrashPoint();
  [[noreturn]] void Crash();

  std::string directory_;
  std::map<int, Inode> inodes_;
  std::map<std::string, int> current_, durable_;
  int nextInode_ = 1;
  int syncs_ = 0, crashAt_ = 0;
  bool tearLast_ = false;
  unsigned seed_ = 0;
  std::optional<Write> lastWrite_;
  std::map<int, bool> writtenSinceSync_;
  std::optional<Tear> tear_;
  std::function<void()> onCrash_;
  std::function<void(const std::string&)> onSync_;
};

// Thrown at the crash point when no OnCrash action is set.
struct PowerLost {};

}  // namespace test_support
